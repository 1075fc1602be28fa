#include "zyndata/car_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/cartable.h"
#include "core/detmath.h"
#include "model/objectmodel.h"
#include "physics/carfile.h"
#include "platform/os/folders.h"
#include "zyndata/car_models.h"
#include "zyndata/data_folder.h"
#include "zyndata/default_cars.h"
#include "zyndata/model_views.h"
#include "zyndata/vob_bodies.h"

namespace {

struct V {
    float x, y, z;
};

V Add(V a, V b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V Sub(V a, V b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V Scale(V a, float k)
{
    return {a.x * k, a.y * k, a.z * k};
}
float Dot(V a, V b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V Cross(V a, V b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
V Unit(V a)
{
    const float l = std::sqrt(Dot(a, a));
    return l > 0 ? Scale(a, 1.0f / l) : a;
}
float Clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
float Smooth(float e0, float e1, float v)
{
    const float t = Clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
float PowInt(float v, int n)
{
    float r = 1;
    for (int i = 0; i < n; i++)
        r *= v;
    return r;
}

constexpr float kPi = 3.14159265f;
constexpr int kSamples = 2;  // per pixel along each axis
constexpr int kSide = CAR_PICTURE_SIDE * kSamples;
constexpr int kSkinSide = DEFAULT_SKIN_SIZE;
// The camera: azimuth from the nose towards the right flank, elevation above the horizontal,
// distance from the car's middle (m). Far enough for a gentle perspective.
constexpr float kAzimuth = 38.0f * kPi / 180.0f;
constexpr float kElevation = 17.0f * kPi / 180.0f;
constexpr float kDistance = 11.0f;
// Share of the picture's width and of the shown band's height the car may fill.
constexpr float kFillWidth = 0.86f;
constexpr float kFillBand = 0.80f;

enum Kind { KIND_PART, KIND_PAINT, KIND_GLASS, KIND_LAMP, KIND_TYRE, KIND_RIM };

struct PicTri {
    V p[3];
    uint8_t rgb[3];
    int kind;
    int panel;  // painted panel 1..4 (side, top, front, rear)
    V hub;      // wheels: the hub centre
    float radius;
};

// The body's measures that the skin's layout uses (CARMODELS.md), in the body frame.
struct SkinFrame {
    float tail, length;   // y of the tail, tail to nose
    float under, height;  // z of the underside, underside to roof
    float halfWidth;
};

struct Camera {
    V eye, right, up, forward;
    float scale = 1, ox = 0, oy = 0;  // image-plane units to samples
    // Sample position of a point and the depth along the view (m); false behind the eye.
    bool Project(V p, float* sx, float* sy, float* depth) const
    {
        const V d = Sub(p, eye);
        const float z = Dot(d, forward);
        if (z < 0.1f)
            return false;
        *sx = Dot(d, right) / z * scale + ox;
        *sy = -Dot(d, up) / z * scale + oy;
        *depth = z;
        return true;
    }
    V Ray(float sx, float sy) const
    {
        const float a = (sx - ox) / scale, b = -(sy - oy) / scale;
        return Unit(Add(forward, Add(Scale(right, a), Scale(up, b))));
    }
};

const V kLight = Unit({-0.45f, 0.55f, 0.75f});  // towards the key light: above, front left
const V kFill = Unit({0.7f, 0.3f, 0.35f});      // a weaker light from the camera's side

void SkinSample(const std::vector<uint8_t>& skin, float u, float v, float out[3])
{
    const int x = std::clamp(int(u * kSkinSide), 0, kSkinSide - 1);
    const int y = std::clamp(int(v * kSkinSide), 0, kSkinSide - 1);
    const uint8_t* p = &skin[(size_t(y) * kSkinSide + size_t(x)) * 4];
    for (int c = 0; c < 3; c++)
        out[c] = p[c];
}

// The skin's texel under a point of a painted panel, by the panel's projection.
void PaintColour(const std::vector<uint8_t>& skin, const SkinFrame& f, int panel, V p, float out[3])
{
    const float along = Clamp01((p.y - f.tail) / f.length);
    const float up = Clamp01((p.z - f.under) / f.height);
    const float across = std::clamp(p.x / f.halfWidth, -1.0f, 1.0f);
    switch (panel) {
    case 2: SkinSample(skin, along, 0.625f - 0.125f * across, out); return;
    case 3: SkinSample(skin, 0.25f - 0.25f * across, 1.0f - 0.25f * up, out); return;
    case 4: SkinSample(skin, 0.75f + 0.25f * across, 1.0f - 0.25f * up, out); return;
    default:
        // The left flank is mirrored so that writing reads the right way round.
        SkinSample(skin, p.x >= 0 ? along : 1.0f - along, 0.5f - 0.5f * up, out);
        return;
    }
}

// A wheel: tread and inner face in rubber, the outer face a rim of five spokes in a tyre's
// sidewall. Thirty-two sides.
void AddWheel(V hub, float radius, float width, std::vector<PicTri>* out)
{
    constexpr int N = 32;
    const float outer = hub.x >= 0 ? 1.0f : -1.0f;
    V ring[2][N];
    for (int s = 0; s < 2; s++)
        for (int i = 0; i < N; i++) {
            const float a = 2 * kPi * float(i) / N;
            ring[s][i] = {hub.x + (s ? 0.5f : -0.5f) * width * outer, hub.y + radius * DetCos(a),
                          hub.z + radius * DetSin(a)};
        }
    const V face[2] = {{hub.x - 0.5f * width * outer, hub.y, hub.z},
                       {hub.x + 0.5f * width * outer, hub.y, hub.z}};
    auto add = [&](V a, V b, V c, int kind) {
        PicTri t{};
        t.p[0] = a, t.p[1] = b, t.p[2] = c;
        t.kind = kind;
        t.hub = face[1];
        t.radius = radius;
        out->push_back(t);
    };
    for (int i = 0; i < N; i++) {
        const int n = (i + 1) % N;
        add(ring[0][i], ring[1][i], ring[1][n], KIND_TYRE);
        add(ring[0][i], ring[1][n], ring[0][n], KIND_TYRE);
        add(face[0], ring[0][i], ring[0][n], KIND_TYRE);
        add(face[1], ring[1][i], ring[1][n], KIND_RIM);
    }
}

// The rim's face: polished lip and spokes, dark gaps, the tyre's sidewall outside.
void RimColour(const PicTri& t, V p, float out[3])
{
    const float dy = p.y - t.hub.y, dz = p.z - t.hub.z;
    const float r = std::sqrt(dy * dy + dz * dz) / t.radius;
    float c = 34;
    if (r < 0.12f) {
        c = 150;
    } else if (r < 0.58f) {
        // Five spokes: the angle folded into one spoke's share of the turn.
        float a = DetAtan2(dz, dy) / (2 * kPi) * 5.0f;
        a -= std::floor(a);
        c = std::fabs(a - 0.5f) > 0.32f ? 200 : 45;
    } else if (r < 0.66f) {
        c = 215;
    }
    out[0] = out[1] = out[2] = c;
    if (c > 100)
        out[2] += 6;
}

struct Scene {
    std::vector<PicTri> tris;
    std::vector<uint8_t> skin;
    SkinFrame frame{};
    float ground = 0;     // z of the floor (the tyres' contact)
    float footHalfX = 1;  // the car's footprint on the floor (m)
    float footY0 = -2, footY1 = 2;
    std::vector<V> contacts;  // where the tyres stand
    float spot = 0.5f;        // radius of the dark spot round a tyre's contact (m)
};

bool BuildScene(int carIndex, Scene* scene)
{
    CarDefinition def;
    if (!DefaultCarDefinition(carIndex, def))
        return false;
    const VehicleBody& body = VehicleBodies[CarModelTable[carIndex].vehicleObject];
    ObjectModel model;
    BuildVehicleObject(body, model);
    std::vector<ViewTriangle> parts;
    CollectViewTriangles(model, 0, &parts);
    // The triangles name their parts by the model's own strings: the model stays until the
    // kinds are read.
    for (const ViewTriangle& v : parts) {
        PicTri t{};
        for (int k = 0; k < 3; k++)
            t.p[k] = {v.p[k][0], v.p[k][1], v.p[k][2]};
        std::memcpy(t.rgb, v.rgb, 3);
        t.panel = v.panel;
        t.kind = v.panel >= 0                         ? KIND_PAINT
                 : std::strcmp(v.part, "glass") == 0  ? KIND_GLASS
                 : std::strncmp(v.part, "l_", 2) == 0 ? KIND_LAMP
                 : (v.partFlags & 1) != 0             ? KIND_LAMP
                                                      : KIND_PART;
        scene->tris.push_back(t);
    }
    ObjectModelFree(&model);
    scene->ground = 0;
    for (const Vec3& w : def.wheelPos) {
        const WheelDef& axle = def.axleDefs[w.y > 0 ? 1 : 0];
        const float radius = axle.RimRadius + axle.AspectRatio * axle.TyreWidth;
        AddWheel({w.x, w.y, w.z}, radius, axle.TyreWidth, &scene->tris);
        scene->ground = std::min(scene->ground, w.z - radius);
        scene->contacts.push_back({w.x, w.y, w.z - radius});
        scene->spot = 1.6f * radius;
    }
    SkinFrame& f = scene->frame;
    f.tail = -(body.wheelbase * 0.5f + body.rearOverhang);
    f.length = body.wheelbase + body.frontOverhang + body.rearOverhang;
    f.under = body.clearance - body.wheelRadius;
    f.height = body.height - body.clearance;
    f.halfWidth = body.halfWidth;
    scene->footHalfX = std::max(body.halfWidth, body.halfTrack + 0.1f);
    scene->footY0 = f.tail;
    scene->footY1 = f.tail + f.length;
    MakeCarSkin(carIndex, kSkinSide, &scene->skin);
    return !scene->tris.empty();
}

// The camera looking at the car's middle, zoomed and moved on the image plane so that the
// car fills the shown band.
Camera FrameCamera(const Scene& scene)
{
    const SkinFrame& f = scene.frame;
    const V target = {0.0f, f.tail + 0.5f * f.length, f.under + 0.45f * f.height};
    Camera c;
    const V toEye = {DetSin(kAzimuth) * DetCos(kElevation), DetCos(kAzimuth) * DetCos(kElevation),
                     DetSin(kElevation)};
    c.eye = Add(target, Scale(toEye, kDistance));
    c.forward = Scale(toEye, -1.0f);
    c.right = Unit(Cross(c.forward, {0, 0, 1}));
    c.up = Cross(c.right, c.forward);
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (const PicTri& t : scene.tris)
        for (const V& p : t.p) {
            float sx = 0, sy = 0, depth = 0;
            if (!c.Project(p, &sx, &sy, &depth))
                continue;
            x0 = std::min(x0, sx), x1 = std::max(x1, sx);
            y0 = std::min(y0, sy), y1 = std::max(y1, sy);
        }
    const float band = (CAR_PICTURE_BAND_BOTTOM - CAR_PICTURE_BAND_TOP) * float(kSide);
    const float s = std::min(kFillWidth * float(kSide) / (x1 - x0), kFillBand * band / (y1 - y0));
    const float mid = 0.5f * (CAR_PICTURE_BAND_TOP + CAR_PICTURE_BAND_BOTTOM) * float(kSide);
    c.scale = s;
    c.ox = 0.5f * float(kSide) - s * 0.5f * (x0 + x1);
    c.oy = mid - s * 0.5f * (y0 + y1);
    return c;
}

// The studio: a light floor with the car's soft shadow, fading with distance into a backdrop
// that darkens upwards.
void GroundColour(const Scene& scene, const Camera& c, float sx, float sy, float out[3])
{
    const V ray = c.Ray(sx, sy);
    const float wall = 150.0f + 45.0f * (1.0f - Smooth(0.0f, 0.35f, ray.z));
    float colour = wall;
    if (ray.z < -1e-4f) {
        const float t = (scene.ground - c.eye.z) / ray.z;
        const V g = Add(c.eye, Scale(ray, t));
        const float mid = 0.5f * (scene.footY0 + scene.footY1);
        const float far = std::sqrt(g.x * g.x + (g.y - mid) * (g.y - mid));
        // Outside the footprint rectangle: the distance to it (m).
        const float dx = std::max(0.0f, std::fabs(g.x) - scene.footHalfX);
        const float dy = std::max(0.0f, std::max(scene.footY0 - g.y, g.y - scene.footY1));
        const float edge = std::sqrt(dx * dx + dy * dy);
        // The shadow's softness grows with the car, so that a small car zoomed to fill the
        // picture is not drowned in it.
        float shade = 0.45f * (1.0f - Smooth(0.0f, 0.2f * (scene.footY1 - scene.footY0), edge));
        for (const V& w : scene.contacts) {
            const float d = std::sqrt((g.x - w.x) * (g.x - w.x) + (g.y - w.y) * (g.y - w.y));
            shade += 0.35f * PowInt(1.0f - Smooth(0.0f, scene.spot, d), 2);
        }
        const float floor = 214.0f * (1.0f - std::min(shade, 0.75f));
        colour = floor + (wall - floor) * Smooth(7.0f, 26.0f, far);
    }
    out[0] = colour;
    out[1] = colour + 1.0f;
    out[2] = colour + 4.0f;
}

// A point of a triangle lit by the key and fill lights; paint and glass also mirror the
// studio (brighter where they face up) and give a highlight.
void ShadeColour(const Scene& scene, const Camera& c, const PicTri& t, V n, V p, float out[3])
{
    float base[3] = {float(t.rgb[0]), float(t.rgb[1]), float(t.rgb[2])};
    if (t.kind == KIND_PAINT)
        PaintColour(scene.skin, scene.frame, t.panel, p, base);
    else if (t.kind == KIND_TYRE)
        base[0] = base[1] = base[2] = 30;
    else if (t.kind == KIND_RIM)
        RimColour(t, p, base);
    else if (t.kind == KIND_GLASS)
        base[0] = 40, base[1] = 48, base[2] = 58;
    const V view = Unit(Sub(c.eye, p));
    const float key = std::max(0.0f, Dot(n, kLight));
    const float fill = std::max(0.0f, Dot(n, kFill));
    float light = 0.38f + 0.55f * key + 0.22f * fill + 0.08f * std::max(0.0f, n.z);
    float gloss = 0, shine = 0;
    if (t.kind == KIND_LAMP) {
        light = std::max(light, 1.05f);
    } else if (t.kind == KIND_PAINT || t.kind == KIND_GLASS || t.kind == KIND_RIM) {
        const V half = Unit(Add(kLight, view));
        gloss = PowInt(std::max(0.0f, Dot(n, half)), 32) * (t.kind == KIND_GLASS ? 0.2f : 0.35f);
        // Grazing angles mirror the backdrop; faces turned up mirror the light ceiling.
        const float grazing = PowInt(1.0f - std::max(0.0f, Dot(n, view)), 3);
        shine = (t.kind == KIND_GLASS ? 0.35f : 0.18f) * grazing +
                (t.kind == KIND_GLASS ? 0.12f : 0.06f) * std::max(0.0f, n.z);
    }
    for (int k = 0; k < 3; k++) {
        const float lit = base[k] * light;
        out[k] = lit + (200.0f - lit) * shine + 255.0f * gloss;
    }
}

void Render(const Scene& scene, const Camera& c, std::vector<float>* samples)
{
    samples->assign(size_t(kSide) * kSide * 3, 0.0f);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++)
            GroundColour(scene, c, float(x) + 0.5f, float(y) + 0.5f,
                         &(*samples)[(size_t(y) * kSide + size_t(x)) * 3]);
    std::vector<float> depth(size_t(kSide) * kSide, 1e30f);
    for (const PicTri& t : scene.tris) {
        float sx[3], sy[3], z[3];
        bool ok = true;
        for (int k = 0; k < 3 && ok; k++)
            ok = c.Project(t.p[k], &sx[k], &sy[k], &z[k]);
        if (!ok)
            continue;
        const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
        if (std::fabs(area) < 1e-6f)
            continue;
        // Faces are drawn from both sides (mirrored halves turn their winding round): the
        // normal is the one that faces the eye.
        V n = Unit(Cross(Sub(t.p[1], t.p[0]), Sub(t.p[2], t.p[0])));
        if (Dot(n, Sub(c.eye, t.p[0])) < 0)
            n = Scale(n, -1.0f);
        const int x0 = std::max(0, int(std::floor(std::min({sx[0], sx[1], sx[2]}))));
        const int x1 = std::min(kSide - 1, int(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
        const int y0 = std::max(0, int(std::floor(std::min({sy[0], sy[1], sy[2]}))));
        const int y1 = std::min(kSide - 1, int(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                float w[3];
                for (int k = 0; k < 3; k++) {
                    const int a = (k + 1) % 3, b = (k + 2) % 3;
                    w[k] = ((sx[b] - sx[a]) * (py - sy[a]) - (px - sx[a]) * (sy[b] - sy[a])) / area;
                }
                if (w[0] < 0 || w[1] < 0 || w[2] < 0)
                    continue;
                // Perspective: the weights over depth give the point on the triangle.
                const float q[3] = {w[0] / z[0], w[1] / z[1], w[2] / z[2]};
                const float sum = q[0] + q[1] + q[2];
                const float d = 1.0f / sum;
                const size_t i = size_t(y) * kSide + size_t(x);
                if (d >= depth[i])
                    continue;
                depth[i] = d;
                V p = {0, 0, 0};
                for (int k = 0; k < 3; k++)
                    p = Add(p, Scale(t.p[k], q[k] / sum));
                ShadeColour(scene, c, t, n, p, &(*samples)[i * 3]);
            }
    }
}

}  // namespace

std::string CarColourPictureName(const char* code)
{
    return std::string("x_") + code + ".jpg";
}

std::string CarGreyPictureName(const char* code)
{
    return std::string("x_") + code + ".jbw";
}

bool MakeCarSelectPicture(int carIndex, std::vector<uint8_t>* rgba)
{
    if (carIndex < 0 || carIndex >= CAR_MODEL_COUNT)
        return false;
    Scene scene;
    if (!BuildScene(carIndex, &scene))
        return false;
    const Camera camera = FrameCamera(scene);
    std::vector<float> samples;
    Render(scene, camera, &samples);
    constexpr int side = CAR_PICTURE_SIDE;
    rgba->assign(size_t(side) * side * 4, 255);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            for (int k = 0; k < 3; k++) {
                float sum = 0;
                for (int j = 0; j < kSamples; j++)
                    for (int i = 0; i < kSamples; i++)
                        sum += samples[((size_t(y * kSamples + j) * kSide) +
                                        size_t(x * kSamples + i)) *
                                           3 +
                                       size_t(k)];
                const float v = sum / float(kSamples * kSamples);
                (*rgba)[(size_t(y) * side + size_t(x)) * 4 + size_t(k)] =
                    uint8_t(std::clamp(int(v + 0.5f), 0, 255));
            }
    return true;
}

void MakeGreyPicture(std::vector<uint8_t>* rgba)
{
    for (size_t i = 0; i + 3 < rgba->size(); i += 4) {
        uint8_t* p = &(*rgba)[i];
        // Integer weights of 0.299, 0.587, 0.114 in 1/1000.
        const int y = (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000;
        p[0] = p[1] = p[2] = uint8_t(y);
    }
}

bool WriteCarSelectPictures(const char* folder, std::string* error)
{
    const std::string dir = std::string(folder) + "/pic";
    if (!MakeFolder(dir.c_str(), error))
        return false;
    std::vector<uint8_t> rgba;
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        if (!MakeCarSelectPicture(i, &rgba)) {
            if (error)
                *error = std::string("could not draw the picture of ") + CarModelTable[i].code;
            return false;
        }
        const std::string colour = dir + "/" + CarColourPictureName(CarModelTable[i].code);
        if (!WriteJpegFile(colour.c_str(), rgba.data(), CAR_PICTURE_SIDE, CAR_PICTURE_SIDE,
                           CAR_PICTURE_QUALITY, error))
            return false;
        MakeGreyPicture(&rgba);
        const std::string grey = dir + "/" + CarGreyPictureName(CarModelTable[i].code);
        if (!WriteJpegFile(grey.c_str(), rgba.data(), CAR_PICTURE_SIDE, CAR_PICTURE_SIDE,
                           CAR_PICTURE_QUALITY, error))
            return false;
    }
    return true;
}
