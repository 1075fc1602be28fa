/*
 * Builds two default human figures out of boxes and writes them, with their animations, as binary
 * files. Each figure starts as an array of boxes indexed by HumanPoint. FinishBody turns the array
 * into a body definition, BuildBoxModel turns that definition into a drawable model, and FrameOf
 * turns a right and a left array into animation keys. The paired points are stored for the right
 * side and flagged as mirrored, so a body has fewer stored points than keys per frame;
 * CountedPoints gives the second number. WriteDefaultHumans runs the whole chain, bodies first,
 * because both the models and the key count derive from them.
 */
#include "zyndata/hmn_file.h"

#include <cmath>
#include <cstring>

#include "core/datafile.h"
#include "platform/os/folders.h"
#include "zyndata/vob_file.h"

namespace {

constexpr float HMN_PI = 3.14159265358979f;

// The stored points of both default bodies, in this order; pairs from SHOULDER on.
enum HumanPoint {
    // These values serve as link ends, as bone numbers in the model and as the order of the
    // animation keys. Adding or moving a point changes all three, and the box set-ups, ColumnOf
    // and LevelsOf must follow.
    HP_HEAD,
    HP_NECK,
    HP_CHEST,
    HP_ABDOMEN,
    HP_PELVIS,
    HP_SHOULDER,
    HP_UPPER_ARM,
    HP_ELBOW,
    HP_FOREARM,
    HP_WRIST,
    HP_HAND,
    HP_FINGERS,
    HP_HIP,
    HP_THIGH,
    HP_KNEE,
    HP_SHIN,
    HP_ANKLE,
    HP_FOOT,
    HP_COUNT
};

struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Len(V3 a)
{
    return std::sqrt(Dot(a, a));
}
V3 Unit(V3 a)
{
    const float l = Len(a);
    // A vector with almost no length has no direction, so +y stands in for it and the division by
    // zero is avoided.
    return l > 1e-6f ? a * (1.0f / l) : V3{0, 1, 0};
}

// A box: centre, half-extents, yaw, pitch, roll.
struct Box {
    // pos and half have no default values, so code that fills a Box array must set an entry for
    // each HumanPoint before the array is used.
    V3 pos;
    V3 half;
    float yaw = 0, pitch = 0, roll = 0;
};

Box Block(V3 pos, V3 half, float pitch = 0.0f)
{
    return Box{pos, half, 0.0f, pitch, 0.0f};
}

// A limb segment from a to b: the box's y axis along it, thickness t across.
Box Segment(V3 a, V3 b, float t)
{
    const V3 d = b - a;
    Box box;
    box.pos = (a + b) * 0.5f;
    // t is a half-extent, so the limb is 2t wide. The extra t / 2 lets the box reach past both a
    // and b, which makes neighbouring boxes overlap at the joint instead of leaving a gap.
    box.half = {t, Len(d) * 0.5f + t * 0.5f, t};
    // Yaw turns the y axis towards d in the x-y plane and pitch then lifts it by d's slope. A
    // segment straight down gets a pitch of -pi/2.
    box.yaw = std::atan2(-d.x, d.y);
    box.pitch = std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y));
    return box;
}

// An arm of side s (+1 right, -1 left) from the shoulder to the hand target: the elbow bends
// outward and down.
void Arm(Box out[HP_COUNT], float s, V3 shoulder, V3 hand)
{
    // Lengths of the upper arm and of the lower arm down to the hand's centre. They stay fixed, so
    // the elbow's place follows from the distance between shoulder and hand.
    const float upper = 0.29f, lower = 0.30f;
    V3 toHand = hand - shoulder;
    float d = Len(toHand);
    const V3 u = Unit(toHand);
    // A target out of reach pulls the hand back along the same line to 0.588. With the wheel at
    // full lock the lower hand's target is about 0.626 from the shoulder, so that hand ends about
    // 0.04 short of the rim. The 0.002 margin keeps the arm from becoming quite straight.
    if (d > upper + lower - 0.002f) {
        d = upper + lower - 0.002f;
        hand = shoulder + u * d;
    }
    // Two circles around shoulder and hand meet at the elbow: a is the distance along the line to
    // the hand, h the distance off it. For hands on a straight wheel d is about 0.551, which gives
    // a of about 0.270 and h of about 0.105. d is a divisor, so the target must not lie on the
    // shoulder. The fmax keeps rounding or a very near target from giving the root of a negative
    // number.
    const float a = (upper * upper - lower * lower + d * d) / (2.0f * d);
    const float h = std::sqrt(std::fmax(0.0f, upper * upper - a * a));
    const V3 pole = {s * 0.7f, 0.0f, -0.7f};
    // Taking away the part of pole that runs along u leaves a direction at right angles to the
    // arm's line. Without this step the upper and lower arm would not keep their lengths.
    const V3 v = Unit(pole - u * Dot(pole, u));
    const V3 elbow = shoulder + u * a + v * h;
    const V3 dir = Unit(hand - elbow);
    const V3 wrist = hand - dir * 0.07f;
    out[HP_SHOULDER] = Block(shoulder, {0.06f, 0.06f, 0.05f});
    out[HP_UPPER_ARM] = Segment(shoulder, elbow, 0.055f);
    out[HP_ELBOW] = Block(elbow, {0.045f, 0.045f, 0.045f});
    out[HP_FOREARM] = Segment(elbow, wrist, 0.045f);
    out[HP_WRIST] = Segment(wrist - dir * 0.02f, wrist + dir * 0.02f, 0.035f);
    Box hb = Segment(hand - dir * 0.045f, hand + dir * 0.045f, 0.04f);
    // Segment supplies the place and the angles here, but its square cross-section is wrong for a
    // flat hand, so the half-extents are replaced. The fingers are treated the same way.
    hb.half = {0.045f, 0.05f, 0.025f};
    out[HP_HAND] = hb;
    Box fb = Segment(hand + dir * 0.04f, hand + dir * 0.08f, 0.02f);
    fb.half = {0.04f, 0.025f, 0.02f};
    out[HP_FINGERS] = fb;
}

// The seated driver (seat frame: x right, y forward, z up from the seat) with the hands at
// the given targets.
void SeatedBoxes(Box out[HP_COUNT], V3 rightHand, V3 leftHand, float side)
{
    // The five middle boxes do not depend on side, so the calls for the right and the left side
    // give the same values for them.
    out[HP_PELVIS] = Block({0, 0.02f, 0.12f}, {0.17f, 0.13f, 0.08f});
    out[HP_ABDOMEN] = Block({0, -0.02f, 0.27f}, {0.15f, 0.10f, 0.08f}, 0.2f);
    out[HP_CHEST] = Block({0, -0.06f, 0.45f}, {0.18f, 0.11f, 0.15f}, 0.2f);
    out[HP_NECK] = Block({0, -0.09f, 0.62f}, {0.05f, 0.05f, 0.05f});
    out[HP_HEAD] = Block({DRIVER_HEAD_CENTRE[0], DRIVER_HEAD_CENTRE[1], DRIVER_HEAD_CENTRE[2]},
                         {0.10f, 0.12f, 0.12f});
    const V3 shoulder = {side * 0.19f, -0.08f, 0.55f};
    // Both targets are passed on each call and side picks one. Arm fills the entries from
    // HP_SHOULDER to HP_FINGERS.
    Arm(out, side, shoulder, side > 0 ? rightHand : leftHand);
    out[HP_HIP] = Block({side * 0.10f, 0.04f, 0.12f}, {0.06f, 0.06f, 0.06f});
    const V3 hip = {side * 0.10f, 0.06f, 0.13f}, knee = {side * 0.12f, 0.48f, 0.24f},
             ankle = {side * 0.12f, 0.80f, 0.10f};
    out[HP_THIGH] = Segment(hip, knee, 0.075f);
    out[HP_KNEE] = Block(knee, {0.055f, 0.055f, 0.055f});
    out[HP_SHIN] = Segment(knee, ankle, 0.055f);
    out[HP_ANKLE] = Block(ankle, {0.04f, 0.04f, 0.04f});
    out[HP_FOOT] = Block({side * 0.12f, 0.86f, 0.12f}, {0.05f, 0.11f, 0.045f}, 0.6f);
}

// Steering wheel of the default pose, seat frame: centre, rim radius, tilted back 20 degrees.
const V3 WHEEL_CENTRE = {0.0f, 0.46f, 0.44f};
constexpr float WHEEL_RADIUS = 0.17f;
constexpr float WHEEL_TILT = 0.35f;

V3 RimPoint(float angle)
{
    const V3 across = {1, 0, 0};
    // Angle 0 is the rim's right side, (0.17, 0.46, 0.44), and pi its left side. The negative y
    // part brings the top of the rim nearer to the driver: pi/2 gives about (0, 0.40, 0.60).
    const V3 up = {0, -std::sin(WHEEL_TILT), std::cos(WHEEL_TILT)};
    return WHEEL_CENTRE + across * (WHEEL_RADIUS * std::cos(angle)) +
           up * (WHEEL_RADIUS * std::sin(angle));
}

// Stored point flags: single or mirrored pair.
bool Paired(int p)
{
    return p >= HP_SHOULDER;
}

BodyPoint PointOf(const Box& b, int index, const uint8_t colour[4])
{
    BodyPoint p;
    p.flags = Paired(index) ? BODY_MIRRORED : 0;
    p.half[0] = b.half.x, p.half[1] = b.half.y, p.half[2] = b.half.z;
    // Positions become 16.16 fixed point, while half-extents and angles stay floats.
    p.pos = {FxFromFloat(b.pos.x), FxFromFloat(b.pos.y), FxFromFloat(b.pos.z)};
    p.yaw = b.yaw, p.pitch = b.pitch, p.roll = b.roll;
    std::memcpy(p.colour, colour, 4);
    return p;
}

void Link(BodyDefinition& def, int a, int b, int type, float limit)
{
    BodyLink l;
    l.type = type;
    // One paired end is enough to mirror a link. The link from chest to shoulder needs this, as
    // the chest is single but both shoulders hang from it.
    l.flags = Paired(a) || Paired(b) ? BODY_MIRRORED : 0;
    const BodyPoint& pa = def.points[size_t(a)];
    const BodyPoint& pb = def.points[size_t(b)];
    // The joint sits midway between the two box centres, so both points must be in def.points
    // before this call. For the driver, the chest at (0, -0.06, 0.45) and the shoulder at (0.19,
    // -0.08, 0.55) give an anchor at (0.095, -0.07, 0.50).
    l.anchor = {(pa.pos.x + pb.pos.x) / 2, (pa.pos.y + pb.pos.y) / 2, (pa.pos.z + pb.pos.z) / 2};
    l.limit1 = l.limit2 = limit;
    l.a = a;
    l.b = b;
    def.links.push_back(l);
}

void FinishBody(BodyDefinition& def, const Box boxes[HP_COUNT])
{
    static const uint8_t kColour[4] = {200, 40, 30, 255};
    // Resets the definition, so channels or animations must be added after FinishBody.
    def = BodyDefinition{};
    def.density = 1000.0f;
    for (int i = 0; i < HP_COUNT; ++i)
        def.points.push_back(PointOf(boxes[i], i, kColour));
    // Five single points and thirteen pairs count as 5 + 2 * 13 = 31, though 18 are stored.
    def.pointCount = CountedPoints(def);
    // The links form a tree with 17 links for 18 points, each written from the parent to the
    // child. The hinge test below looks at the child end.
    const int chain[][2] = {
        {HP_HEAD, HP_NECK},       {HP_NECK, HP_CHEST},     {HP_CHEST, HP_ABDOMEN},
        {HP_ABDOMEN, HP_PELVIS},  {HP_CHEST, HP_SHOULDER}, {HP_SHOULDER, HP_UPPER_ARM},
        {HP_UPPER_ARM, HP_ELBOW}, {HP_ELBOW, HP_FOREARM},  {HP_FOREARM, HP_WRIST},
        {HP_WRIST, HP_HAND},      {HP_HAND, HP_FINGERS},   {HP_PELVIS, HP_HIP},
        {HP_HIP, HP_THIGH},       {HP_THIGH, HP_KNEE},     {HP_KNEE, HP_SHIN},
        {HP_SHIN, HP_ANKLE},      {HP_ANKLE, HP_FOOT}};
    for (const auto& c : chain) {
        // Elbow and knee each lie between two links. Only the one towards the forearm or the shin
        // is a hinge, so the joint bends in one place.
        const bool hinge = c[1] == HP_FOREARM || c[1] == HP_SHIN || c[1] == HP_FINGERS;
        Link(def, c[0], c[1], hinge ? LINK_HINGE : 2, hinge ? 120.0f : 45.0f);
    }
    def.linkCount = int32_t(def.links.size());
}

// A key of a box (16.16 rotation and position).
FxTransform KeyOf(const Box& b, bool mirror)
{
    Matrix3 r;
    BodyRotation(r, mirror ? -b.yaw : b.yaw, b.pitch, mirror ? -b.roll : b.roll);
    FxTransform t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t.m.m[i][j] = int32_t(std::lround(r.m[i][j] * 65536.0f));
    t.origin = {FxFromFloat(mirror ? -b.pos.x : b.pos.x), FxFromFloat(b.pos.y),
                FxFromFloat(b.pos.z)};
    return t;
}

// One frame of runtime keys: each stored box, then its left copy from the left boxes.
AnimFrame FrameOf(const Box right[HP_COUNT], const Box left[HP_COUNT])
{
    AnimFrame frame;
    // A left key follows its right key directly. Points 0 to 4 take keys 0 to 4, the shoulders 5
    // and 6, the upper arms 7 and 8, the feet 29 and 30. The total must equal CountedPoints of the
    // body, because that number is written as the keys per frame.
    for (int i = 0; i < HP_COUNT; ++i) {
        frame.keys.push_back(KeyOf(right[i], false));
        if (Paired(i))
            frame.keys.push_back(KeyOf(left[i], false));
    }
    return frame;
}

void SeatedFrame(AnimFrame& frame, V3 rightHand, V3 leftHand)
{
    // The left side is computed on its own and not mirrored from the right, since a turned wheel
    // puts the two hands at different heights.
    Box right[HP_COUNT], left[HP_COUNT];
    SeatedBoxes(right, rightHand, leftHand, 1.0f);
    SeatedBoxes(left, rightHand, leftHand, -1.0f);
    frame = FrameOf(right, left);
}

// --- Models ---

enum { COL_SUIT, COL_GLOVE, COL_BOOT, COL_HEAD, COL_SKIN, COL_LEGS, COL_COUNT };

struct Look {
    // The rows follow the order of the COL_ names, and kNames in BuildBoxModel must keep the same
    // order.
    uint8_t rgb[COL_COUNT][3];
};

int ColumnOf(int point, bool driver)
{
    // Points not listed, such as the shoulders and elbows, take the suit colour. The driver's legs
    // use the suit column, while the standing figure has bare hands and head and a column for the
    // legs.
    switch (point) {
    case HP_HEAD: return driver ? COL_HEAD : COL_SKIN;
    case HP_HAND:
    case HP_FINGERS:
    case HP_WRIST: return driver ? COL_GLOVE : COL_SKIN;
    case HP_FOOT:
    case HP_ANKLE: return COL_BOOT;
    case HP_HIP:
    case HP_THIGH:
    case HP_KNEE:
    case HP_SHIN: return driver ? COL_SUIT : COL_LEGS;
    default: return COL_SUIT;
    }
}

// Levels of detail each point is built in (bit per level).
int LevelsOf(int point)
{
    // Bit 0 is the nearest level. Small joints drop out after level 1, the neck, abdomen, hands
    // and feet after level 2, and the fingers appear in level 0 alone. Of the 18 stored boxes 17
    // remain in level 1, 11 in level 2 and 7 in level 3.
    switch (point) {
    case HP_HEAD:
    case HP_CHEST:
    case HP_PELVIS:
    case HP_UPPER_ARM:
    case HP_FOREARM:
    case HP_THIGH:
    case HP_SHIN: return 0xF;
    case HP_NECK:
    case HP_ABDOMEN:
    case HP_HAND:
    case HP_FOOT: return 0x7;
    case HP_FINGERS: return 0x1;
    default: return 0x3;
    }
}

// The definition must be finished, with its points in HumanPoint order, because the index of a
// point selects its colour, its levels and its bone. rows needs at least one entry: row 0 makes
// the parts and the later rows are colour variants of them.
void BuildBoxModel(const BodyDefinition& def, ObjectModel& m, const char* name, bool driver,
                   const std::vector<Look>& rows, const int32_t lodFar[4])
{
    ObjectModelInit(&m);
    std::strncpy(m.name, name, 16);
    m.flags = MODEL_FRESH_FLAGS | MODEL_NO_GROUPS;
    m.lodCount = 4;
    // One smoothing group per face direction: the boxes' faces stay flat.
    m.groupCount = 6;
    for (int i = 0; i < 4; ++i)
        m.lodFar[i] = lodFar[i];
    const int tex = VobAddTexture(m, "", false);
    const int mat = VobAddMaterial(m, "plain", tex, true);
    const int surf = VobAddSurface(m, "plain", 0, 0, 1, 0, 1, mat, mat);
    static const char* kNames[COL_COUNT] = {"suit", "glove", "boot", "head", "skin", "legs"};
    for (int c = 0; c < COL_COUNT; ++c)
        VobAddPart(m, kNames[c], surf, rows[0].rgb[c][0], rows[0].rgb[c][1], rows[0].rgb[c][2]);
    for (size_t r = 1; r < rows.size(); ++r)
        for (int c = 0; c < COL_COUNT; ++c) {
            // A copy of the part in row 0, so the surface stays the same and only the three colour
            // bytes change. Part c of row r ends up at r * COL_COUNT + c; two rows give 12 parts.
            ModelPart p = m.parts[size_t(c)];
            std::memcpy(p.colour, rows[r].rgb[c], 3);
            m.parts.push_back(p);
        }
    m.partRows = uint16_t(rows.size());
    for (size_t i = 0; i < def.points.size(); ++i) {
        const BodyPoint& bp = def.points[i];
        const bool twin = (bp.flags & BODY_MIRRORED) != 0;
        Matrix3 r;
        BodyRotation(r, bp.yaw, bp.pitch, bp.roll);
        const float c[3] = {bp.pos.x / 65536.0f, bp.pos.y / 65536.0f, bp.pos.z / 65536.0f};
        uint16_t corner[8];
        for (int k = 0; k < 8; ++k) {
            // Bits 0, 1 and 2 of k choose the + or - side in x, y and z, so corner 5 is (+x, -y,
            // +z). The face table below relies on this numbering.
            const float l[3] = {(k & 1) ? bp.half[0] : -bp.half[0],
                                (k & 2) ? bp.half[1] : -bp.half[1],
                                (k & 4) ? bp.half[2] : -bp.half[2]};
            float w[3];
            for (int a = 0; a < 3; ++a)
                w[a] = c[a] + r.m[a][0] * l[0] + r.m[a][1] * l[1] + r.m[a][2] * l[2];
            corner[k] = uint16_t(VobAddPoint(m, w[0], w[1], w[2], twin));
            // The bone is the index of the stored point, not of an animation key: the foot is 17
            // here, although its keys are 29 and 30.
            m.points[corner[k]].bone = uint8_t(i);
        }
        // The faces are -x, +x, -y, +y, -z, +z, with the corners in order round the edge so that
        // the split along the first and third corner gives two triangles. Opposite faces list
        // their corners in the same sense, so the table does not fix which side is outward; the
        // box centre is passed along with each triangle.
        static const int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                         {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
        const int levels = LevelsOf(int(i));
        const int col = ColumnOf(int(i), driver);
        for (int lod = 0; lod < 4; ++lod) {
            // The eight corners are added once and shared by the levels; a level that leaves the
            // box out just gets no triangles for it.
            if (!(levels & (1 << lod)))
                continue;
            for (int face = 0; face < 6; ++face) {
                const int* f = kFaces[face];
                const uint8_t flags = twin ? TRI_TWIN : 0;
                const size_t first = m.triangles.size();
                VobAddOutwardTriangle(m, corner[f[0]], corner[f[1]], corner[f[2]], c, col, lod,
                                      flags);
                VobAddOutwardTriangle(m, corner[f[0]], corner[f[2]], corner[f[3]], c, col, lod,
                                      flags);
                for (size_t t = first; t < m.triangles.size(); ++t)
                    m.triangles[t].group = uint8_t(face);
            }
        }
    }
}

void SetFolder(std::string& path, const char* folder, const char* sub)
{
    path = std::string(folder) + "/" + sub;
}

}  // namespace

// --- Writers ---

void WriteAnimChannel(DataFile& f, const AnimChannel& channel, int keysPerFrame)
{
    WriteInt(f, channel.flags);
    WriteFloat(f, channel.rate);
    // The count comes from the frames themselves and not from channel.frameCount, so it matches
    // what the loop writes.
    WriteWord(f, int(channel.frames.size()));
    WriteWord(f, keysPerFrame);
    const FxTransform identity = IdentityKey();
    for (const AnimFrame& frame : channel.frames) {
        WriteFloat(f, frame.time);
        for (int k = 0; k < keysPerFrame; ++k) {
            // A frame with too few keys is filled up with identity keys and surplus keys are
            // dropped. Each frame thus has the size that the header promises.
            const FxTransform& t = size_t(k) < frame.keys.size() ? frame.keys[size_t(k)] : identity;
            for (const auto& row : t.m.m)
                for (int32_t e : row)
                    WriteInt(f, e);
            WriteFxVector(t.origin, f);
        }
    }
}

void WriteAnimRecord(DataFile& f, const AnimRecord& record, int keysPerFrame)
{
    WriteInt(f, record.flags);
    WriteInt(f, record.value);
    char name[ANIM_NAME_SIZE] = {};
    // Copying into a zeroed buffer keeps stray bytes behind the name's end out of the file. A name
    // that fills the whole field is written without a closing zero.
    std::memcpy(name, record.name, strnlen(record.name, ANIM_NAME_SIZE));
    WriteBlock(f, name, ANIM_NAME_SIZE);
    WriteAnimChannel(f, record.a, keysPerFrame);
    // The second channel and the two values exist in the file only when this flag is set, so the
    // flag and the data must agree.
    if (record.flags & ANIM_RECORD_TWO_CHANNELS) {
        WriteAnimChannel(f, record.b, keysPerFrame);
        WriteFloat(f, record.value1);
        WriteFloat(f, record.value2);
    }
}

int CountedPoints(const BodyDefinition& def)
{
    int n = 0;
    for (const BodyPoint& p : def.points)
        n += (p.flags & BODY_MIRRORED) ? 2 : 1;
    return n;
}

void WriteBodyDefinition(DataFile& f, const BodyDefinition& def)
{
    const int counted = CountedPoints(def);
    WriteFloat(f, def.density);
    WriteInt(f, int32_t(def.points.size()));
    for (const BodyPoint& p : def.points) {
        WriteInt(f, p.flags);
        for (float h : p.half)
            WriteFloat(f, h);
        WriteFxVector(p.pos, f);
        WriteFloat(f, p.yaw);
        WriteFloat(f, p.pitch);
        WriteFloat(f, p.roll);
        WriteBlock(f, p.colour, 4);
    }
    // The test uses the count with mirrored points included. Below the minimum the whole link
    // section is left out, its count too, and links in def are not written.
    if (counted >= BODY_MIN_POINTS) {
        WriteInt(f, int32_t(def.links.size()));
        for (const BodyLink& l : def.links) {
            WriteInt(f, l.type);
            WriteInt(f, l.flags);
            WriteFxVector(l.anchor, f);
            for (float a : l.angle)
                WriteFloat(f, a);
            WriteFloat(f, l.limit1);
            WriteFloat(f, l.limit2);
            WriteInt(f, l.a);
            WriteInt(f, l.b);
        }
    }
    // Channels are written up to the last one that has frames. An empty channel before it is still
    // written, with zero frames, so the later ones keep their index.
    int channels = 0;
    for (int i = 0; i < BODY_CHANNELS; ++i)
        if (!def.channels[i].frames.empty())
            channels = i + 1;
    WriteInt(f, channels);
    for (int i = 0; i < channels; ++i)
        WriteAnimChannel(f, def.channels[i], counted);
    WriteInt(f, int32_t(def.anims.size()));
    for (const AnimRecord& r : def.anims)
        WriteAnimRecord(f, r, counted);
}

// The order is fixed: all parts, then all bodies. version is also passed to the object models and
// should be the one the file was created with, as WriteHmnFile does.
void WriteHumanModelBody(DataFile& f, const std::vector<HumanPart>& parts,
                         const std::vector<BodyDefinition>& bodies, int version)
{
    WriteInt(f, int32_t(parts.size()));
    for (const HumanPart& part : parts) {
        WriteInt(f, part.flags);
        WriteInt(f, part.body);
        WriteFloat(f, part.value);
        ObjectModelWrite(part.model, f, version, true);
    }
    WriteInt(f, int32_t(bodies.size()));
    for (const BodyDefinition& def : bodies)
        WriteBodyDefinition(f, def);
}

namespace {

bool Finish(DataFile& f, const char* path, std::string* error)
{
    // The writers above check no results, so closing the file is the point where a failed write
    // gets reported. error may be null here and in Create.
    if (CloseDataFile(f))
        return true;
    if (error)
        *error = std::string("Could not write file : ") + path;
    return false;
}

bool Create(DataFile& f, const char* path, const char* magic, int version, std::string* error)
{
    if (CreateDataFile(f, nullptr, path, magic, version))
        return true;
    if (error)
        *error = std::string("Could not create file : ") + path;
    return false;
}

}  // namespace

bool WriteHmnFile(const char* path, const std::vector<HumanPart>& parts,
                  const std::vector<BodyDefinition>& bodies, int version, std::string* error)
{
    DataFile f;
    if (!Create(f, path, "KDHSYS", version, error))
        return false;
    WriteHumanModelBody(f, parts, bodies, version);
    return Finish(f, path, error);
}

bool WriteBanFile(const char* path, const AnimChannel& channel, int keysPerFrame, int version,
                  std::string* error)
{
    DataFile f;
    if (!Create(f, path, "KDANIM", version, error))
        return false;
    WriteAnimChannel(f, channel, keysPerFrame);
    return Finish(f, path, error);
}

// --- Default figures ---

void DefaultDriverBody(BodyDefinition& def)
{
    Box boxes[HP_COUNT];
    // Only the right side is built, with the wheel straight. The left one follows from the
    // mirrored flags, which fits because the hands then sit at equal heights.
    SeatedBoxes(boxes, RimPoint(0.0f), RimPoint(HMN_PI), 1.0f);
    FinishBody(def, boxes);
}

void DefaultStandingBody(BodyDefinition& def)
{
    // Here z is measured from the ground: the foot at 0.04 with half-height 0.04 stands on 0, and
    // the head ends at 1.63 + 0.115 = 1.745. x is positive because the right side is stored.
    Box b[HP_COUNT];
    b[HP_HEAD] = Block({0, 0.01f, 1.63f}, {0.085f, 0.10f, 0.115f});
    b[HP_NECK] = Block({0, 0, 1.49f}, {0.05f, 0.05f, 0.05f});
    b[HP_CHEST] = Block({0, 0, 1.29f}, {0.18f, 0.11f, 0.16f});
    b[HP_ABDOMEN] = Block({0, 0, 1.06f}, {0.16f, 0.10f, 0.08f});
    b[HP_PELVIS] = Block({0, 0, 0.92f}, {0.17f, 0.11f, 0.07f});
    const V3 shoulder = {0.21f, 0, 1.42f}, elbow = {0.25f, 0.02f, 1.13f},
             wrist = {0.26f, 0.05f, 0.88f}, hand = {0.26f, 0.06f, 0.80f};
    b[HP_SHOULDER] = Block(shoulder, {0.06f, 0.06f, 0.05f});
    b[HP_UPPER_ARM] = Segment(shoulder, elbow, 0.05f);
    b[HP_ELBOW] = Block(elbow, {0.045f, 0.045f, 0.045f});
    b[HP_FOREARM] = Segment(elbow, wrist, 0.042f);
    b[HP_WRIST] = Block(wrist, {0.035f, 0.035f, 0.035f});
    b[HP_HAND] = Block(hand, {0.025f, 0.045f, 0.05f});
    b[HP_FINGERS] = Block({0.26f, 0.06f, 0.73f}, {0.02f, 0.04f, 0.025f});
    const V3 hip = {0.10f, 0, 0.88f}, knee = {0.11f, 0.01f, 0.49f}, ankle = {0.11f, 0, 0.09f};
    b[HP_HIP] = Block(hip, {0.07f, 0.07f, 0.06f});
    b[HP_THIGH] = Segment(hip, knee, 0.075f);
    b[HP_KNEE] = Block(knee, {0.055f, 0.055f, 0.055f});
    b[HP_SHIN] = Segment(knee, ankle, 0.055f);
    b[HP_ANKLE] = Block(ankle, {0.04f, 0.04f, 0.04f});
    b[HP_FOOT] = Block({0.11f, 0.06f, 0.04f}, {0.05f, 0.12f, 0.04f});
    FinishBody(def, b);
}

void DefaultDriverModel(const BodyDefinition& def, ObjectModel& model)
{
    // Red race suit, black gloves and boots, a white helmet shell under the drawn helmet.
    const Look suit = {{{190, 30, 25},
                        {25, 25, 25},
                        {20, 20, 20},
                        {235, 235, 235},
                        {220, 180, 150},
                        {190, 30, 25}}};
    const int32_t lodFar[4] = {6 << 16, 15 << 16, 40 << 16, 150 << 16};
    BuildBoxModel(def, model, "driver", true, {suit}, lodFar);
}

void DefaultStandingModel(const BodyDefinition& def, ObjectModel& model)
{
    // Marshals in orange and in white, with dark trousers.
    const Look orange = {{{235, 120, 20},
                          {220, 180, 150},
                          {30, 30, 30},
                          {220, 180, 150},
                          {220, 180, 150},
                          {40, 45, 70}}};
    const Look white = {{{230, 230, 230},
                         {220, 180, 150},
                         {30, 30, 30},
                         {200, 160, 130},
                         {200, 160, 130},
                         {50, 50, 55}}};
    // Distances in 16.16 that rise from level to level. They are larger than the driver's, so the
    // marshals keep their detail farther out.
    const int32_t lodFar[4] = {10 << 16, 30 << 16, 80 << 16, 300 << 16};
    BuildBoxModel(def, model, "marshal", false, {orange, white}, lodFar);
}

void DefaultSteerChannel(AnimChannel& channel, int keys, float wheelTurn)
{
    AnimChannelInit(channel);
    channel.frames.resize(size_t(keys));
    for (int i = 0; i < keys; ++i) {
        // Key i: steering lock x (1 - 2 i / (keys - 1)), the wheel turned as much of its turn.
        const float share = keys > 1 ? 1.0f - 2.0f * float(i) / float(keys - 1) : 0.0f;
        const float phi = wheelTurn * share;
        // The hands stay half a turn apart on the rim. A positive phi raises the right hand and
        // lowers the left, so key 0 shows the wheel turned left.
        SeatedFrame(channel.frames[size_t(i)], RimPoint(phi), RimPoint(HMN_PI + phi));
        channel.frames[size_t(i)].time = float(i);
    }
    channel.frameCount = uint16_t(keys);
}

void DefaultPassengerChannel(AnimChannel& channel)
{
    AnimChannelInit(channel);
    channel.frames.resize(1);
    // The hands rest close to the thighs instead of on the wheel; the rest of the pose is the
    // driver's.
    SeatedFrame(channel.frames[0], {0.15f, 0.36f, 0.27f}, {-0.15f, 0.36f, 0.27f});
    channel.frameCount = 1;
}

bool WriteDefaultHumans(const char* folder, std::string* error)
{
    std::string hmn, move;
    SetFolder(hmn, folder, "hmn");
    SetFolder(move, folder, "move");
    // Both folders must exist before the first file is created. A later failure ends the run but
    // leaves the files already written in place.
    if (!MakeFolder(hmn.c_str(), error) || !MakeFolder(move.c_str(), error))
        return false;
    std::vector<BodyDefinition> bodies(2);
    DefaultDriverBody(bodies[0]);
    DefaultStandingBody(bodies[1]);
    std::vector<HumanPart> parts(2);
    parts[0].flags = HUMAN_SELECTABLE | HUMAN_HELMET;
    // Index into bodies, so the order of the two vectors has to match.
    parts[0].body = 0;
    DefaultDriverModel(bodies[0], parts[0].model);
    parts[1].flags = HUMAN_FIGURE;
    parts[1].body = 1;
    DefaultStandingModel(bodies[1], parts[1].model);
    if (!WriteHmnFile((hmn + "/hmn.hmn").c_str(), parts, bodies, HUMAN_FILE_VERSION, error))
        return false;
    // The driver body's count, 31, is the number of keys SeatedFrame makes per frame.
    const int keys = CountedPoints(bodies[0]);
    AnimChannel steer, pass;
    // The hands follow a wheel turned an eighth of a turn at full lock (the definitions' default).
    DefaultSteerChannel(steer, 9, HMN_PI / 4.0f);
    DefaultPassengerChannel(pass);
    // Every car of the data names the animation set "driver".
    for (const char* suffix : {"", "_F"}) {
        // Both suffixes get the same two channels, so four files are written from two animations.
        const std::string s = move + "/steer_driver" + suffix + ".ban";
        const std::string p = move + "/pass_driver" + suffix + ".ban";
        if (!WriteBanFile(s.c_str(), steer, keys, ANIM_FILE_VERSION, error) ||
            !WriteBanFile(p.c_str(), pass, keys, ANIM_FILE_VERSION, error))
            return false;
    }
    return true;
}
