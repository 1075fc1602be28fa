/*
 * Checks how a car's drawing record is built from its body model, colours, skin name and
 * definition. The light, batch and body tests fill an ObjectModel from a built-in vehicle body,
 * hand it to a builder and read back the material indexes and names left in CarDrawData. The
 * colour and skin tests run lookups over tables of cases, and the last test calls through the
 * CarGraphics table as a definition read would. The batch counter and CarGraphics are shared
 * beyond one test, so batch numbers are compared only with each other and the table is put back at
 * the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "common/testfiles.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "physics/carbody.h"
#include "physics/carfile.h"
#include "physics/cargraphics.h"
#include "render/carpieces.h"
#include "zyndata/vob_bodies.h"
#include "zyndata/vob_file.h"

namespace {

TEST(CarPieces_Lights, SetsFindTheirMaterialsAndTailFallsBackToBrake)
{
    ObjectModel body;
    BuildVehicleObject(*VehicleBodyByCode("BR"), body);
    // A body without reversing lamps: that set is not found and gets no light model.
    for (ModelMaterial& m : body.materials)
        if (std::strcmp(m.name, "sl_rev") == 0)
            std::strcpy(m.name, "sl_none");
    CarDrawData draw;
    BuildCarLights(draw, body);
    EXPECT_TRUE(draw.lights[LIGHTS_HEAD].found);
    // A light set holds indexes into body.materials, so the tests can rename a material in place
    // without changing what an index points at.
    EXPECT_STREQ(body.materials[draw.lights[LIGHTS_HEAD].materials[0]].name, "sl_head");
    EXPECT_TRUE(draw.lights[LIGHTS_BRAKE].found);
    EXPECT_TRUE(draw.lights[LIGHTS_TAIL].found);
    EXPECT_TRUE(draw.lights[LIGHTS_INDICATOR_1].found);
    EXPECT_EQ(draw.lights[LIGHTS_INDICATOR_1].side, 1);
    EXPECT_EQ(draw.lights[LIGHTS_INDICATOR_2].side, 2);
    EXPECT_FALSE(draw.lights[LIGHTS_REVERSE].found);
    EXPECT_EQ(draw.lights[LIGHTS_REVERSE].modelName[0], 0);
    EXPECT_EQ(std::strncmp(draw.lights[LIGHTS_HEAD].modelName, "PRT", 3), 0);

    // Without a tail-light material the brake lights are the tail lights.
    for (ModelMaterial& m : body.materials)
        if (std::strcmp(m.name, "sl_tail") == 0)
            std::strcpy(m.name, "sl_other");
    // The same record is filled again, so the tail set has to be looked up anew and not keep the
    // index found by the first call.
    BuildCarLights(draw, body);
    EXPECT_TRUE(draw.lights[LIGHTS_TAIL].found);
    EXPECT_STREQ(body.materials[draw.lights[LIGHTS_TAIL].materials[0]].name, "sl_brk");
}

TEST(CarPieces_Batches, TransparentMaterialsGoToTheAlphaBatch)
{
    // The micro racer's body has no glass: every material is solid.
    ObjectModel body;
    BuildVehicleObject(*VehicleBodyByCode("HO"), body);
    CarDrawData a, b;
    BuildCarBatches(a, body);
    EXPECT_EQ(a.solid.size(), body.materials.size());
    EXPECT_TRUE(a.alpha.empty());
    EXPECT_EQ(a.alphaName[0], 0);
    // The word ALPHA stands in the texture's name, while the material itself gets the plain name
    // "glass".
    const int glass = VobAddTexture(body, "glassALPHA", false);
    VobAddMaterial(body, "glass", glass, false);
    BuildCarBatches(b, body);
    ASSERT_EQ(b.alpha.size(), 1u);
    EXPECT_STREQ(body.materials[b.alpha[0]].name, "glass");
    // One counter for all cars: the second car's batches have the next number.
    int na = -1, nb = -1;
    // Both numbers start at -1, so if neither name can be parsed the comparison is -1 against 0
    // and the test fails.
    std::sscanf(a.solidName, "SOL%d", &na);
    std::sscanf(b.solidName, "SOL%d", &nb);
    EXPECT_EQ(nb, na + 1);
    // The solid, alpha and shadow names of one car share the same number, which ties its batches
    // together.
    EXPECT_EQ(std::string(b.alphaName), "ALP" + std::to_string(nb));
    EXPECT_EQ(std::string(b.shadowName), "S1_" + std::to_string(nb));
}

TEST(CarPieces_Colours, MaterialNamesChooseSlotAndShare)
{
    CarColourRecord c = {};
    // Slot i gets red 100 + i, so the red byte alone tells which slot a material name chose.
    for (int i = 0; i < 4; i++) {
        c.colours[i][0] = uint8_t(100 + i);
        c.colours[i][1] = 50;
        c.colours[i][2] = 150;
        c.colours[i][3] = 7;
    }
    // The second character chooses the share and the third the slot, 1 to 4. M and c give the
    // colour in full, D three fifths and E two fifths, in whole numbers: sD3trim gives 102 * 3 / 5
    // = 61 and sE4 gives 103 * 2 / 5 = 41. Slot 5, the letter Q and names that end too early are
    // refused.
    struct Case {
        const char* name;
        bool takes;
        uint8_t red;
    } cases[] = {
        {"sM1body", true, 100},
        {"xc2", true, 101},
        {"sD3trim", true, 102 * 3 / 5},
        {"sE4", true, 103 * 2 / 5},
        {"sM5", false, 0},
        {"sQ1", false, 0},
        {"s", false, 0},
        {"", false, 0},
    };
    for (const Case& t : cases) {
        uint8_t out[4] = {1, 1, 1, 1};
        EXPECT_EQ(CarColourForMaterial(t.name, c, out), t.takes) << t.name;
        if (t.takes) {
            EXPECT_EQ(out[0], t.red) << t.name;
            // The fourth byte is copied and not scaled with the colour; three fifths of it would
            // be 4.
            EXPECT_EQ(out[3], 7) << t.name;
        }
    }
    CarItemTable items = {};
    CarItemTableInit(items);
    CarMaterial rim = {};
    std::strcpy(rim.Name, "rM2");
    items.Materials.push_back(rim);
    ApplyColourMaterials(items, c);
    // The name rM2 means slot 2 in full, so the stored material takes red 101.
    EXPECT_EQ(items.Materials[0].Colour[0], 101);
}

TEST(CarPieces_Skin, TextureNamesAndPlateWindows)
{
    EXPECT_EQ(CarSkinTextureName("VBA", "RED"), "VBA_RED");
    // Prefix, underscore and 26 letters would make 30 characters; the name is limited to 20.
    EXPECT_EQ(CarSkinTextureName("VBA", "ABCDEFGHIJKLMNOPQRSTUVWXYZ").size(), 20u);
    // The windows are 16 rows high and run from the bottom of a 64-row stack upwards, starting
    // over after four: slot 3 is at 0 and slot 4 is back at 48.
    const int wantV[] = {48, 32, 16, 0, 48, 32};
    for (int slot = 0; slot < 6; slot++) {
        int u, v, w, h;
        NumberPlateWindow(slot, u, v, w, h);
        EXPECT_EQ(v, wantV[slot]) << "slot " << slot;
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 16);
    }
}

TEST(CarPieces_Skin, DownloadOnlyWhatIsMissingAndAllowed)
{
    ScopedWorkDir dir;
    std::filesystem::create_directories("data/skins_x");
    // An empty file is enough, because these cases depend on the file being there and on its time,
    // not on its content.
    FILE* f = std::fopen("data/skins_x/VBA_CACHED.dds", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Each case changes a copy of this query, so a row differs from it only in the fields it sets.
    SkinQuery base = {"NEW", "OLD", "VBA", true, false, 1, true, false, 0xFFFFFFFFu, 0xFFFFFFFFu};
    struct Case {
        const char* what;
        SkinQuery q;
        int want, kind;
    } cases[] = {
        {"empty name",
         [&] {
             SkinQuery q = base;
             q.skin = "";
             return q;
         }(),
         1, 1},
        {"same as now",
         [&] {
             SkinQuery q = base;
             // The skin in use is "OLD", so this row also shows that the comparison ignores case.
             q.skin = "old";
             return q;
         }(),
         0, 1},
        {"skin present",
         [&] {
             SkinQuery q = base;
             q.skinFileExists = true;
             return q;
         }(),
         0, 1},
        {"not in the cache", base, 1, 1},
        {"cached after start-up",
         [&] {
             SkinQuery q = base;
             q.skin = "CACHED";
             // A start time of 0 makes the file created above count as newer than start-up, so it
             // is not fetched again.
             q.startTime = 0;
             return q;
         }(),
         0, 2},
        {"cached long ago, allowed",
         [&] {
             SkinQuery q = base;
             q.skin = "CACHED";
             return q;
         }(),
         1, 2},
        {"cached long ago, dedicated",
         [&] {
             SkinQuery q = base;
             q.skin = "CACHED";
             q.dedicated = true;
             return q;
         }(),
         0, 2},
        {"cached long ago, not allowed",
         [&] {
             SkinQuery q = base;
             q.skin = "CACHED";
             q.sessionAllows = false;
             return q;
         }(),
         0, 2},
    };
    for (const Case& c : cases) {
        // Clearing kind for each row shows that it is written even when the answer is 0: 1 without
        // a cached file, 2 with one.
        int kind = 0;
        EXPECT_EQ(CarSkinNeedsDownload(c.q, kind), c.want) << c.what;
        EXPECT_EQ(kind, c.kind) << c.what;
    }
}

TEST(CarPieces_BodyAttached, DrawingPiecesComeFromTheBodyBesideTheCar)
{
    ObjectModel body;
    BuildVehicleObject(*VehicleBodyByCode("LY"), body);
    auto car = std::make_unique<Car>();
    EXPECT_EQ(FindCarDrawData(*car), nullptr);
    CarDrawBodyAttached(*car, &body, true);
    CarDrawData* draw = FindCarDrawData(*car);
    ASSERT_NE(draw, nullptr);
    // The record points at the caller's model and does not copy it, so the model has to outlive
    // the record's use.
    EXPECT_EQ(draw->body, &body);
    EXPECT_TRUE(draw->modelBuilt);
    EXPECT_EQ(std::strncmp(draw->solidName, "SOL", 3), 0);

    // Without graphics only the body and the part slots are taken.
    Car plain;
    CarDrawBodyAttached(plain, &body, false);
    EXPECT_EQ(CarDrawDataOf(plain).body, &body);
    EXPECT_FALSE(CarDrawDataOf(plain).modelBuilt);
    // The drawing record can be dropped on its own while the car lives on.
    FreeCarDraw(plain);
    EXPECT_EQ(FindCarDrawData(plain), nullptr);
}

TEST(CarPieces_Table, InstalledGraphicsTakeTheDefinitionAndGoWithTheCar)
{
    const CarGraphicsTable saved = CarGraphics;
    InstallCarGraphics();
    CarDefinition def;
    CarColourRecord red = {};
    red.colours[0][0] = 200;
    // The first record is all zero and the second has red 200, so the red byte shows which one was
    // taken.
    def.colours = {CarColourRecord{}, red};
    def.wheelDrawBytes[0] = 7;
    struct Case {
        const char* what;
        int colourIndex;
        bool custom;
        int wantIndex;
        uint8_t wantRed;
    } cases[] = {
        {"second record", 1, false, 1, 200},
        {"custom colour", -1, true, -1, 99},
        {"beyond the records: the first", 5, false, 0, 0},
    };
    for (const Case& c : cases) {
        auto car = std::make_unique<Car>();
        CarColourRecord custom = {};
        custom.colours[0][0] = 99;
        CarLooksRead looks;
        looks.def = &def;
        looks.colourIndex = c.colourIndex;
        looks.customColour = c.custom ? &custom : nullptr;
        looks.partAnimIndex = 3;
        CarGraphics.definitionRead(*car, looks);
        const CarDrawData* draw = FindCarDrawData(*car);
        ASSERT_NE(draw, nullptr) << c.what;
        EXPECT_EQ(draw->colourIndex, c.wantIndex) << c.what;
        EXPECT_EQ(draw->colour.colours[0][0], c.wantRed) << c.what;
        // The whole list of records is kept whichever index was chosen, even for a custom colour.
        EXPECT_EQ(draw->colours.size(), 2u) << c.what;
        EXPECT_EQ(draw->partAnimIndex, 3) << c.what;
        EXPECT_EQ(draw->wheelDrawBytes[0], 7) << c.what;
        const Car* gone = car.get();
        car.reset();
        EXPECT_EQ(FindCarDrawData(*gone), nullptr) << c.what << ": freed with the car";
    }
    CarGraphics = saved;
}

}  // namespace
