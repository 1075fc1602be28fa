// Skins on the null device: the local skin lookup (JPEG or DDS-only), refused names, the
// helmet skin choice with stale downloads, the JPEG to DDS conversion, the skin texture list
// and its limit, and the helmet model built from the generated helmet file.
#include "render/skins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/strings.h"
#include "model/objectmodel.h"
#include "nulldevice.h"
#include "race/racerecord.h"
#include "render/carpieces.h"
#include "render/device.h"
#include "render/helmets.h"
#include "render/materials.h"
#include "render/modeltextures.h"
#include "render/rendermodel.h"
#include "render/submesh.h"
#include "render/textures.h"
#include "zyndata/data_folder.h"
#include "zyndata/helmet_file.h"
#include "zyndata/vob_file.h"

namespace {

namespace fs = std::filesystem;

// A data folder with the four skin folders in a fresh current folder.
class SkinFolders : public NullScene {
protected:
    // The base scene is set up first, then the folders, then the shared globals go back to their
    // defaults. The tests change SkinConfig, SkinServices and ModelBinding freely, so a value left
    // by one test would alter the lookups of the next.
    void SetUp() override
    {
        NullScene::SetUp();
        // create_directory makes a single level, so "data" has to come before its subfolders. The
        // paths are relative and land in the current folder, which the member work has already set
        // when SetUp runs.
        for (const char* f :
             {"data", "data/skins", "data/skins_dds", "data/skins_x", "data/skins_y", "data/hmn"})
            fs::create_directory(f);
        SkinConfig = SkinSettings{};
        SkinServices = SkinServiceTable{};
        ModelBinding = ModelBindingServices{};
        ClearMessages();
        // Messages() and HasMessage() read as many entries as this count says, so with zero no
        // line from an earlier test can satisfy a check.
        CurrentMessageCount = 0;
    }
    void TearDown() override
    {
        // The helmets go first, while the base scene is still up; NullScene::TearDown comes last.
        // Some tests have already called HelmetsFree, so it has to accept a second call.
        HelmetsFree();
        SkinConfig = SkinSettings{};
        SkinServices = SkinServiceTable{};
        ModelBinding = ModelBindingServices{};
        // Tests point this at a RaceRecord on their own stack, which is gone by now; left set, it
        // would dangle into the next test.
        CurrentRace = nullptr;
        NullScene::TearDown();
    }

    // A small picture file; minutesAgo sets its write time back.
    static void WriteSkin(const std::string& path, int minutesAgo = 0)
    {
        std::vector<uint8_t> rgba;
        MakeDefaultSkin("HEL", 16, &rgba);
        std::string error;
        // The length test comes first because path.size() - 4 is unsigned and would wrap round for
        // a shorter path, and compare throws when its start is past the end.
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".dds") == 0) {
            // A DDS skin: the JPEG converted by the conversion itself is not needed here;
            // the lookups only look at the file's presence and time.
            WriteWholeFile(path, "DDS placeholder");
        } else {
            // A failed ASSERT leaves this helper only, not the calling test: the failure is
            // recorded, the age is not set and the test carries on.
            ASSERT_TRUE(WriteJpegFile(path.c_str(), rgba.data(), 16, 16, 90, &error)) << error;
        }
        // With 0 the file keeps the time at which it was just written.
        if (minutesAgo)
            SetAge(path, minutesAgo);
    }
    // The age counts back from the present moment, not from the file's old time, so a second call
    // replaces the first instead of adding to it.
    static void SetAge(const std::string& path, int minutes)
    {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
    }
    // Copies the stamp itself. Two SetAge calls with equal minutes would read the clock twice and
    // could leave the files slightly apart.
    static void SameTime(const std::string& path, const std::string& as)
    {
        fs::last_write_time(path, fs::last_write_time(as));
    }
    static std::vector<std::string> Messages()
    {
        std::vector<std::string> out;
        for (int i = 0; i < CurrentMessageCount; i++)
            out.push_back(CurrentMessages[i].text);
        return out;
    }
    // Matches any part of a line, so callers can pass just the start of a message, such as "Can't
    // load skin : HEL_old".
    static bool HasMessage(const char* text)
    {
        for (const std::string& m : Messages())
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }

    ScopedWorkDir work;
};

// The files cover JPEG only, DDS only and both. Each lookup returns the time of the file it
// picked, so for "BOTH" the time tells which of the two won.
TEST_F(SkinFolders, LocalSkinsAreJpegFirstOrDdsOnly)
{
    WriteSkin("data/skins/HEL_JPG.jpg", 30);
    WriteSkin("data/skins_dds/HEL_DDS.dds", 10);
    WriteSkin("data/skins/HEL_BOTH.jpg", 30);
    WriteSkin("data/skins_dds/HEL_BOTH.dds", 10);
    const uint32_t jpegTime = FileTimeMinutes("data\\skins\\HEL_BOTH.jpg");
    const uint32_t ddsTime = FileTimeMinutes("data\\skins_dds\\HEL_BOTH.dds");
    // The ages of 30 and 10 minutes put the DDS 20 minutes later. With equal times the "BOTH" rows
    // could not tell the files apart.
    ASSERT_LT(jpegTime, ddsTime);
    struct Case {
        int ddsOnly;
        const char* name;
        int exists;
        // 0 stands for no file, the same value the time lookups return.
        uint32_t time;
    } cases[] = {
        {0, "JPG", 1, FileTimeMinutes("data\\skins\\HEL_JPG.jpg")},
        {1, "JPG", 0, 0},  // "Local Skins DDS " on: the JPEG is ignored
        {0, "DDS", 1, FileTimeMinutes("data\\skins_dds\\HEL_DDS.dds")},
        {1, "DDS", 1, FileTimeMinutes("data\\skins_dds\\HEL_DDS.dds")},
        {0, "BOTH", 1, jpegTime},
        {1, "BOTH", 1, ddsTime},
        {0, "NONE", 0, 0},
    };
    for (const Case& c : cases) {
        // The setting changes between calls while the files stay put, so the lookups must follow
        // it on each call and not keep an earlier answer.
        SkinConfig.localDds = c.ddsOnly;
        SCOPED_TRACE(std::string(c.name) + (c.ddsOnly ? " dds-only" : ""));
        EXPECT_EQ(CarSkinExists("HEL", c.name), c.exists);
        EXPECT_EQ(SkinFileExists((std::string("HEL_") + c.name).c_str()), c.exists);
        EXPECT_EQ(FindCarSkinFile("HEL", c.name), c.time);
        // SkinIsPresent takes the bare name and has to agree with FindCarSkinFile for "HEL", so it
        // deals with helmet skins only.
        EXPECT_EQ(SkinIsPresent(c.name), c.time);
    }
    // The file is on disk, so the zero for "DEFAULT" comes from the name and not from a missing
    // file.
    WriteSkin("data/skins/HEL_DEFAULT.jpg");
    EXPECT_EQ(SkinIsPresent("DEFAULT"), 0u) << "the default helmet is never 'present'";
    EXPECT_EQ(SkinIsPresent("default"), 0u);
}

// Names from peers and files never reach a path unless they are plain short file names.
TEST_F(SkinFolders, UnsafeNamesAreRefused)
{
    WriteSkin("data/skins/HEL_ok.jpg");
    fs::create_directory("data/skins/sub");
    WriteSkin("data/skins/sub/x.jpg");
    // From data/skins, "../HEL_up" leads to this file and "sub\x" to the one above. Both exist, so
    // the SkinFileExists checks below would find them if the name went into the path unchecked.
    WriteSkin("data/HEL_up.jpg");
    // The cases are an empty name, parent folders, both kinds of separator, a control character, a
    // format string, a wildcard and a leading dot. The digits are 16 characters long, one more
    // than a char[16] holds with its terminator.
    const char* bad[] = {"",     "../up", "..",     "sub/x", "sub\\x", "a\x01z", "1234567890123456",
                         "%s%s", "*",     ".hidden"};
    char stem[SKIN_STEM_SIZE];
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(JoinNames(stem, sizeof stem, "HEL", name));
        // The buffer starts uninitialised, so on the first pass the empty string must have been
        // written by the refusal itself.
        EXPECT_EQ(stem[0], 0);
        EXPECT_EQ(CarSkinExists("HEL", name), 0);
        EXPECT_EQ(FindCarSkinFile("HEL", name), 0u);
        char chosen[16];
        // A refused name is no error for the helmet choice: it falls back to the default in the
        // local folder, even though this test writes no HEL_DEFAULT file.
        EXPECT_EQ(HelmetSkinFile(name, 0, chosen), TEXSRC_LOCAL_SKINS);
        EXPECT_STREQ(chosen, "DEFAULT");
    }
    EXPECT_EQ(SkinFileExists("../HEL_up"), 0);
    EXPECT_EQ(SkinFileExists("sub\\x"), 0);
    EXPECT_EQ(CarSkinExists("../data", "x"), 0) << "the code is checked too";
    ASSERT_TRUE(JoinNames(stem, sizeof stem, "HEL", "123456789012345"));
    EXPECT_STREQ(stem, "HEL_123456789012345") << "15 characters fit the stem";
    // "HEL_ok" takes 6 characters and a terminator, so 7 bytes are needed and 6 are one short. The
    // result is an empty stem, not a cut one.
    EXPECT_FALSE(JoinNames(stem, 6, "HEL", "ok")) << "a buffer too small";
    EXPECT_EQ(stem[0], 0);
    // A good name still works, so the refusals above were not just a lookup that finds nothing.
    EXPECT_EQ(CarSkinExists("HEL", "ok"), 1);
}

int refusedQueueCalls = 0;
// Stands in for the download queue behind SkinServices.queueAdd. A result of 0 means the request
// was turned down, and nonzero, as in AcceptQueue, that it was taken.
int RefuseQueue(const char*, const char*, int, int)
{
    refusedQueueCalls++;
    return 0;
}
// The counter is never reset, so the test only asks for more than zero and not for an exact
// number.
int acceptedQueueCalls = 0;
int AcceptQueue(const char*, const char*, int, int)
{
    acceptedQueueCalls++;
    return 1;
}

// A downloaded helmet skin older than the caller's stamp: used while it cannot be fetched
// again, replaced by the default (with a download request) while it can.
TEST_F(SkinFolders, StaleDownloadedHelmetSkin)
{
    WriteSkin("data/skins_x/HEL_old.dds", 120);
    WriteSkin("data/skins_y/HEL_hi.dds", 120);
    // As old as the two downloads and asked for with the same stamp, yet it is used: the age
    // counts against downloaded skins, not local ones.
    WriteSkin("data/skins/HEL_here.jpg", 120);
    // Taken from the file's own time and not the clock, so the distances are exact. A stamp of now
    // is 120 minutes later than the file, which makes it stale; now - 200 is 80 minutes earlier
    // than the file, which makes it fresh.
    const uint32_t now = FileTimeMinutes("data\\skins_x\\HEL_old.dds") + 120;
    SkinConfig.startMinutes = now;
    struct Case {
        const char* what;
        const char* name;
        int autoGet, helmetDownloads;
        // Null means there is no download service. A stale skin is then still used, while a
        // missing one gives the default and the message.
        int (*queue)(const char*, const char*, int, int);
        uint32_t stamp;
        const char* chosen;
        int source;
        // The message belongs to a skin that is replaced by the default with no request accepted.
        // Once a request is queued the default is shown without complaint.
        bool refused;  // "Can't load skin :" shown
    } cases[] = {
        {"downloads off, stale used", "old", 1, 0, RefuseQueue, now, "old", TEXSRC_SKINS_STANDARD,
         false},
        {"no download service, stale used", "old", 1, 1, nullptr, now, "old", TEXSRC_SKINS_STANDARD,
         false},
        {"downloads on, queue refuses", "old", 1, 1, RefuseQueue, now, "DEFAULT",
         TEXSRC_LOCAL_SKINS, true},
        {"downloads on, queued", "old", 1, 1, AcceptQueue, now, "DEFAULT", TEXSRC_LOCAL_SKINS,
         false},
        {"fresh enough for the stamp", "old", 1, 1, RefuseQueue, now - 200, "old",
         TEXSRC_SKINS_STANDARD, false},
        {"high resolution folder", "hi", 2, 0, RefuseQueue, now, "hi", TEXSRC_SKINS_HIGH, false},
        {"local skin first", "here", 1, 1, RefuseQueue, now, "here", TEXSRC_LOCAL_SKINS, false},
        {"missing, not available", "gone", 1, 1, nullptr, now, "DEFAULT", TEXSRC_LOCAL_SKINS, true},
        {"default", "DEFAULT", 1, 1, RefuseQueue, now, "DEFAULT", TEXSRC_LOCAL_SKINS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows share the name "old": the line left by the row where the queue refuses would fail
        // the next row, which expects none.
        ClearMessages();
        SkinConfig.autoGet = c.autoGet;
        SkinConfig.helmetDownloads = c.helmetDownloads;
        SkinServices.queueAdd = c.queue;
        char chosen[16];
        EXPECT_EQ(HelmetSkinFile(c.name, c.stamp, chosen), c.source);
        EXPECT_STREQ(chosen, c.chosen);
        const std::string line = std::string("Can't load skin : HEL_") + c.name;
        EXPECT_EQ(HasMessage(line.c_str()), c.refused);
    }
    // Shows that the default in the queued row came with a real request.
    EXPECT_GT(acceptedQueueCalls, 0);
}

// JPEG skins to DDS copies: a copy as new as its JPEG is left alone; the others are written.
TEST_F(SkinFolders, ConversionWritesDdsCopiesOfNewerJpegs)
{
    WriteSkin("data/skins/HEL_same.jpg", 60);
    WriteSkin("data/skins_dds/HEL_same.dds");
    // Exactly equal times are the edge case: the copy counts as up to date and needs no
    // conversion.
    SameTime("data/skins_dds/HEL_same.dds", "data/skins/HEL_same.jpg");
    WriteSkin("data/skins/HEL_stale.jpg", 10);
    // The copy is 50 minutes older than its JPEG, so it has to be overwritten.
    WriteSkin("data/skins_dds/HEL_stale.dds", 60);
    WriteSkin("data/skins/HEL_new.jpg", 5);
    // The part after "HEL_" has 16 characters, one over the limit, so this file is not in the
    // count of 3 below.
    WriteSkin("data/skins/HEL_name_too_long_12.jpg");  // not a skin name
    WriteWholeFile("data/skins/HEL_broken.jpg", "not a picture");
    // One minute makes this the newest of the three to convert, ahead of 5 for "new" and 10 for
    // "stale", so the first name printed must be this one.
    SetAge("data/skins/HEL_broken.jpg", 1);

    ASSERT_EQ(SkinConvertStart(1), 3) << "new, stale and broken; same-time is up to date";
    // The name is already shown after SkinConvertStart, before any call of SkinConvertNext.
    EXPECT_TRUE(HasMessage("HEL_broken")) << "the newest first, its name printed";
    const int before = SkinsConverted();
    // Three files give two nonzero returns from SkinConvertNext and then a zero, so counting from
    // 1 ends at 3.
    int steps = 1;
    while (SkinConvertNext(1))
        steps++;
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(SkinsConverted() - before, 2) << "the broken picture is reported and skipped";
    EXPECT_TRUE(HasMessage("Could not load file : data\\skins\\HEL_broken.jpg"));
    for (const char* name : {"HEL_new", "HEL_stale"}) {
        const std::string dds = std::string("data/skins_dds/") + name + ".dds";
        SCOPED_TRACE(dds);
        const std::string data = ReadWholeFile(dds);
        // The size matters as much as the "DDS " mark. The old HEL_stale placeholder begins with
        // the same four characters but is only 15 bytes long, while the DDS mark and header alone
        // take 128.
        ASSERT_GE(data.size(), 128u);
        EXPECT_EQ(data.compare(0, 4, "DDS "), 0);
    }
    EXPECT_EQ(ReadWholeFile("data/skins_dds/HEL_same.dds"), "DDS placeholder")
        << "not converted again";
    EXPECT_FALSE(fs::exists("data/skins_dds/HEL_broken.dds"));
    EXPECT_EQ(SkinConvertNext(0), 0) << "after the end nothing is left";
    // Everything now has a copy at least as new as its JPEG, except the broken one.
    EXPECT_EQ(SkinConvertStart(0), 1);
    EXPECT_EQ(SkinConvertAll(), 0);
}

// The skin texture list: unused skins oldest first, those in use at the end, 68 at most.
TEST_F(SkinFolders, SkinListStopsAtTheLimit)
{
    RaceRecord race;
    race.PlayerCount = 1;
    CopyTextField(race.Slots[0].Join.HelmetName, "worn", 16);
    CurrentRace = &race;
    std::vector<uint8_t> image(4 * 4 * 4, 90);
    // The textures are made from this 4 by 4 RGBA buffer, as the ".raw" files named below are
    // never written. The buffer has to stay alive until the last load, after which PictureLoad is
    // reset.
    PictureLoad.memoryPicture = image.data();
    PictureLoad.memoryPictureSide = 4;
    auto load = [](const std::string& n) {
        TextureRecord* t = nullptr;
        ASSERT_EQ(LoadTextureImage(n.c_str(), (n + ".raw").c_str(), &t, 0, NextTextureId()), 0)
            << n;
    };
    // The two skins in use are loaded first and so are the oldest. Age alone would put them at the
    // front, so finding them at the end shows that use counts before age.
    load("HEL_worn");
    load("HEL_DEFAULT");
    // 66 car skins and the two helmets make 68, exactly the limit.
    for (int i = 0; i < 66; i++)
        load("VAA_s" + std::to_string(i));
    ClearMessages();
    std::vector<SkinListEntry> list = ListSkinTextures();
    ASSERT_EQ(list.size(), 68u);
    EXPECT_FALSE(HasMessage("Too many skins in use")) << "68 fit";
    EXPECT_EQ(list[0].name, "VAA_s0");
    // In use (a player's helmet, the default helmet): at the end.
    for (size_t i = 66; i < 68; i++) {
        EXPECT_EQ(list[i].key, SKIN_IN_USE) << i;
        EXPECT_EQ(list[i].name.compare(0, 4, "HEL_"), 0) << list[i].name;
    }
    // Keys that rise strictly from 0 to 65 mean the unused skins stand in the order they were
    // loaded, with no ties.
    for (size_t i = 1; i < 66; i++)
        EXPECT_LT(list[i - 1].key, list[i].key) << i;

    load("VAA_s66");
    PictureLoad = PictureLoadSettings{};
    list = ListSkinTextures();
    EXPECT_EQ(list.size(), 68u) << "the 69th stops the list";
    EXPECT_TRUE(HasMessage("Too many skins in use"));
}

TEST_F(SkinFolders, SkinInUseByPlayersAndPreviews)
{
    RaceRecord race;
    race.PlayerCount = 1;
    CopyTextField(race.Slots[0].Join.HelmetName, "mine", 16);
    CurrentRace = &race;
    // Case does not matter for the default or for a player's helmet. The code does: "VAA_mine" has
    // the player's skin name but is no helmet. An empty stem is never in use.
    struct Case {
        const char* stem;
        int used;
    } cases[] = {
        {"HEL_DEFAULT", 1}, {"hel_default", 1}, {"HEL_mine", 1}, {"HEL_MINE", 1},
        {"HEL_other", 0},   {"VAA_mine", 0},    {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkinStemInUse(c.stem), c.used) << c.stem;
    SkinServices.optionsHelmet = [] { return "shown"; };
    EXPECT_EQ(SkinStemInUse("HEL_shown"), 1) << "the options screen's helmet";
    // The same stem gave 1 above, so a player's helmet is known only through this pointer, and the
    // check has to cope with null.
    CurrentRace = nullptr;
    EXPECT_EQ(SkinStemInUse("HEL_mine"), 0) << "no race record";
}

// The generated helmet: loaded, built into "HEL<n>" with one section per level, one drawable
// per level, the skinned texture from the default helmet skin; rebuilt after the render
// tables went.
TEST_F(SkinFolders, HelmetModelBuildsOneSectionPerLevel)
{
    // SetUp emptied ModelBinding, so the services are put back before a model is built.
    InstallModelBinding();
    ObjectModel model;
    BuildHelmetModel(model);
    std::string error;
    ASSERT_TRUE(WriteVobFile("data/hmn/helmet.kde", model, OBJECT_MODEL_VERSION, &error)) << error;
    // The model in memory is dropped once written, so what HelmetsLoad builds below comes from the
    // file.
    ObjectModelFree(&model);
    std::vector<uint8_t> rgba;
    MakeDefaultSkin("HEL", 64, &rgba);
    // This has to be on disk before HelmetsLoad, which already opens the default skin's texture.
    // HEL_RED is wanted only later, by SkinTextureOpen.
    ASSERT_TRUE(WriteJpegFile("data/skins/HEL_DEFAULT.jpg", rgba.data(), 64, 64, 90, &error));
    MakeHelmetDesign(0, 64, &rgba);
    ASSERT_TRUE(WriteJpegFile("data/skins/HEL_RED.jpg", rgba.data(), 64, 64, 90, &error));

    HelmetsLoad();
    ASSERT_NE(HelmetModel(), nullptr);
    RenderModel* built = HelmetRenderModel();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(std::strncmp(built->name, "HEL", 3), 0) << built->name;
    EXPECT_EQ(built->sectionCount, HELMET_LODS);
    EXPECT_EQ(built->parts.size(), 2u) << "shell and visor";
    EXPECT_TRUE(built->finished);
    for (int s = 0; s < HELMET_LODS; s++) {
        int indices = 0;
        // The index ranges of a level are added up over all parts, so one part may be empty at
        // some level but not all of them together.
        for (const RenderPart& part : built->parts)
            indices += part.sections[size_t(s)].endIndex - part.sections[size_t(s)].firstIndex;
        EXPECT_GT(indices, 0) << "section " << s;
    }
    // Starts far above any triangle count here, so the first level passes; after that each level
    // must have strictly fewer than the one before.
    int previous = 1 << 30;
    for (int lod = 0; lod < HELMET_LODS; lod++) {
        ObjectHead* d = HelmetDrawable(lod);
        ASSERT_NE(d, nullptr) << lod;
        EXPECT_GT(d->TriangleCount(), 0);
        EXPECT_LT(d->TriangleCount(), previous) << "fewer triangles further away";
        previous = d->TriangleCount();
    }
    // Valid levels run from 0 to HELMET_LODS - 1. One step outside at either end gives null.
    EXPECT_EQ(HelmetDrawable(HELMET_LODS), nullptr);
    EXPECT_EQ(HelmetDrawable(-1), nullptr);
    TextureRecord* skin = FindTexture("HEL_DEFAULT");
    ASSERT_NE(skin, nullptr);
    EXPECT_NE(skin->texture, nullptr) << "loaded from data\\skins\\HEL_DEFAULT.jpg";
    EXPECT_NE(skin->id, 0) << "a skin texture";
    ASSERT_GT(HelmetSkyMaterialCount(), 0) << "the shell reflects the sky";
    // A world's sky arrives: the helmet's sky materials take it.
    static Material worldSky;
    // FindTexture gives null while HEL_RED is not loaded, and the default skin then serves
    // instead. Either will do, since the check is only that the sky materials take this very
    // texture.
    worldSky.texture = FindTexture("HEL_RED") ? FindTexture("HEL_RED") : skin;
    ModelBinding.worldSky = [] { return &worldSky; };
    // The new sky is picked up by this call, so the worldSky hook has to be set before it.
    HelmetSkyRefresh();
    for (int i = 0; i < HelmetSkyMaterialCount(); i++)
        EXPECT_EQ(HelmetSkyMaterial(i)->secondTexture, worldSky.texture) << i;
    ModelBinding.worldSky = nullptr;

    // A driver's helmet skin opens its two materials.
    CarSkin helmet;
    Material* plain = SkinTextureOpen(helmet, "RED", 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(helmet.stem, "HEL_RED");
    EXPECT_EQ(helmet.plain, plain);
    ASSERT_NE(helmet.alpha, nullptr);
    EXPECT_EQ(plain->texture, FindTexture("HEL_RED"));
    // The source mode is global, so opening a skin must leave it at pictures for the textures that
    // are loaded afterwards.
    EXPECT_EQ(TextureSourceMode, TEXSRC_PICTURES);
    RefreshSkyMaterial(helmet);
    EXPECT_EQ(helmet.alpha->secondTexture, SkyTexture());

    // The render tables go (a world reload); the helmet forgets and builds again.
    const std::string first = built->name;
    // The helmet drops its pointers before FreeAllModels destroys what they point to. The old name
    // was copied into a string for the same reason, as built is not usable after that.
    HelmetListReset();
    EXPECT_EQ(HelmetRenderModel(), nullptr);
    FreeAllModels();
    ClearMaterials(1);
    HelmetsRebuild();
    ASSERT_NE(HelmetRenderModel(), nullptr);
    EXPECT_NE(first, HelmetRenderModel()->name) << "a new name each build";
    EXPECT_EQ(HelmetRenderModel()->sectionCount, HELMET_LODS);

    // The render tables go without the helmet hearing of it (the device is released on a
    // failed start): the helmet frees nothing twice.
    FreeAllModels();
    // There was no HelmetListReset this time, so the build starts while the helmet may still hold
    // pointers to freed models and must not release them again.
    HelmetsBuild();
    ASSERT_NE(HelmetRenderModel(), nullptr);
    FreeAllModels();
    HelmetsFree();
    EXPECT_EQ(HelmetRenderModel(), nullptr);
    EXPECT_EQ(HelmetModel(), nullptr);
}

TEST_F(SkinFolders, NoHelmetModelOpensNoHelmetSkins)
{
    WriteWholeFile("data/hmn/helmet.kde", "KDEOBJ broken");
    HelmetsLoad();
    EXPECT_EQ(HelmetModel(), nullptr);
    EXPECT_EQ(HelmetRenderModel(), nullptr);
    EXPECT_EQ(HelmetDrawable(0), nullptr);
    CarSkin helmet;
    // Both start out non-null, so the nulls checked below prove that the failed open clears them.
    helmet.plain = helmet.alpha = DefaultMaterial;
    EXPECT_EQ(SkinTextureOpen(helmet, "DEFAULT", 0), nullptr);
    EXPECT_EQ(helmet.plain, nullptr);
    EXPECT_EQ(helmet.alpha, nullptr);
}

// A car body's skinned textures take "<code>_<skin>", the default when the skin is missing.
TEST_F(SkinFolders, CarSkinNamesTheBodyTextures)
{
    WriteSkin("data/skins/XRT_DEFAULT.jpg");
    WriteSkin("data/skins/XRT_blue.jpg");
    WriteSkin("data/skins_x/XRT_far.dds");
    struct Case {
        const char* skin;
        const char* texture;
        int source;
    } cases[] = {
        {"blue", "XRT_blue", TEXSRC_LOCAL_SKINS},
        {"far", "XRT_far", TEXSRC_SKINS_STANDARD},
        {"none", "XRT_DEFAULT", TEXSRC_LOCAL_SKINS},
        {"../x", "XRT_DEFAULT", TEXSRC_LOCAL_SKINS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin);
        ObjectModel body;
        ObjectModelInit(&body);
        // The last argument marks a texture as skinned. With the skin "blue" this one becomes
        // "XRT_blue", while "trim" is not marked and keeps its name.
        VobAddTexture(body, "XRT_body", true);
        VobAddTexture(body, "trim", false);
        body.subObjects.emplace_back();
        ObjectModelInit(&body.subObjects[0]);
        // The sub-object has a texture list of its own, so the naming has to go down into it and
        // not stop at the body.
        VobAddTexture(body.subObjects[0], "XRT_body", true);
        char chosen[16];
        // The choice comes first: it settles which name really exists and writes it to chosen,
        // "DEFAULT" for "none" and "../x". NameCarSkinTextures then builds the texture name from
        // that and not from the requested skin.
        const int source = CarSkinChoice("XRT", c.skin, chosen);
        EXPECT_EQ(source, c.source);
        NameCarSkinTextures(body, "XRT", chosen);
        EXPECT_STREQ(body.textures[0].name, c.texture);
        EXPECT_STREQ(body.textures[1].name, "trim");
        EXPECT_STREQ(body.subObjects[0].textures[0].name, c.texture);
        ObjectModelFree(&body);
    }
}

}  // namespace
