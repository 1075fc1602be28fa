/*
 * Checks how object models are read, written and edited. Most tests build a box, change a few
 * fields, pass it through VobBytes and ReadVobBytes and compare the result, so writer and reader
 * are tested against each other. Reading also tidies the model: it merges and sorts textures,
 * renames light parts and refuses indexes out of range. The editing tests work on models in memory
 * and often apply an operation twice or undo it to prove that nothing is lost. Texture prefix and
 * revolve slot are shared between tests, so a test that takes one gives it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/datafile.h"
#include "model/model_helper.h"
#include "model/objectmodel.h"
#include "zyndata/vob_file.h"

namespace {

// The fields get values that differ from one another, so that two swapped in the file would show.
// Half extents of 1, 2 and 0.5 m do the same for the axes.
ObjectModel BoxWithExtras()
{
    ObjectModel m;
    MakeBoxModel(m, 1.0f, 2.0f, 0.5f);
    m.kind = 3;
    m.side = 2;
    m.heading = 1000;
    m.angleX = 20;
    m.angleY = 30;
    m.angle4 = 40;
    m.position = {65536, -131072, 32768};
    m.lodFar[0] = 100 * 65536 + 123;  // the fraction is dropped on reading
    std::strcpy(m.partNames[0], "main");
    std::strcpy(m.partNames[1], "spoiler");
    ObjectModel sub;
    MakeBoxModel(sub, 0.1f, 0.1f, 0.1f);
    std::strcpy(sub.name, "wheel");
    sub.side = 0;
    sub.kind = 2;  // a side of 0 is derived from the kind: kind 2 moves
    m.subObjects.push_back(sub);
    return m;
}

TEST(ObjectModel_RoundTrip, WriterAndReaderAgreeOnEveryField)
{
    ObjectModel m = BoxWithExtras();
    ObjectModel r;
    std::string error;
    ASSERT_TRUE(ReadVobBytes(r, VobBytes(m), nullptr, &error)) << error;
    EXPECT_STREQ(r.name, "box");
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(r.side, 2);
    EXPECT_EQ(r.heading, 1000);
    EXPECT_EQ(r.angleX, 20);
    EXPECT_EQ(r.angleY, 30);
    EXPECT_EQ(r.angle4, 40);
    EXPECT_EQ(r.position.y, -131072);
    // The 123 below the whole metres is gone: 6553723 was stored and 6553600 comes back.
    EXPECT_EQ(r.lodFar[0], 100 * 65536);
    ASSERT_EQ(r.points.size(), m.points.size());
    for (size_t i = 0; i < m.points.size(); i++) {
        EXPECT_EQ(r.points[i].pos.x, m.points[i].pos.x) << "point " << i;
        EXPECT_EQ(r.points[i].pos.z, m.points[i].pos.z) << "point " << i;
        EXPECT_EQ(r.points[i].flags, m.points[i].flags) << "point " << i;
    }
    ASSERT_EQ(r.triangles.size(), m.triangles.size());
    for (size_t i = 0; i < m.triangles.size(); i++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(r.triangles[i].ref[k], m.triangles[i].ref[k]) << "triangle " << i;
    EXPECT_STREQ(r.parts[0].name, "body");
    EXPECT_STREQ(r.materials[0].name, "sM1paint");
    EXPECT_STREQ(r.surfaces[0].name, "side");
    // The side surface runs from -hy to hy, and hy is 2 m, in units of 65536 per metre.
    EXPECT_EQ(r.surfaces[0].uEnd, 2 * 65536);
    EXPECT_STREQ(r.partNames[1], "spoiler");
    ASSERT_EQ(r.subObjects.size(), 1u);
    EXPECT_STREQ(r.subObjects[0].name, "wheel");
    // The sub-object was written with side 0 and kind 2; the reader turns that into side 3.
    EXPECT_EQ(r.subObjects[0].side, 3);
}

TEST(ObjectModel_Read, ClearPlacementZeroesTheThreeAnglesOnly)
{
    ObjectModel r;
    // The last argument asks for the placement to be cleared. The fourth angle and the position
    // survive it.
    ASSERT_TRUE(ReadVobBytes(r, VobBytes(BoxWithExtras()), nullptr, nullptr, 1));
    EXPECT_EQ(r.heading, 0);
    EXPECT_EQ(r.angleX, 0);
    EXPECT_EQ(r.angleY, 0);
    EXPECT_EQ(r.angle4, 40);
    EXPECT_EQ(r.position.x, 65536);
}

TEST(ObjectModel_Read, GroupBlockIsSkippedOnlyWhenFlagged)
{
    for (bool noGroups : {false, true}) {
        ObjectModel m;
        MakeBoxModel(m, 1, 1, 1);
        // The count is 3 in both rounds, so the flag alone decides whether a group block stands in
        // the file.
        m.groupCount = 3;
        m.flags = noGroups ? (m.flags | MODEL_NO_GROUPS) : (m.flags & ~MODEL_NO_GROUPS);
        std::vector<uint8_t> bytes = VobBytes(m);
        ObjectModel r;
        std::string error;
        ASSERT_TRUE(ReadVobBytes(r, bytes, nullptr, &error)) << error << " noGroups " << noGroups;
        // The textures come after the block, so a reader that skipped too much or too little would
        // not find this one.
        EXPECT_EQ(r.textures.size(), 1u);
        EXPECT_STREQ(r.textures[0].name, "paint");
        ObjectModel plain;
        MakeBoxModel(plain, 1, 1, 1);
        plain.flags |= MODEL_NO_GROUPS;
        // Three groups of 4 bytes make the 12 extra bytes. With the flag set, the count of 3 adds
        // nothing to the size.
        EXPECT_EQ(bytes.size(), VobBytes(plain).size() + (noGroups ? 0 : 12));
    }
}

TEST(ObjectModel_Read, CarOwnTextureTakesThePrefix)
{
    ObjectModel m;
    MakeBoxModel(m, 1, 1, 1);
    VobAddTexture(m, "ABCDEFGHIJKLMNOP", true);  // 16 characters: no terminator stored
    // The prefix is a global that the reader applies to car-own textures, so it is set just for
    // this read and cleared before the checks.
    std::strcpy(ModelTexturePrefix, "VBA");
    ObjectModel r;
    ASSERT_TRUE(ReadVobBytes(r, VobBytes(m), nullptr));
    ModelTexturePrefix[0] = 0;
    // Prefix, underscore and all 16 characters: the reader has to end the name itself, since the
    // file holds no terminator for it. The shared texture keeps its plain name.
    EXPECT_STREQ(r.textures[1].name, "VBA_ABCDEFGHIJKLMNOP");
    EXPECT_STREQ(r.textures[0].name, "paint");
}

TEST(ObjectModel_Read, LightPartsAreRenamedByTheBaseCodeRuleOnce)
{
    ObjectModel m;
    MakeBoxModel(m, 1, 1, 1);
    // The box already has the part "body", so these three become parts 1 to 3.
    VobAddPart(m, "LIGHT", 0, 1, 1, 1);
    VobAddPart(m, "l_rtail", 0, 1, 1, 1);
    VobAddPart(m, "l_tail", 0, 1, 1, 1);
    // A second row (variant) keeps its names.
    m.parts.insert(m.parts.end(), m.parts.begin(), m.parts.end());
    m.partRows = 2;
    m.flags &= ~MODEL_LIGHTS_NAMED;
    // With "ES", LIGHT becomes l_rfog and l_rtail becomes l_tail; "DU" changes l_tail alone, and
    // "ZZ" has no rule. In the flagged case even "ES" renames nothing.
    struct Case {
        const char* code;
        bool flagged;
        const char* want[3];
    } cases[] = {
        {"ES", false, {"l_rfog", "l_tail", "l_tail"}},
        {"DU", false, {"LIGHT", "l_rtail", "l_rfog"}},
        {"ZZ", false, {"LIGHT", "l_rtail", "l_tail"}},
        {"ES", true, {"LIGHT", "l_rtail", "l_tail"}},
    };
    for (const Case& c : cases) {
        ObjectModel src = m;
        if (c.flagged)
            src.flags |= MODEL_LIGHTS_NAMED;
        ObjectModel r;
        ASSERT_TRUE(ReadVobBytes(r, VobBytes(src, 251), c.code));
        for (int k = 0; k < 3; k++) {
            EXPECT_STREQ(r.parts[1 + k].name, c.want[k]) << c.code << " part " << k;
            // The second row starts partColumns entries later, so this is the same part in the
            // other variant.
            EXPECT_STREQ(r.parts[r.partColumns + 1 + k].name, m.parts[1 + k].name)
                << "second row, " << c.code;
        }
        // The flag is set after reading even where no name changed, so a model written again is
        // not renamed a second time.
        EXPECT_TRUE(r.flags & MODEL_LIGHTS_NAMED) << c.code;
    }
}

TEST(ObjectModel_Read, PartNamesFromVersion249)
{
    ObjectModel m = BoxWithExtras();
    ObjectModel r;
    ASSERT_TRUE(ReadVobBytes(r, VobBytes(m, 248), nullptr));
    // Version 248 brings back just the first name; from 249 on the second comes too. The same
    // model object serves both reads because ReadVobBytes initialises it each time.
    EXPECT_STREQ(r.partNames[0], "main");
    EXPECT_STREQ(r.partNames[1], "");
    ASSERT_TRUE(ReadVobBytes(r, VobBytes(m, 249), nullptr));
    EXPECT_STREQ(r.partNames[1], "spoiler");
}

TEST(ObjectModel_SortLists, DuplicatesMergeAndTexturesSortByAlphaMode)
{
    ObjectModel m;
    MakeBoxModel(m, 1, 1, 1);
    // The box's own texture and material go, so that the indexes noted below start at 0. Its
    // surface is pointed at new materials further down.
    m.textures.clear();
    m.materials.clear();
    VobAddTexture(m, "glassATEST", false);   // 0
    VobAddTexture(m, "smokeALPHA", false);   // 1
    VobAddTexture(m, "s_lampALP24", false);  // 2
    VobAddTexture(m, "paint", false);        // 3
    VobAddTexture(m, "PAINT", false);        // 4: merges into 3
    VobAddTexture(m, "Paint", true);         // 5: car-own, kept apart
    VobAddTexture(m, "ATEST", false);        // 6: five characters count as opaque
    // Material i names texture i, which makes it easy to tell afterwards whether the links
    // followed the sort.
    const char* matNames[] = {"m0", "m1", "m2", "m3", "m4", "m5", "m6"};
    for (int i = 0; i < 7; i++)
        VobAddMaterial(m, matNames[i], i, false);
    // Material 4 uses the texture that is merged away, and material 0 one that moves behind the
    // opaque ones, so both kinds of renumbering are covered.
    m.surfaces[0].material = 4;
    m.surfaces[0].twinMaterial = 0;
    ObjectModel r;
    std::string error;
    ASSERT_TRUE(ReadVobBytes(r, VobBytes(m), nullptr, &error)) << error;
    std::vector<std::string> names;
    for (const ModelTexture& t : r.textures)
        names.push_back(t.name);
    // Seven textures become six. Opaque ones come first in their old order, then ATEST, ALPHA and
    // ALP24. Names merge regardless of case, but the car-own texture stays apart and is read with
    // an underscore in front.
    const std::vector<std::string> want = {"paint",      "_Paint",     "ATEST",
                                           "glassATEST", "smokeALPHA", "s_lampALP24"};
    EXPECT_EQ(names, want);
    // Each material still names the texture it named, and materials follow texture order.
    auto texOf = [&](const char* mat) -> std::string {
        for (const ModelMaterial& mm : r.materials)
            if (std::strcmp(mm.name, mat) == 0)
                return r.textures[mm.texture].name;
        return "?";
    };
    // Its texture was "PAINT"; after the merge the spelling of the earlier entry remains.
    EXPECT_EQ(texOf("m4"), "paint");
    EXPECT_EQ(texOf("m0"), "glassATEST");
    EXPECT_EQ(texOf("m5"), "_Paint");
    // Neighbours may have equal keys, as several materials can share one.
    for (size_t i = 1; i < r.materials.size(); i++)
        EXPECT_LE(MaterialSortKey(r.materials[i - 1]), MaterialSortKey(r.materials[i]));
    // The surface is checked by material name because the sort has changed the indexes.
    EXPECT_STREQ(r.materials[r.surfaces[0].material].name, "m4");
    EXPECT_STREQ(r.materials[r.surfaces[0].twinMaterial].name, "m0");
}

TEST(ObjectModel_Read, BadDataIsRefusedAndLeavesAnEmptyModel)
{
    // Each case spoils one field of a box that would otherwise be read. The box has one part,
    // texture, material and surface, so index 1 already lies past the end of each list.
    struct Case {
        const char* what;
        std::function<void(ObjectModel&)> spoil;
    } cases[] = {
        {"point reference", [](ObjectModel& m) { m.triangles[3].ref[1] = 8; }},
        {"part", [](ObjectModel& m) { m.triangles[0].part = 1; }},
        {"layer", [](ObjectModel& m) { m.triangles[0].layer = 32; }},
        {"texture", [](ObjectModel& m) { m.materials[0].texture = 1; }},
        {"orientation", [](ObjectModel& m) { m.materials[0].orientation = 8; }},
        {"surface material", [](ObjectModel& m) { m.surfaces[0].twinMaterial = 1; }},
        {"negative material", [](ObjectModel& m) { m.surfaces[0].material = -1; }},
        {"rotation", [](ObjectModel& m) { m.surfaces[0].rotation = 91; }},
        {"projection", [](ObjectModel& m) { m.surfaces[0].projection = 7; }},
        {"part surface", [](ObjectModel& m) { m.parts[0].surface = 1; }},
        {"five LODs", [](ObjectModel& m) { m.lodCount = 5; }},
        {"bad sub-object",
         [](ObjectModel& m) {
             // The fault sits in the sub-object alone, and still the whole outer model has to be
             // refused.
             ObjectModel sub;
             MakeBoxModel(sub, 1, 1, 1);
             sub.materials[0].orientation = 9;
             m.subObjects.push_back(sub);
         }},
    };
    for (const Case& c : cases) {
        ObjectModel m;
        MakeBoxModel(m, 1, 1, 1);
        // Spoiled before writing: the writer puts the bad value into the file and leaves the
        // refusal to the reader.
        c.spoil(m);
        ObjectModel r;
        std::string error;
        EXPECT_FALSE(ReadVobBytes(r, VobBytes(m), nullptr, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // A refusal must not leave half a model behind, even where the points had been read before
        // the fault was met.
        EXPECT_TRUE(r.points.empty() && r.triangles.empty() && r.subObjects.empty()) << c.what;
    }

    ObjectModel m;
    MakeBoxModel(m, 1, 1, 1);
    const std::vector<uint8_t> good = VobBytes(m);
    ObjectModel r;
    // The uncut bytes have to be accepted first, so that the failures below can be blamed on the
    // cut.
    ASSERT_TRUE(ReadVobBytes(r, good, nullptr));
    // The cuts go from the first few bytes to a file that lacks just its last byte.
    for (size_t cut : {size_t(20), size_t(60), good.size() / 2, good.size() - 1}) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(cut));
        EXPECT_FALSE(ReadVobBytes(r, bytes, nullptr)) << "cut at " << cut << " of " << good.size();
    }
    // Counts far beyond the data: points (offset 8 + 28 for one LOD), sub-objects.
    for (size_t offset : {size_t(36), size_t(40)}) {
        std::vector<uint8_t> bytes = good;
        // The two bytes read as 0x3FFF, or 16383, in little-endian order, far more entries than
        // the small file can hold. The reader has to refuse such a count rather than run past the
        // data.
        bytes[offset] = 0xFF;
        bytes[offset + 1] = 0x3F;
        std::string error;
        EXPECT_FALSE(ReadVobBytes(r, bytes, nullptr, &error)) << "count at " << offset;
    }
}

TEST(ObjectModel_Read, DeepNestingIsRefused)
{
    ObjectModel m;
    MakeBoxModel(m, 1, 1, 1);
    // Each round wraps the model so far in another box, giving MODEL_MAX_DEPTH + 1 levels of
    // sub-objects under the outermost one.
    for (int depth = 0; depth < MODEL_MAX_DEPTH + 1; depth++) {
        ObjectModel outer;
        MakeBoxModel(outer, 1, 1, 1);
        outer.subObjects.push_back(m);
        m = outer;
    }
    ObjectModel r;
    EXPECT_FALSE(ReadVobBytes(r, VobBytes(m), nullptr));
    // Taking off the outermost box leaves exactly MODEL_MAX_DEPTH levels, the deepest nesting that
    // is still read.
    ObjectModel shallow = m.subObjects[0];
    EXPECT_TRUE(ReadVobBytes(r, VobBytes(shallow), nullptr));
}

TEST(ObjectModel_Load, FileErrorsAndSuccess)
{
    TempDir dir;
    ObjectModel m;
    MakeBoxModel(m, 1, 1, 1);
    m.flags |= MODEL_TWIN;
    ASSERT_TRUE(WriteVobFile((dir / "ok.vob").c_str(), m));
    // Version 252 is later than the loader accepts; the contents are the same as in the good file.
    ASSERT_TRUE(WriteVobFile((dir / "new.vob").c_str(), m, 252));
    ObjectModel r;
    ObjectModelInit(&r);
    // The 1 asks for the placement to be cleared, which takes MODEL_TWIN with it.
    EXPECT_EQ(ObjectModelLoad(&r, (dir / "ok.vob").c_str(), 1, "AR"), 1);
    EXPECT_EQ(r.points.size(), 4u);
    EXPECT_FALSE(r.flags & MODEL_TWIN);  // cleared with the placement
    ObjectModelInit(&r);
    // A refusal comes back as the message and the path, for the caller to show.
    const std::string later = dir / "new.vob";
    const std::string none = dir / "none.vob";
    std::string error;
    EXPECT_EQ(ObjectModelLoad(&r, later.c_str(), 1, "AR", &error), 0);
    EXPECT_EQ(error, "File was created by a later version : " + later);
    EXPECT_EQ(ObjectModelLoad(&r, none.c_str(), 1, "AR", &error), 0);
    EXPECT_EQ(error, "Could not open file : " + none);

    // A model that fails the record's checks.
    ObjectModel bad;
    MakeBoxModel(bad, 1, 1, 1);
    // The box has four points, so reference 999 leads nowhere. The file opens and its version is
    // right, so the failure comes from the record's own checks and is reported in the loader's
    // short form.
    bad.triangles[0].ref[0] = 999;
    const std::string badPath = dir / "bad.vob";
    ASSERT_TRUE(WriteVobFile(badPath.c_str(), bad));
    EXPECT_EQ(ObjectModelLoad(&r, badPath.c_str(), 1, "AR", &error), 0);
    EXPECT_EQ(error, "Bad object model : " + badPath);
}

TEST(ObjectModel_Read, Kind1LosesItsBrakeDiscTriangles)
{
    ObjectModel m;
    MakeBoxModel(m, 1, 1, 1);
    m.kind = 1;
    int tex = VobAddTexture(m, "disc", false);
    int mat = VobAddMaterial(m, "Disc", tex, false);
    int surf = VobAddSurface(m, "disc", 3, -1, 1, -1, 1, mat, mat);
    int part = VobAddPart(m, "disc", surf, 1, 1, 1);
    // Three triangles on the disc part bring the stored total to 13; the reader has to drop these
    // and keep the box's 10.
    for (int i = 0; i < 3; i++)
        VobAddTriangle(m, 0, 1, 2, part, 0);
    ObjectModel r;
    ASSERT_TRUE(ReadVobBytes(r, VobBytes(m), nullptr));
    EXPECT_EQ(r.triangles.size(), 10u);  // the box's own stored triangles
    for (const ModelTriangle& t : r.triangles)
        EXPECT_NE(t.part, part);
    for (const ModelMaterial& mm : r.materials) {
        EXPECT_TRUE(mm.flags & 1) << mm.name;  // every material of a wheel is matt
        // The disc material stays in the list although its triangles are gone, and its scale comes
        // back as 64.
        if (std::strcmp(mm.name, "Disc") == 0) {
            EXPECT_EQ(mm.uScale, 64);
        }
    }
}

TEST(ObjectModel_Edit, MirrorAndDriverSideSwitchTwiceRestore)
{
    ObjectModel m = BoxWithExtras();
    // Projection, rotation, the driver-side flag and sub-objects of sides 2 and 3 are set so that
    // both operations have something to change; a plain box would hide a step that is not undone.
    m.surfaces[0].projection = 2;
    m.surfaces[0].rotation = 15;
    m.triangles[4].flags |= TRI_DRIVER_SIDE;
    m.subObjects[0].side = 2;
    ObjectModel sub3 = m.subObjects[0];
    sub3.side = 3;
    sub3.position = {5 * 65536, 0, 0};
    m.subObjects.push_back(sub3);
    // Comparing the written bytes covers all stored fields at once.
    const std::vector<uint8_t> before = VobBytes(m);

    ObjectModel a = m;
    ObjectModelMirror(&a);
    EXPECT_EQ(a.points[0].pos.x, -m.points[0].pos.x);
    // Mirroring turns a triangle inside out, so two of its references change places to keep it
    // facing outward.
    EXPECT_EQ(a.triangles[0].ref[1], m.triangles[0].ref[2]);
    EXPECT_EQ(a.surfaces[0].rotation, -15);
    // The heading is a 16-bit angle, so its negative wraps: 1000 becomes 64536.
    EXPECT_EQ(a.heading, uint16_t(65536 - 1000));
    ObjectModelMirror(&a);
    EXPECT_EQ(VobBytes(a), before);

    ObjectModel b = m;
    ObjectModelFinish(&b);
    // The driver-side triangle moves to the other side by flipping the twin bit of its references;
    // the points themselves stay.
    EXPECT_EQ(b.triangles[4].ref[0], m.triangles[4].ref[0] ^ REF_TWIN);
    // A sub-object of side 3 is moved across, from 5 m to -5 m, while the one of side 2 has its
    // own points mirrored.
    EXPECT_EQ(b.subObjects[1].position.x, -5 * 65536);
    EXPECT_EQ(b.subObjects[0].points[0].pos.x, -m.subObjects[0].points[0].pos.x);
    ObjectModelFinish(&b);
    EXPECT_EQ(VobBytes(b), before);
}

// A file may hold the most negative coordinate, which has no mirror in 32 bits: mirroring
// must not overflow (found by fuzzing the car files).
TEST(ObjectModel_Edit, MirrorOfTheMostNegativeCoordinate)
{
    ObjectModel m = BoxWithExtras();
    m.position.x = INT32_MIN;
    m.points[0].pos.x = INT32_MIN;
    ObjectModelMirror(&m);
    // The true mirror would be 2147483648, one more than 32 bits can hold, so the result stops at
    // 2147483647.
    EXPECT_EQ(m.position.x, INT32_MAX);
    EXPECT_EQ(m.points[0].pos.x, INT32_MAX);
}

TEST(ObjectModel_Edit, ReadableSurfacesKeepTheirTextureTheRightWayRound)
{
    ObjectModel m;
    MakeBoxModel(m, 1, 1, 1);
    // A second material, so that the swap of index 0 and 1 below refers to entries that exist.
    VobAddMaterial(m, "other", 0, false);
    ModelSurface s = m.surfaces[0];
    s.uStart = -65536;
    s.uEnd = 3 * 65536;
    std::strcpy(s.name, "U_logo");
    s.projection = 2;
    MirrorSurface(s, m);
    // The range is negated and its ends change places, so that start stays below end: -1 to 3
    // becomes -3 to 1.
    EXPECT_EQ(s.uStart, -3 * 65536);
    EXPECT_EQ(s.uEnd, 65536);
    s.projection = 3;
    s.material = 0;
    s.twinMaterial = 1;
    MirrorSurface(s, m);
    // With projection 3 the two sides trade their materials instead.
    EXPECT_EQ(s.material, 1);
    EXPECT_EQ(s.twinMaterial, 0);
    // The most negative texture start has no negation: it mirrors to the largest value.
    s.projection = 2;
    s.uStart = INT32_MIN;
    s.uEnd = 0;
    MirrorSurface(s, m);
    EXPECT_EQ(s.uStart, 0);
    EXPECT_EQ(s.uEnd, INT32_MAX);
}

TEST(ObjectModel_Edit, RevolveFiveSegments)
{
    ObjectModel m;
    ObjectModelInit(&m);
    VobAddPart(m, "rim", 0, 1, 1, 1);
    // This point has y and z of 0, so turning about x leaves it where it is, and all segments can
    // share it.
    const uint16_t hub = uint16_t(VobAddPoint(m, 0.1f, 0.0f, 0.0f, false));  // on the axis
    const uint16_t a = uint16_t(VobAddPoint(m, 0.1f, 0.0f, 0.3f, false));
    const uint16_t b = uint16_t(VobAddPoint(m, 0.1f, 0.2f, 0.25f, false));
    // The segment's triangle reaches the next segment's first rim point through bit 15.
    VobAddTriangle(m, hub, b, uint16_t(a | REF_TWIN), 0, 0);
    VobAddTriangle(m, hub, a, b, 0, 0);
    // Three points and two triangles per segment become 15 and 10. Copy k of point i stands at 3 *
    // k + i, and copy k of triangle t at 2 * k + t.
    ASSERT_TRUE(ObjectModelRevolve(&m, 5));
    ObjectModel other;
    MakeBoxModel(other, 1, 1, 1);
    EXPECT_FALSE(ObjectModelRevolve(&other, 2));  // the one slot is taken
    ASSERT_EQ(m.points.size(), 15u);
    ASSERT_EQ(m.triangles.size(), 10u);
    // References to the axis point gain REF_AXIS and go on naming copy 0, even in the last
    // segment.
    EXPECT_EQ(m.triangles[0].ref[0], hub | REF_AXIS);
    EXPECT_EQ(m.triangles[0].ref[2], a + 3);  // copy 1's point a
    EXPECT_EQ(m.triangles[8].ref[2], a);      // the last copy wraps to copy 0
    // Triangle 8 is the first of copy 4, so its point b lies 4 * 3 = 12 further on.
    EXPECT_EQ(m.triangles[8].ref[1], b + 12);
    EXPECT_EQ(m.triangles[8].ref[0], hub | REF_AXIS);
    // Copy 1 is turned by the 16-bit angle 13106 about x.
    FxMatrix rot;
    // A fifth of 65536 is 13107.2, so the step used is slightly less than an exact fifth of a
    // turn; the expected point has to be made with the same 13106.
    FxRotationX(rot, 13106);
    FxVector want;
    FxMatrixApply(rot, m.points[a].pos, want);
    EXPECT_EQ(m.points[3 + a].pos.y, want.y);
    EXPECT_EQ(m.points[3 + a].pos.z, want.z);
    // Undoing cuts the model back to one segment, restores the twin bit that stood for the next
    // segment and frees the slot, which is why the other model can be revolved now.
    ObjectModelUnrevolve(&m, 5);
    EXPECT_EQ(m.points.size(), 3u);
    EXPECT_EQ(m.triangles[0].ref[2], a | REF_TWIN);
    EXPECT_TRUE(ObjectModelRevolve(&other, 2));
    // Frees the slot again for whoever revolves a model next.
    ObjectModelUnrevolve(&other, 2);
}

TEST(ObjectModel_Edit, ClockTextureChoosesTheDialEverywhere)
{
    ObjectModel m;
    MakeBoxModel(m, 1, 1, 1);
    // The match ignores case and wants the clock name at the start, so this texture qualifies and
    // "xs_clock" does not.
    VobAddTexture(m, "S_CLOCK_WHITE", false);
    VobAddTexture(m, "xs_clock", false);
    // Copied before it is added, so the sub-object has the same three textures and shows whether
    // the change reaches below the top level.
    ObjectModel sub = m;
    m.subObjects.push_back(sub);
    // Dial 7 leaves the name as it was, while 4 replaces it.
    ClockTexture(&m, 7);
    EXPECT_STREQ(m.textures[1].name, "S_CLOCK_WHITE");
    ClockTexture(&m, 4);
    EXPECT_STREQ(m.textures[1].name, "s_clock_f1");
    EXPECT_STREQ(m.textures[2].name, "xs_clock");
    EXPECT_STREQ(m.subObjects[0].textures[1].name, "s_clock_f1");
}

}  // namespace
