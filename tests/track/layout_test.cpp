// Layout objects and layout files: the record and its packing, the limits on adding, the
// control list, the route check, the file (exact bytes, save and reload, the old scale),
// the host's blocks and the plain-name rule of layout paths.
#include "track/layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/messages.h"
#include "track/conedef.h"
#include "track/modelobject.h"
#include "track/worldmesh.h"
#include "track/worldscope.h"

namespace {

std::vector<std::vector<uint8_t>> Queued;

// Copies the bytes, so a packet can be inspected after the sender's buffer is gone.
void Capture(const uint8_t* bytes, int length)
{
    Queued.emplace_back(bytes, bytes + length);
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an error. Comparing two missing
    // files would therefore succeed, which is why the tests assert the save first.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string LastMessage()
{
    const int n = MessageLineCount();
    return n > 0 ? MessageLineText(n - 1) : "";
}

LayoutObject Rec(int x, int y, int flags, int index, int heading = 128, int z = 0)
{
    // X and Y are sixteenths of a metre and z is quarters. Heading 128 is angle 0, and for control
    // entries the same byte carries the route number. The casts wrap silently, so callers must
    // stay within the field widths.
    LayoutObject o;
    o.X = int16_t(x);
    o.Y = int16_t(y);
    o.Zbyte = int8_t(z);
    o.Flags = uint8_t(flags);
    o.Index = uint8_t(index);
    o.Heading = uint8_t(heading);
    return o;
}

// A start (width 0) or a gate of kind 0 finish, 1-3 checkpoints, width 8 m.
LayoutObject Gate(int kind, int x = 0)
{
    // Bit 7 marks a special object, the width sits from bit 2 up and the kind in the lowest two
    // bits: a finish is 0x80 | 0x20 | 0 = 0xA0. The same flag with index 255 makes a marker in the
    // control list instead.
    return Rec(x, 0, 0x80 | (8 << 2) | kind, 0);
}

LayoutObject Start()
{
    return Rec(0, -160, 0x80, 0);
}

// A world with one layout-allowed cone definition (0) and one that is not (1), with layout
// objects standing where their records say (no ground probe).
class LayoutTest : public ::testing::Test {
protected:
    WorldScope scope;
    WorldDefs defs{{RoundDef(8, OBJ_NO_PHYSICS), RoundDef(8, OBJ_NO_PHYSICS)}};

    void SetUp() override
    {
        // Definition 1 keeps its default here, which is what makes it the refused one.
        defs.defs[0].ObjByte1 = 1;
        std::strcpy(scope.world->VenueCode, "TB");
        // Hooks, control list, route, layout name and messages are all global, so each test starts
        // by resetting them. The hook table is cleared before the two hooks are set, or they would
        // be lost.
        LayoutHooks = LayoutHookTable{};
        LayoutHooks.CollisionOff = [] { return 1; };
        LayoutHooks.Queue = Capture;
        Queued.clear();
        ControlCount = 0;
        StopFinish = 0;
        RouteReset();
        ClearLayoutName();
        ClearMessages();
        std::filesystem::create_directories("data/layout");
    }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the added objects are taken out while
        // the world and its definitions still exist. Ending a send here keeps a half-sent layout
        // from reaching the next test.
        StopLayoutSend();
        RemoveAddedObjects(*scope.world);
        ControlCount = 0;
        RouteReset();
        LayoutHooks = LayoutHookTable{};
    }

    // Gives 1 when the record was taken and 0 when it was refused.
    int Add(const LayoutObject& o) { return AddObject(o, 0, 0, nullptr, nullptr, 0); }
};

TEST(LayoutRecord, BytesRoundTripLittleEndianWithSignedFields)
{
    // Y is stored low byte first: 0x10, 0x80 is 0x8010, which as a signed 16-bit value is 32784 -
    // 65536 = -32752. The index byte 0xFF stays 255 because that field is unsigned.
    const uint8_t bytes[8] = {0xFF, 0xFF, 0x10, 0x80, 0xFF, 0x85, 0xFF, 0x40};
    LayoutObject o;
    LayoutObjectFromBytes(bytes, o);
    EXPECT_EQ(o.X, -1);
    EXPECT_EQ(o.Y, -32752);
    EXPECT_EQ(o.Zbyte, -1);
    EXPECT_EQ(o.Flags, 0x85);
    EXPECT_EQ(o.Index, 255);
    EXPECT_EQ(o.Heading, 0x40);
    // The 0xAA bytes on both sides show whether packing writes outside its eight bytes.
    uint8_t back[10] = {0xAA, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA};
    LayoutObjectToBytes(o, back + 1);
    EXPECT_EQ(std::memcmp(back + 1, bytes, 8), 0);
    EXPECT_EQ(back[0], 0xAA);
    EXPECT_EQ(back[9], 0xAA);
}

TEST_F(LayoutTest, UnpackPlacesInSixteenthsAndQuarters)
{
    FxVector pos;
    float height, heading, pitch, roll;
    // In 16.16, 16 sixteenths are 65536 and one quarter down is -16384. Heading byte 128 gives 0
    // and byte 0 gives -pi, so one unit is 1/256 of a full turn.
    EXPECT_EQ(UnpackObject(Rec(16, -32, 0, 0, 128, -1), pos, height, heading, pitch, roll), 1);
    EXPECT_EQ(pos.x, 65536);
    EXPECT_EQ(pos.y, -2 * 65536);
    EXPECT_EQ(pos.z, -16384);
    EXPECT_FLOAT_EQ(height, -0.25f);
    EXPECT_NEAR(heading, 0.0f, 1e-6f);
    UnpackObjectPos(Rec(0, 0, 0, 0, 0, -1), pos, heading);
    EXPECT_EQ(pos.z, -16384 + 8192);  // raised by 1/8 m
    EXPECT_NEAR(heading, -3.14159265f, 1e-5f);
}

TEST_F(LayoutTest, PackRefusesAPlaceThatWouldWrap)
{
    ModelObject obj;
    obj.DefIndex = 0;
    obj.Height = 31.75f;  // Zbyte 127
    LayoutObject out = Rec(1, 2, 3, 4);
    EXPECT_TRUE(PackObject(obj, out));
    EXPECT_EQ(out.Zbyte, 127);
    const LayoutObject kept = Rec(1, 2, 3, 4);
    // Each case lies just past a field's range. 32 m is 128 quarters and would wrap to -128,
    // -32.25 m is -129 and would wrap to 127, and 2048 m is 32768 sixteenths and would wrap to
    // -32768.
    struct Case {
        const char* what;
        float height;
        int32_t x;
    } cases[] = {
        {"32 m up", 32.0f, 0}, {"32.25 m down", -32.25f, 0}, {"x past 2048 m", 0.0f, 2048 * 65536}};
    for (const Case& c : cases) {
        obj.Height = c.height;
        obj.X = c.x;
        out = kept;
        EXPECT_FALSE(PackObject(obj, out)) << c.what;
        // A refusal must leave the caller's record untouched, since a half-written one would
        // describe another place.
        EXPECT_TRUE(out == kept) << c.what;
    }
}

TEST_F(LayoutTest, AddingStopsAtTheLimits)
{
    for (int i = 0; i < LAYOUT_MAX_ADDED; ++i)
        ASSERT_EQ(Add(Rec(i, 0, 0, 0)), 1) << i;
    EXPECT_EQ(Add(Rec(600, 0, 0, 0)), 0) << "the 513th object";
    EXPECT_EQ(scope.world->AddedObjectCount, LAYOUT_MAX_ADDED);

    // Control entries have a limit of their own, so they still go in when the world's added
    // objects are full. They stand 100 sixteenths, or 6.25 m, apart to stay clear of the crowding
    // rule, so that the limit alone is tested.
    for (int i = 0; i < LAYOUT_MAX_CONTROL; ++i)
        ASSERT_EQ(Add(Rec(i * 100, 50, 0, 255, i)), 1) << i;
    EXPECT_EQ(Add(Rec(-5000, 50, 0, 255, 200)), 0) << "the 97th control entry";
    EXPECT_EQ(ControlCount, LAYOUT_MAX_CONTROL);
}

TEST_F(LayoutTest, RefusedRecords)
{
    // Index 7 with bit 7 set is neither index 0, used for starts and gates, nor 255, used for
    // control entries, and there is no definition 7 either.
    struct Case {
        const char* what;
        LayoutObject record;
    } cases[] = {
        {"a definition not allowed in layouts", Rec(0, 0, 0, 1)},
        {"a definition the world does not have", Rec(0, 0, 0, 2)},
        {"an index between the definitions and 255", Rec(0, 0, 0x80, 7)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Add(c.record), 0) << c.what;
    EXPECT_EQ(scope.world->AddedObjectCount, 0);

    EXPECT_EQ(Add(Gate(0)), 1);
    // It stands more than 31 m from the first, so it is refused as a duplicate and not for being
    // too close.
    EXPECT_EQ(Add(Gate(0, 500)), 0) << "a second finish line";
    EXPECT_EQ(Add(Start()), 1);
    EXPECT_EQ(Add(Rec(900, 0, 0x80, 0)), 0) << "a second start";
    // Starts and gates are world objects and count as added, unlike control entries.
    EXPECT_EQ(scope.world->AddedObjectCount, 2);
}

TEST_F(LayoutTest, CrowdedControlEntriesAreRefused)
{
    // Markers of width 2 m and 1 m: 3 m apart (48 sixteenths) is the nearest allowed.
    EXPECT_EQ(Add(Rec(0, 0, 0x80 | (2 << 2) | 1, 255)), 1);
    // 47 sixteenths is 2.9375 m, less than the two widths together; at exactly their sum the entry
    // is accepted.
    EXPECT_EQ(Add(Rec(47, 0, 0x80 | (1 << 2) | 2, 255)), 0);
    EXPECT_EQ(Add(Rec(48, 0, 0x80 | (1 << 2) | 2, 255)), 1);
    EXPECT_EQ(ControlCount, 2);
}

TEST_F(LayoutTest, RoutePointsRenumberOnInsertAndRemove)
{
    for (int seq : {0, 1, 2})
        ASSERT_EQ(Add(Rec(seq * 100, 0, 0, 255, seq)), 1);
    ASSERT_EQ(Add(Rec(1000, 0, 0, 255, 1)), 1);  // inserted as number 1
    std::vector<int> numbers;
    for (int i = 0; i < ControlCount; ++i)
        numbers.push_back(ControlList[i].Record.Heading);
    // The list keeps the order of adding and only the numbers move. The old 1 and 2 become 2 and
    // 3, and the new entry stands last with number 1.
    EXPECT_EQ(numbers, (std::vector<int>{0, 2, 3, 1}));
    EXPECT_EQ(ControlObjectCount(), 4);

    EXPECT_EQ(RemoveObject(Rec(1000, 0, 0, 255, 1)), 1);
    numbers.clear();
    for (int i = 0; i < ControlCount; ++i)
        numbers.push_back(ControlList[i].Record.Heading);
    // Removal closes the gap again: numbers above the removed 1 go down by one.
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
}

TEST_F(LayoutTest, RouteCheckMessagesAndGates)
{
    // A usable route has a finish and checkpoints numbered from 1 without a gap. Its gate count
    // includes the finish, so one checkpoint gives 2 gates, while a broken route gives 0 and a
    // message saying why.
    struct Case {
        const char* what;
        std::vector<LayoutObject> objects;
        int gateCount;
        const char* message;
    } cases[] = {
        {"finish, checkpoints 1 and 3",
         {Start(), Gate(0), Gate(1, 200), Gate(3, 400)},
         0,
         "Checkpoint 2 not found"},
        {"checkpoints without a finish",
         {Gate(1), Gate(2, 200)},
         0,
         "No finish line - laps will not be timed"},
        {"finish alone", {Gate(0)}, 0, "Finish line but no checkpoints"},
        {"finish and one checkpoint",
         {Start(), Gate(0), Gate(1, 300)},
         2,
         "Autocross : 1 checkpoint"},
        {"finish and three checkpoints",
         {Gate(0), Gate(1, 200), Gate(2, 400), Gate(3, 600)},
         4,
         "Autocross : 3 checkpoints"},
    };
    for (const Case& c : cases) {
        // The previous case's finish has to go first, or this case's finish would be refused as a
        // second one.
        RemoveAddedObjects(*scope.world);
        ClearMessages();
        for (const LayoutObject& o : c.objects)
            ASSERT_EQ(Add(o), 1) << c.what;
        RouteCheck(1);
        EXPECT_EQ(GateCount, c.gateCount) << c.what;
        EXPECT_EQ(LastMessage(), c.message) << c.what;
    }
    // The last case's gates: a finish 8 m wide at the origin facing heading 0.
    EXPECT_EQ(RouteGates[0].HalfWidth, 8 << 16);
    EXPECT_EQ(RouteGates[0].Rot[1], 65536);
    EXPECT_EQ(AutocrossActive, 0);

    RemoveAddedObjects(*scope.world);
    // A start with no gates is enough to make the autocross active; the last case above had gates
    // but no start. One sixteenth is 4096 in 16.16, so the start position is 10 m behind the
    // origin.
    ASSERT_EQ(Add(Start()), 1);
    RouteCheck(0);
    EXPECT_EQ(AutocrossActive, 1);
    EXPECT_EQ(RouteStartPos.y, -160 * 4096);
}

TEST_F(LayoutTest, RemovedObjectsLeaveNoPointerInPitObjects)
{
    ASSERT_EQ(Add(Rec(10, 10, 0, 0)), 1);
    ASSERT_EQ(Add(Rec(20, 10, 0, 0)), 1);
    World& w = *scope.world;
    // Added objects stand at the end of the entity list, so the first of the two is second from
    // last.
    auto* first = static_cast<ModelObject*>(w.Entities[w.EntityCount - 2]);
    w.PitObjects[0] = first;
    w.PitObjectCount = 1;
    w.StartPositions[3] = first;
    w.StartPositionCount = 1;
    EXPECT_EQ(RemoveObject(Rec(10, 10, 0, 0)), 1);
    // The pit list is shortened, while the start position only has its slot emptied so that the
    // other slots keep their numbers. A pointer left in either would refer to an object no longer
    // in the world.
    EXPECT_EQ(w.PitObjectCount, 0);
    EXPECT_EQ(w.PitObjects[0], nullptr);
    EXPECT_EQ(w.StartPositions[3], nullptr);
    EXPECT_EQ(w.AddedObjectCount, 1);
    // Objects are found by their record, so removing the same one twice finds nothing the second
    // time.
    EXPECT_EQ(RemoveObject(Rec(10, 10, 0, 0)), 0);
}

TEST_F(LayoutTest, EmptyLayoutFileIsItsFrameAndFourBytes)
{
    ASSERT_TRUE(SaveEmptyLayout("data/layout/empty.lyt"));
    // After the eight-byte frame come the record count as a 16-bit word, the laps byte and a byte
    // that is 1 for the current scale.
    const std::vector<uint8_t> expected = {'Z', 'Y', 'N', 'L', 'Y', 'T', 0x00, 0xFB, 0, 0, 1, 1};
    EXPECT_EQ(FileBytes("data/layout/empty.lyt"), expected);
}

TEST_F(LayoutTest, SaveAndReloadAreByteIdentical)
{
    LayoutHooks.RaceLaps = [] { return 3; };
    // The kinds are added mixed on purpose, so the file has to sort them. Four go into the world
    // and two, with index 255, into the control list.
    ASSERT_EQ(Add(Gate(0, -50)), 1);
    ASSERT_EQ(Add(Rec(100, -200, 0, 0, 17, -3)), 1);
    ASSERT_EQ(Add(Start()), 1);
    ASSERT_EQ(Add(Rec(-300, 40, 0, 0, 250, 5)), 1);
    ASSERT_EQ(Add(Rec(0, 500, 0x80 | (2 << 2) | 3, 255, 9)), 1);
    ASSERT_EQ(Add(Rec(0, 900, 0, 255, 0)), 1);
    std::string error;
    ASSERT_TRUE(SaveLayout("TB1_course", nullptr, &error)) << error;
    EXPECT_STREQ(LayoutName, "TB1_course");
    const std::vector<uint8_t> first = FileBytes("data/layout/TB1_course.lyt");
    // Twelve bytes of frame and header, then eight for each of the six records. Byte 8 is the low
    // byte of the count and byte 10 the laps from the hook.
    ASSERT_EQ(first.size(), 12u + 6 * 8);
    EXPECT_EQ(first[8], 6);
    EXPECT_EQ(first[10], 3);
    EXPECT_EQ(first[11], 1);
    // Plain objects by definition first, then the start and gate objects in world order.
    EXPECT_EQ(first[12 + 6], 0);
    EXPECT_EQ(first[12 + 5], 0);
    // The third record is the finish, behind both plain objects, although it was added first.
    EXPECT_EQ(first[12 + 2 * 8 + 5], 0x80 | (8 << 2));

    ClearLayout();
    EXPECT_EQ(scope.world->AddedObjectCount, 0);
    ASSERT_TRUE(LoadLayout("TB1_course", &error)) << error;
    EXPECT_EQ(scope.world->AddedObjectCount, 4);
    EXPECT_EQ(ControlCount, 2);
    ASSERT_TRUE(SaveLayout("TB1_again", nullptr, &error)) << error;
    // Loading puts the objects into the world in file order, which differs from the order they
    // were first added in. Equal bytes show that saving again does not depend on that history.
    EXPECT_EQ(FileBytes("data/layout/TB1_again.lyt"), first);
}

TEST_F(LayoutTest, OldScaleOnlyAtVenueTA)
{
    // One object at x = 1000/16 m, Zbyte 100, in a file with and without the current scale.
    auto write = [](const char* path, int flags) {
        DataFile f;
        ASSERT_TRUE(CreateDataFile(f, nullptr, path, "ZYNLYT", LAYOUT_VERSION));
        WriteWord(f, 1);
        WriteByte(f, 2);
        WriteByte(f, flags);
        uint8_t b[8];
        LayoutObjectToBytes(Rec(1000, -1000, 0, 0, 0, 100), b);
        WriteBlock(f, b, 8);
        ASSERT_TRUE(CloseDataFile(f));
    };
    write("data/layout/old.lyt", 0);
    write("data/layout/new.lyt", 1);
    // The scale changes only when both hold: the venue is TA and the file's flag byte is 0. Then
    // 1000 becomes 927, and the height byte 100 becomes about 92.7, rounded to 93.
    struct Case {
        const char* venue;
        const char* name;
        int x, y, z;
    } cases[] = {
        {"TA", "old", 927, -927, 93},
        {"TA", "new", 1000, -1000, 100},
        {"TB", "old", 1000, -1000, 100},
    };
    for (const Case& c : cases) {
        std::strcpy(scope.world->VenueCode, c.venue);
        std::string error;
        ASSERT_TRUE(LoadLayout(c.name, &error)) << error;
        // There is no clearing between the cases, so a count of 1 also shows that a load replaces
        // the layout already there.
        ASSERT_EQ(scope.world->AddedObjectCount, 1);
        LayoutObject o;
        // Packing the object again turns its world position back into record units for the
        // comparison.
        ASSERT_TRUE(PackObject(
            *static_cast<ModelObject*>(scope.world->Entities[scope.world->EntityCount - 1]), o));
        EXPECT_EQ(o.X, c.x) << c.venue << " " << c.name;
        EXPECT_EQ(o.Y, c.y) << c.venue << " " << c.name;
        EXPECT_EQ(o.Zbyte, c.z) << c.venue << " " << c.name;
    }
}

TEST_F(LayoutTest, TruncatedFileIsRefused)
{
    DataFile f;
    ASSERT_TRUE(CreateDataFile(f, nullptr, "data/layout/short.lyt", "ZYNLYT", LAYOUT_VERSION));
    // The count promises three records, 24 bytes, but only eight follow. The refusal comes before
    // any object is added, and opening the same file for sending must leave nothing to send.
    WriteWord(f, 3);
    WriteByte(f, 1);
    WriteByte(f, 1);
    WriteBlock(f, "12345678", 8);
    ASSERT_TRUE(CloseDataFile(f));
    std::string error;
    EXPECT_FALSE(LoadLayout("short", &error));
    EXPECT_NE(error.find("shorter than its record count"), std::string::npos) << error;
    EXPECT_EQ(scope.world->AddedObjectCount, 0);
    EXPECT_FALSE(OpenLayoutForSend("short"));
    EXPECT_EQ(LayoutRecordsToSend(), 0);
}

TEST_F(LayoutTest, LayoutNamesArePlain)
{
    // Two dots in a row are refused even inside a name, as are both slashes, the colon and control
    // characters including 0x7F. The longest accepted name has 31 characters; 32 is one too many.
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {
        {"TB1_course", true},
        {"a b.c", true},
        {"", false},
        {"../escape", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {"tab\there", false},
        {"x..y", false},
        {"c:x", false},
        {"del\x7f", false},
        {"0123456789012345678901234567890", true},
        {"01234567890123456789012345678901", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LayoutNameIsPlain(c.name), c.plain) << c.name;
        std::string path;
        EXPECT_EQ(LayoutFilePath(c.name, path), c.plain) << c.name;
        if (!c.plain) {
            // A refused name leaves no path behind that a caller could open by mistake.
            EXPECT_TRUE(path.empty()) << c.name;
        }
    }
}

TEST_F(LayoutTest, NameWithParentFolderReadsAndWritesNothing)
{
    // This file lies one folder above the layouts, exactly where "../outside" would lead, so an
    // overwrite would show in its bytes.
    ASSERT_TRUE(SaveEmptyLayout("data/outside.lyt"));
    const auto before = FileBytes("data/outside.lyt");
    ASSERT_EQ(Add(Rec(1, 1, 0, 0)), 1);
    std::string error;
    EXPECT_FALSE(SaveLayout("../outside", nullptr, &error));
    EXPECT_EQ(error, "Could not save layout : not a plain name");
    EXPECT_EQ(FileBytes("data/outside.lyt"), before);
    EXPECT_FALSE(LoadLayout("../outside", &error));
    EXPECT_EQ(error, "Could not load layout : not a plain name");
    EXPECT_EQ(scope.world->AddedObjectCount, 1) << "a refused load keeps the layout";
    EXPECT_FALSE(LoadLessonLayout("../layout/x", &error));
    EXPECT_FALSE(OpenLayoutForSend("../outside"));
    Queued.clear();
    // A refused send still queues one four-byte packet in place of any layout data.
    SendLayout("../outside");
    ASSERT_EQ(Queued.size(), 1u);
    EXPECT_EQ(Queued[0], (std::vector<uint8_t>{23, 0, 0, 0}));
}

TEST_F(LayoutTest, HostBlocksCarryTheLastBlockFlag)
{
    struct Case {
        int records;
        std::vector<std::pair<int, int>> blocks;  // count, last flag
    } cases[] = {
        {16, {{16, 1}}},
        {17, {{16, 0}, {1, 1}}},
        {3, {{3, 1}}},
    };
    for (const Case& c : cases) {
        DataFile f;
        ASSERT_TRUE(
            CreateDataFile(f, nullptr, "data/layout/TB1_send.lyt", "ZYNLYT", LAYOUT_VERSION));
        WriteWord(f, c.records);
        WriteByte(f, 0);
        WriteByte(f, 1);
        for (int i = 0; i < c.records; ++i) {
            uint8_t b[8];
            // X is the record's own number, so the byte after the four-byte packet header tells
            // which record a block starts with: 0 for the first block and 16 for the second.
            LayoutObjectToBytes(Rec(i, 0, 0, 0), b);
            WriteBlock(f, b, 8);
        }
        ASSERT_TRUE(CloseDataFile(f));
        Queued.clear();
        SendLayout("TB1_send");
        while (LayoutRecordsToSend() > 0)
            SendLayoutBlock();
        ASSERT_EQ(Queued.size(), 1 + c.blocks.size()) << c.records;
        EXPECT_EQ(Queued[0], (std::vector<uint8_t>{45, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        int sent = 0;
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            const std::vector<uint8_t>& p = Queued[1 + b];
            ASSERT_EQ(p.size(), size_t(LAYOUT_BLOCK_PACKET_BYTES));
            EXPECT_EQ(p[1], c.blocks[b].first) << c.records;
            EXPECT_EQ(p[2], c.blocks[b].second) << c.records;
            EXPECT_EQ(p[4], uint8_t(sent)) << "the first record of the block";
            for (size_t i = 4 + 8 * size_t(p[1]); i < p.size(); ++i)
                ASSERT_EQ(p[i], 0) << "unused slots are zero";
            sent += p[1];
        }
        EXPECT_EQ(LayoutSendLaps(), 1) << "a laps byte of 0 sends 1";
    }
}

TEST_F(LayoutTest, BlockPacketsAddTheirRecordsAndForgetTheName)
{
    // With another player's objects added, the layout is no longer the one stored under this name,
    // so receiving a block must clear both the name and its flag.
    std::strcpy(LayoutName, "TB1_mine");
    LayoutNameKnown = 1;
    // The header holds the packet type, the number of records and the last flag. Of the three
    // records, the plain object and the finish go into the world and the one with index 255 into
    // the control list.
    uint8_t p[LAYOUT_BLOCK_PACKET_BYTES] = {46, 3, 1, 0};
    LayoutObjectToBytes(Rec(5, 5, 0, 0), p + 4);
    LayoutObjectToBytes(Gate(0), p + 12);
    LayoutObjectToBytes(Rec(5, 5, 0, 255, 0), p + 20);
    ReceiveLayoutBlock(p, 0);
    EXPECT_EQ(scope.world->AddedObjectCount, 2);
    EXPECT_EQ(ControlCount, 1);
    EXPECT_EQ(LayoutNameKnown, 0);
    EXPECT_STREQ(LayoutName, "");

    // More than 16 records is refused before anything is read.
    p[1] = 17;
    // The seventeenth record would lie beyond the sixteen slots a block packet has.
    ReceiveLayoutBlock(p, 0);
    EXPECT_EQ(scope.world->AddedObjectCount, 2);
}

TEST_F(LayoutTest, ObjectPacketsAddRemoveAndClear)
{
    int refusals = 0;
    // The hook's lambda captures nothing and so cannot see the local count; it gets there through
    // this static pointer. TearDown resets the hooks, so the pointer is not used after the test
    // ends.
    static int* counter;
    counter = &refusals;
    LayoutHooks.RefusalSample = [] { ++*counter; };
    uint8_t p[LAYOUT_OBJ_PACKET_BYTES] = {45, LAYOUT_ADD, 0, 0};
    LayoutObjectToBytes(Rec(7, 7, 0, 0), p + 4);
    ReceiveObjectPacket(p, 1);
    EXPECT_EQ(scope.world->AddedObjectCount, 1);
    LayoutObjectToBytes(Rec(7, 7, 0, 1), p + 4);
    ReceiveObjectPacket(p, 1);
    EXPECT_EQ(refusals, 1) << "a refused local add plays the refusal sample";
    // The same refused record with a second argument of 0 comes from another player, so the sample
    // stays silent.
    ReceiveObjectPacket(p, 0);
    EXPECT_EQ(refusals, 1);

    p[1] = LAYOUT_REMOVE;
    LayoutObjectToBytes(Rec(7, 7, 0, 0), p + 4);
    ReceiveObjectPacket(p, 0);
    EXPECT_EQ(scope.world->AddedObjectCount, 0);

    ASSERT_EQ(Add(Start()), 1);
    ASSERT_EQ(Add(Rec(0, 0, 0, 255, 0)), 1);
    RouteCheck(0);
    ASSERT_EQ(AutocrossActive, 1);
    p[1] = LAYOUT_CLEAR;
    // Clearing goes by the action byte alone; the record left in the packet from the removal is
    // ignored. It empties the control list and ends the autocross as well as removing the objects.
    ReceiveObjectPacket(p, 0);
    EXPECT_EQ(scope.world->AddedObjectCount, 0);
    EXPECT_EQ(ControlCount, 0);
    EXPECT_EQ(AutocrossActive, 0);
}

TEST_F(LayoutTest, LocalObjectOffTheGroundIsAnnouncedAndRemovedEverywhere)
{
    LayoutHooks.CollisionOff = nullptr;  // the test world has no ground at all
    // The call still returns 1, so its result does not tell the caller that the place was bad.
    // That shows in the message and in the queued remove packet.
    ASSERT_EQ(AddObject(Rec(30, 30, 0, 0), 1, 1, nullptr, nullptr, 1), 1);
    EXPECT_EQ(LastMessage(), "Can't add : invalid position");
    ASSERT_EQ(Queued.size(), 1u);
    // The packet repeats the object's record so that each receiver can find it: 30 and 30 as
    // 16-bit values, then height, flags, index and heading 128.
    EXPECT_EQ(Queued[0],
              (std::vector<uint8_t>{45, LAYOUT_REMOVE, 0, 0, 30, 0, 30, 0, 0, 0, 0, 128}));
    // A peer's object is taken as it comes: no message, no packet.
    Queued.clear();
    ClearMessages();
    ASSERT_EQ(AddObject(Rec(60, 30, 0, 0), 0, 1, nullptr, nullptr, 0), 1);
    EXPECT_TRUE(Queued.empty());
    EXPECT_EQ(MessageLineCount(), 0);
}

TEST(LayoutMarkers, ArrowAndChevronSpanTheirLengths)
{
    FxVector pts[144];
    const FxVector pos = {0, 0, 0};
    // Points come as a triangle list, so the arrow's 15 are five triangles. Its arguments are half
    // the length and half the width of the head; the shaft is half as wide as the head.
    ASSERT_EQ(MarkerArrowPoints(pos, 0.0f, 2 * 65536, 65536, pts), 15);
    // Heading 0 points along +y: the tip 2 m ahead, the tail corners 2 m behind and 0.5 m out.
    EXPECT_EQ(pts[2].y, 2 * 65536);
    EXPECT_EQ(pts[9].y, -2 * 65536);
    EXPECT_EQ(pts[9].x, 32768);
    EXPECT_EQ(pts[0].x, 65536);
    // The outer tip lies 3 m to the side and the inner edge 1 m less, at 2 m.
    ASSERT_EQ(MarkerChevronPoints(pos, 0.0f, 65536, 3 * 65536, pts), 18);
    EXPECT_EQ(pts[2].x, 3 * 65536);
    EXPECT_EQ(pts[2].y, -65536);
    EXPECT_EQ(pts[0].x, 2 * 65536);
    // The ring's 144 points, six to a quad, make 24 quads and fill the array exactly. The band
    // lies inside the given radius, from 2 m to 3 m.
    ASSERT_EQ(MarkerRingPoints(pos, 3 * 65536, pts), 144);
    EXPECT_EQ(pts[0].x, 2 * 65536);
    EXPECT_EQ(pts[1].x, 3 * 65536);
    EXPECT_EQ(pts[143].x, pts[0].x) << "the last quad closes onto the first edge";
}

}  // namespace
