/*
 * Checks the human model without drawing: reading its file, expanding a body into a skeleton,
 * looking up parts, and setting poses. The reading tests build definitions with SmallBody, write
 * them to a file and read the bytes back from memory, so writer and reader are tested against each
 * other. The skeleton and pose tests pass the same kind of body to SkeletonExpand and compare
 * boxes, joints and bones with values worked out by hand. The lookup and load tests go through the
 * global model, which they must leave empty for the tests after them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "platform/os/folders.h"
#include "render/humans.h"
#include "track/smallentities.h"
#include "zyndata/hmn_file.h"

namespace {

// A body of `pairs` mirrored points and `singles` single points, with a link between the
// first two points and one two-frame channel.
BodyDefinition SmallBody(int pairs, int singles)
{
    BodyDefinition def;
    def.density = 500.0f;
    for (int i = 0; i < pairs + singles; ++i) {
        BodyPoint p;
        // The mirrored points come first, so indices below `pairs` stand for two boxes each and
        // the rest for one.
        p.flags = i < pairs ? BODY_MIRRORED : 0;
        p.half[0] = 0.1f, p.half[1] = 0.2f, p.half[2] = 0.05f;
        // Positions are 16.16 metres: a pair sits at x = 0.25 (its mirror at -0.25), a single
        // point at 0, each 0.25 m further along y than the one before, at height 1 m.
        p.pos = {i < pairs ? (1 << 16) / 4 : 0, i << 14, 1 << 16};
        p.yaw = 0.3f, p.pitch = 0.2f, p.roll = 0.1f;
        def.points.push_back(p);
    }
    BodyLink l;
    l.type = LINK_HINGE;
    l.flags = BODY_MIRRORED;
    // y is 0.125 m, halfway between point 0 at y = 0 and point 1 at y = 0.25.
    l.anchor = {(1 << 16) / 4, 1 << 13, 1 << 16};
    l.limit1 = 60.0f, l.limit2 = 180.0f;
    l.a = 0, l.b = 1;
    l.angle[1] = 0.5f;
    def.links.push_back(l);
    // A mirrored point counts twice, so 15 pairs and a single make 31. The count has to be known
    // before the frames are filled, as each holds one key per counted point.
    def.pointCount = CountedPoints(def);
    def.channels[0].frames.resize(2);
    for (AnimFrame& f : def.channels[0].frames)
        f.keys.assign(size_t(def.pointCount), IdentityKey());
    def.channels[0].frameCount = 2;
    return def;
}

// A file that can't be opened gives an empty vector.
std::vector<uint8_t> FileBytes(const char* path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        // An int, so that the byte 0xFF stays distinct from EOF.
        int ch;
        while ((ch = std::fgetc(f)) != EOF)
            bytes.push_back(uint8_t(ch));
        std::fclose(f);
    }
    return bytes;
}

bool ReadHumanImage(const std::vector<uint8_t>& image, HumanModel& model, std::string* why)
{
    DataFile f;
    int version = 0;
    // This call fills in the version that HumanModelRead needs, so it has to come first.
    SetMemoryImage(f, image.data(), image.size(), &version);
    return HumanModelRead(model, f, version, why);
}

// Each call overwrites the same file, and the bytes returned are a copy, so images made earlier
// stay valid.
std::vector<uint8_t> HumanImage(const std::vector<HumanPart>& parts,
                                const std::vector<BodyDefinition>& bodies)
{
    EXPECT_TRUE(WriteHmnFile("humans_image.hmn", parts, bodies));
    return FileBytes("humans_image.hmn");
}

TEST(Humans_Read, ThirtyOneCountedPointsAreNeeded)
{
    // 15 pairs and a single point count 31; 15 pairs alone 30. The definition after a
    // rejected one still reads.
    struct Case {
        int pairs, singles;
        int counted;
    };
    // A count of 0 stands for a rejected definition, which keeps its place in the model but loses
    // its points, links and channel frames.
    const Case cases[] = {{15, 1, 31}, {15, 0, 0}, {0, 31, 31}, {0, 30, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pairs << " pairs, " << c.singles << " singles");
        std::vector<BodyDefinition> bodies;
        bodies.push_back(SmallBody(c.pairs, c.singles));
        // The second body, 32 counted points, shows that the reader got past a rejected definition
        // exactly to its end; a wrong offset would garble this one.
        bodies.push_back(SmallBody(16, 0));
        HumanModel model;
        std::string why;
        // A body with too few points does not fail the file: the read still succeeds with both
        // bodies counted.
        ASSERT_TRUE(ReadHumanImage(HumanImage({}, bodies), model, &why)) << why;
        ASSERT_EQ(model.bodyCount, 2);
        const BodyDefinition& d = model.bodies[0];
        EXPECT_EQ(d.pointCount, c.counted);
        EXPECT_EQ(d.points.empty(), c.counted == 0);
        EXPECT_EQ(d.links.size(), c.counted ? 1u : 0u);
        EXPECT_EQ(d.channels[0].frameCount, c.counted ? 2 : 0);
        EXPECT_EQ(model.bodies[1].pointCount, 32);
        EXPECT_EQ(model.bodies[1].channels[0].frames[1].keys.size(), 32u);
    }
}

TEST(Humans_Read, BadCountsAndIndicesAreRefused)
{
    const std::vector<BodyDefinition> good = {SmallBody(16, 0)};
    std::vector<HumanPart> parts(1);
    parts[0].flags = HUMAN_SELECTABLE;
    BodyDefinition shape;
    DefaultDriverBody(shape);
    DefaultDriverModel(shape, parts[0].model);
    HumanModel model;
    std::string why;
    // The unedited data has to read first, so that a refusal below can be put down to the edit. It
    // also leaves the model filled, which the checks for an emptied model depend on.
    ASSERT_TRUE(ReadHumanImage(HumanImage(parts, good), model, &why)) << why;
    EXPECT_EQ(model.partCount, 1);

    struct Case {
        const char* what;
        void (*edit)(std::vector<HumanPart>&, std::vector<BodyDefinition>&);
    };
    // Link indices refer to stored points, not counted ones: with 16 pairs the valid range is 0 to
    // 15, so 16 is refused though the body counts 32. Likewise body 1 is one past the single body
    // in the file.
    const Case cases[] = {
        {"link point index", [](auto&, auto& b) { b[0].links[0].b = 16; }},
        {"negative link point", [](auto&, auto& b) { b[0].links[0].a = -1; }},
        {"part body index", [](auto& p, auto&) { p[0].body = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HumanPart> p(1);
        p[0].flags = parts[0].flags;
        p[0].model = parts[0].model;
        std::vector<BodyDefinition> b = {SmallBody(16, 0)};
        c.edit(p, b);
        EXPECT_FALSE(ReadHumanImage(HumanImage(p, b), model, &why));
        // A refused file must leave nothing behind, neither its own data nor that of the good read
        // before it.
        EXPECT_EQ(model.bodyCount, 0);
        EXPECT_TRUE(model.parts.empty());
    }
    // Every truncation of a good file is refused.
    const std::vector<uint8_t> image = HumanImage(parts, good);
    // The lengths tried are 8, 105, 202 and so on, up to the size of the file.
    for (size_t cut = 8; cut < image.size(); cut += 97) {
        std::vector<uint8_t> part(image.begin(), image.begin() + long(cut));
        EXPECT_FALSE(ReadHumanImage(part, model, &why)) << cut;
    }
}

TEST(Humans_Read, EighteenChannelSlots)
{
    // A definition without points (rejected) whose channels are read past: 18 fit the slots,
    // 19 do not.
    for (int channels : {18, 19}) {
        SCOPED_TRACE(channels);
        DataFile w;
        // The file is put together field by field, so these writes must follow the order in which
        // HumanModelRead takes them.
        ASSERT_TRUE(CreateDataFile(w, nullptr, "channels.hmn", "KDHSYS", 251));
        WriteInt(w, 0);  // parts
        WriteInt(w, 1);  // bodies
        WriteFloat(w, 1000.0f);
        WriteInt(w, 0);  // points
        WriteInt(w, channels);
        for (int i = 0; i < channels; ++i)
            WriteAnimChannel(w, AnimChannel{}, 0);
        WriteInt(w, 0);  // animations
        ASSERT_TRUE(CloseDataFile(w));
        HumanModel model;
        std::string why;
        // Compared with a condition, so 18 channels must succeed and 19 must fail.
        EXPECT_EQ(ReadHumanImage(FileBytes("channels.hmn"), model, &why), channels == 18);
    }
}

TEST(Humans_Skeleton, MirroredBoxSitsAtNegatedXWithNegatedYawAndRoll)
{
    BodyDefinition def = SmallBody(15, 1);
    BodySkeleton sk;
    SkeletonExpand(sk, def);
    // 15 pairs and one single point give 31 boxes, and the one mirrored link gives two joints.
    ASSERT_EQ(sk.set.Count, 31);
    EXPECT_EQ(sk.pointCount, 31);
    EXPECT_EQ(sk.linkCount, 2);
    // `first` is written by SkeletonExpand and is the index of a point's first box. Each pair
    // takes two in a row, so point 1 starts at 2 and point 15, the single one, at 30.
    EXPECT_EQ(def.points[1].first, 2);
    EXPECT_EQ(def.points[15].first, 30);
    const MovableObject& box = sk.set.Objects[0];
    const MovableObject& mirror = sk.set.Objects[1];
    EXPECT_EQ(box.Pos.x, (1 << 16) / 4);
    EXPECT_EQ(mirror.Pos.x, -(1 << 16) / 4);
    EXPECT_EQ(mirror.Pos.y, box.Pos.y);
    Matrix3 expect;
    // Mirroring across x = 0 keeps the pitch and negates yaw and roll, so 0.3, 0.2, 0.1 become
    // -0.3, 0.2, -0.1.
    BodyRotation(expect, -0.3f, 0.2f, -0.1f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(mirror.Orient.m[r][c], expect.m[r][c], 1e-6f) << r << c;
    // The mirror of a rotation across x = 0: S R S with S = diag(-1, 1, 1).
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // The sign flips where exactly one of row and column is 0; at [0][0] the two negations
            // cancel.
            const float s = (r == 0) != (c == 0) ? -1.0f : 1.0f;
            EXPECT_NEAR(mirror.Orient.m[r][c], s * box.Orient.m[r][c], 1e-6f);
        }
    // Mass and inertia of a 0.2 x 0.4 x 0.1 m box at 500 kg/m^3.
    EXPECT_NEAR(box.Mass, 4.0f, 1e-5f);
    // With half sizes 0.1, 0.2 and 0.05 m the volume is 0.008 m^3 and the mass 4 kg. The inertia
    // about an axis is mass / 3 times the sum of the squares of the other two half sizes: 0.04 +
    // 0.0025 about x, 0.01 + 0.04 about z.
    EXPECT_NEAR(box.Inertia.m[0][0], 4.0f / 3.0f * (0.04f + 0.0025f), 1e-5f);
    EXPECT_NEAR(box.InvInertia.m[2][2], 1.0f / (4.0f / 3.0f * 0.05f), 1e-3f);
    EXPECT_NEAR(box.Radius, std::sqrt(0.01f + 0.04f + 0.0025f), 1e-6f);
    EXPECT_NEAR(box.Stiffness, 4000.0f, 1e-3f);
    EXPECT_NEAR(box.Damping, 200.0f, 1e-3f);
    EXPECT_FLOAT_EQ(box.MaxX, 0.1f);
    // The joints: the mirror joint takes both mirror boxes; a hinge's rest turn is about x.
    const BodyJoint& j = sk.joints[0];
    const BodyJoint& jm = sk.joints[1];
    EXPECT_EQ(j.a, &sk.set.Objects[0]);
    EXPECT_EQ(j.b, &sk.set.Objects[2]);
    EXPECT_EQ(jm.a, &sk.set.Objects[1]);
    EXPECT_EQ(jm.b, &sk.set.Objects[3]);
    // An angle limit is kept as the chord 2 sin(angle / 2) on a unit circle: 60 degrees gives 1
    // and 180 degrees gives 2.
    EXPECT_NEAR(j.limit1, 2.0f * std::sin(60.0f * 3.14159265f / 360.0f), 1e-6f);
    EXPECT_NEAR(j.limit2, 2.0f, 1e-6f);
    EXPECT_NEAR(j.rest.m[1][1], std::cos(0.5f), 1e-5f);
    EXPECT_NEAR(j.rest.m[2][1], std::sin(0.5f), 1e-5f);
    // Each anchor, carried back by its box, lands on the anchor point (mirrored for jm).
    for (int k = 0; k < 2; ++k) {
        const BodyJoint& jj = k ? jm : j;
        const float sx = k ? -1.0f : 1.0f;
        const MovableObject* o = jj.a;
        float w[3];
        // anchorA is in the box's own axes, so it is turned by the box's orientation and added to
        // its position to get back to the world point (0.25, 0.125), or -0.25 for the mirror.
        for (int r = 0; r < 3; ++r)
            w[r] = o->Orient.m[r][0] * jj.anchorA[0] + o->Orient.m[r][1] * jj.anchorA[1] +
                   o->Orient.m[r][2] * jj.anchorA[2];
        EXPECT_NEAR(o->Pos.x / 65536.0f + w[0], sx * 0.25f, 1e-5f);
        EXPECT_NEAR(o->Pos.y / 65536.0f + w[1], 0.125f, 1e-5f);
    }
}

// Puts a part table into the global model for the lookups and takes it out again.
struct HumansTableFixture : testing::Test {
    void Fill(const std::vector<std::pair<int, int>>& flagsAndBodies)
    {
        Humans = HumanModel{};
        // The lookups ignore the entries unless the model is marked as loaded, as the end of the
        // test below shows.
        Humans.loaded = 1;
        for (const auto& fb : flagsAndBodies) {
            HumanPartEntry e;
            e.flags = fb.first;
            e.body = fb.second;
            Humans.entries.push_back(e);
        }
        Humans.entryCount = int(Humans.entries.size());
    }
    void TearDown() override { Humans = HumanModel{}; }
};

TEST_F(HumansTableFixture, LookupsByBodyIndex)
{
    Fill({{HUMAN_SELECTABLE, 0},
          {0, 1},
          {HUMAN_SELECTABLE, 1},
          {HUMAN_FIGURE, 3},
          {HUMAN_SELECTABLE, 1}});
    // Entry 1 has body 1 too but isn't selectable, so it is passed over for entry 2. For body 3
    // there is just a figure entry, which doesn't count either.
    EXPECT_EQ(FindHumanPart(1), 2);
    EXPECT_EQ(FindHumanPart(0), 0);
    EXPECT_EQ(FindHumanPart(3), 5);  // none: the entry count
    EXPECT_EQ(FindHumanPartLast(1), 4);
    // 0 means both "nothing matches" and "entry 0 matches", so the result alone can't tell a
    // caller which it was.
    EXPECT_EQ(FindHumanPartLast(3), 0);  // nothing matches
    EXPECT_EQ(FindHumanPartLast(0), 0);  // only entry 0 matches
    EXPECT_EQ(FindHumanPartFlagged(), 3);
    // Entries outside the table, here -1 and 5, give 2. The valid ones tried give the number of
    // their body.
    const int kinds[][2] = {{-1, 2}, {5, 2}, {0, 0}, {3, 3}, {4, 1}};
    for (const auto& k : kinds)
        EXPECT_EQ(HumanPartKind(k[0]), k[1]) << k[0];

    // The entries are still in place, so these answers come from the flag alone. FindHumanPart now
    // gives 0, not the entry count.
    Humans.loaded = 0;
    EXPECT_EQ(FindHumanPart(1), 0);
    EXPECT_EQ(FindHumanPartLast(1), 0);
    EXPECT_EQ(HumanPartKind(0), 2);
}

TEST(Humans_Pose, BonesFromAnimationOrSkeleton)
{
    BodyDefinition def = SmallBody(16, 0);
    BodySkeleton sk;
    SkeletonExpand(sk, def);
    Pose pose;
    PoseInit(pose);
    EXPECT_EQ(pose.transform.m.m[1][1], 65536);
    EXPECT_EQ(pose.entry, nullptr);
    pose.boneCount = 32;
    // Without an animation the bones come from the skeleton: bone 1 is the mirror of point 0, at x
    // = -0.25 m, its float matrix scaled by 65536 and rounded.
    PoseSetBones(pose, nullptr, sk);
    ASSERT_EQ(pose.bones.size(), 32u);
    EXPECT_EQ(pose.bones[1].origin.x, -(1 << 16) / 4);
    EXPECT_EQ(pose.bones[1].m.m[0][1],
              int32_t(std::lround(sk.set.Objects[1].Orient.m[0][1] * 65536.0f)));

    AnimRecord anim;
    anim.a.frames.resize(1);
    // Three keys for 32 bones. The missing ones become identity and are not filled from the
    // skeleton, where box 20 would have x = 0.25 m and not 0.
    anim.a.frames[0].keys.assign(3, IdentityKey());
    anim.a.frames[0].keys[2].origin = {7, 8, 9};
    PoseSetBones(pose, &anim, sk);
    ASSERT_EQ(pose.bones.size(), 32u);
    EXPECT_EQ(pose.bones[2].origin.y, 8);
    EXPECT_EQ(pose.bones[20].origin.x, 0);  // past the keys: identity
    EXPECT_EQ(pose.bones[20].m.m[2][2], 65536);

    FreePose(pose);
    EXPECT_TRUE(pose.bones.empty());
    EXPECT_EQ(pose.boneCount, 0);
}

TEST(Humans_Load, DefaultModelLoadsAndFillsTheFigures)
{
    ASSERT_TRUE(MakeFolder("data"));
    std::string error;
    ASSERT_TRUE(WriteDefaultHumans("data", &error)) << error;
    ASSERT_EQ(HumanModelLoad(), 1);
    EXPECT_EQ(HumanModelLoad(), 0);  // already loaded
    EXPECT_EQ(Humans.bodyCount, 2);
    EXPECT_EQ(Humans.bodies[0].pointCount, 31);
    EXPECT_EQ(Humans.bodies[1].pointCount, 31);
    EXPECT_EQ(Humans.entryCount, 3);  // the driver's row and the figure's two
    EXPECT_EQ(FindHumanPart(0), 0);
    EXPECT_EQ(FindHumanPartFlagged(), 1);
    EXPECT_TRUE(Humans.entries[0].flags & HUMAN_HELMET);
    ASSERT_NE(DriverFigures, nullptr);
    EXPECT_EQ(DriverFigures->HasStandingBody, 1);
    EXPECT_EQ(DriverFigures->StandingVariants.size(), 2u);
    ASSERT_NE(FigureRender.CapturePose, nullptr);
    FigurePose fp;
    // The standing variants start at the first flagged entry, 1, so variant 1 is entry 2.
    fp.Variant = 1;
    // The caller owns the pose behind this pointer and hands it back through
    // FigureRender.FreePose, which is still due after the rebuild has made the pose lapse.
    void* bones = FigureRender.CapturePose(fp);
    ASSERT_NE(bones, nullptr);
    EXPECT_EQ(static_cast<Pose*>(bones)->entry, &Humans.entries[2]);
    EXPECT_EQ(static_cast<Pose*>(bones)->bones.size(), 31u);
    // A rebuild (device reset) makes new entries: a pose of the old ones lapses, not dangles.
    EXPECT_TRUE(PoseCurrent(*static_cast<Pose*>(bones)));
    HumanModelRebuild();
    EXPECT_FALSE(PoseCurrent(*static_cast<Pose*>(bones)));
    FigureRender.FreePose(bones);
    fp.Body = 0;  // crowd bodies: none in this model
    EXPECT_EQ(FigureRender.CapturePose(fp), nullptr);
    EXPECT_EQ(Humans.entryCount, 3);
    HumanModelFree();
    EXPECT_EQ(Humans.loaded, 0);
    EXPECT_EQ(DriverFigures, nullptr);
    EXPECT_EQ(FindHumanPart(0), 0);
}

TEST(Humans_Load, DefaultPosesFitTheBody)
{
    BodyDefinition driver;
    DefaultDriverBody(driver);
    ASSERT_EQ(CountedPoints(driver), BODY_MIN_POINTS);
    AnimChannel steer;
    DefaultSteerChannel(steer, 9, 0.785f);
    ASSERT_EQ(steer.frames.size(), 9u);
    // The middle key is the body's own pose: the skeleton at rest gives the same keys.
    BodySkeleton sk;
    // Besides building the boxes this fills in the `first` index of each point, which the
    // right-hand check at the end reads, so it can't be moved below that.
    SkeletonExpand(sk, driver);
    // SkeletonCapture gets a bare pointer, so the vector must already have room for all 31 boxes.
    std::vector<FxTransform> rest(31);
    SkeletonCapture(sk, rest.data());
    for (int k = 0; k < 31; ++k) {
        SCOPED_TRACE(k);
        const FxTransform& key = steer.frames[4].keys[size_t(k)];
        // The tolerances are in 16.16 units: 2 is about 0.03 mm, enough for rounding and no more.
        EXPECT_NEAR(key.origin.x, rest[size_t(k)].origin.x, 2);
        EXPECT_NEAR(key.origin.z, rest[size_t(k)].origin.z, 2);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(key.m.m[r][c], rest[size_t(k)].m.m[r][c], 4);
    }
    // Full left lock (key 0) lifts the right hand; full right lowers it.
    const int rightHand = driver.points[10].first;
    EXPECT_GT(steer.frames[0].keys[size_t(rightHand)].origin.z,
              steer.frames[8].keys[size_t(rightHand)].origin.z);
}

}  // namespace
