// The venues' scenery: flags on poles, board and flag pictures, the land to the horizon.
#include "zyndata/venue_pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/testfiles.h"
#include "platform/image/jpeg.h"
#include "track/entity.h"
#include "track/flag.h"
#include "track/modelobject.h"
#include "track/section.h"
#include "track/surface.h"
#include "zyndata/venue.h"
#include "zyndata/venue_geometry.h"

namespace {

std::vector<uint8_t> ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<VenueDesc>& Venues()
{
    static std::vector<VenueDesc> venues;
    if (venues.empty()) {
        std::string error;
        EXPECT_TRUE(ReadDefaultVenues(venues, &error)) << error;
    }
    return venues;
}

// How many pixels differ by more than a little from the first: a blank picture has none.
int PixelsUnlikeTheFirst(const std::vector<uint8_t>& rgba)
{
    int n = 0;
    for (size_t i = 4; i + 3 < rgba.size(); i += 4)
        n += std::abs(rgba[i] - rgba[0]) + std::abs(rgba[i + 1] - rgba[1]) +
                 std::abs(rgba[i + 2] - rgba[2]) >
             60;
    return n;
}

}  // namespace

// The boards ask for the names the venue's picture substitution gives them, and every
// picture the data build writes decodes at its size, shows a design (not one flat colour)
// and comes out the same on a second build.
TEST(VenuePictures, WrittenUnderTheLoadedNamesDecodableAndRepeatable)
{
    std::string error;
    TempDir dir("pics");
    ASSERT_TRUE(WriteVenuePictures(dir.Path().c_str(), Venues(), &error)) << error;
    struct Expect {
        const char* venue;
        int board;
        const char* name;
    };
    const Expect names[] = {{"TE", 0, "TE_ADS1.jpg"},
                            {"TE", 4, "TE_ADS5.jpg"},
                            {"TF", 1, "TF_ADS2.jpg"},
                            {"TG", 3, "TG_ADS4.jpg"}};
    for (const Expect& e : names)
        for (const VenueDesc& v : Venues())
            if (v.Code == e.venue)
                EXPECT_EQ(BoardPictureName(v, e.board), e.name);
    int boards = 0;
    for (const VenueDesc& v : Venues()) {
        std::vector<uint8_t> previous;
        for (int b = 0; b < int(v.Boards.size()); ++b, ++boards) {
            for (bool right : {false, true}) {
                std::vector<uint8_t> bytes =
                    ReadWhole(dir.Path() + "/pic/" + BoardPictureName(v, b, right));
                RgbaImage image;
                std::string message;
                ASSERT_TRUE(DecodeJpeg(bytes.data(), bytes.size(), false, &image, &message))
                    << v.Code << " board " << b << ": " << message;
                // Stored turned for the wall strips: u across the wall, v along it.
                EXPECT_EQ(image.width, BOARD_PICTURE_HEIGHT);
                EXPECT_EQ(image.height, BOARD_PICTURE_WIDTH);
                EXPECT_GT(PixelsUnlikeTheFirst(image.rgba), 2000) << v.Code << " board " << b;
            }
            std::vector<uint8_t> a, again;
            MakeBoardPicture(v, b, &a);
            MakeBoardPicture(v, b, &again);
            EXPECT_EQ(a, again);
            EXPECT_NE(a, previous) << v.Code << " boards " << b - 1 << " and " << b << " alike";
            previous = a;
        }
    }
    EXPECT_EQ(boards, 11);
    EXPECT_EQ(BoardPictureName(Venues()[6], 0, true), "TG_ADS1_R.jpg");
    for (int d = 0; d < FLAG_DESIGNS; ++d) {
        std::vector<uint8_t> bytes = ReadWhole(dir.Path() + "/pic/" + FlagPictureName(d));
        RgbaImage image;
        std::string message;
        ASSERT_TRUE(DecodeJpeg(bytes.data(), bytes.size(), false, &image, &message)) << message;
        EXPECT_EQ(image.width, FLAG_PICTURE_WIDTH);
        EXPECT_EQ(image.height, FLAG_PICTURE_HEIGHT);
        EXPECT_GT(PixelsUnlikeTheFirst(image.rgba), 1000) << "flag " << d;
    }
}

// A wall strip's u runs down the left-hand walls and up the right-hand ones, and its v runs
// along the lap (to the right of a viewer on the road facing a left-hand wall): the stored
// board puts each picture pixel where the wall shows it upright.
TEST(VenuePictures, BoardTurnedToReadUprightOnBothWalls)
{
    const int W = BOARD_PICTURE_WIDTH, H = BOARD_PICTURE_HEIGHT;
    std::vector<uint8_t> picture(size_t(W) * H * 4, 0);
    struct Case {
        int px, py;  // in the picture as it reads
        int lx, ly;  // stored for a left-hand wall (column u, row v)
        int rx, ry;  // stored for a right-hand wall
    };
    const Case cases[] = {
        {0, 0, 0, 0, H - 1, W - 1},      // top left: the wall's top, first along
        {W - 1, 0, 0, W - 1, H - 1, 0},  // top right
        {0, H - 1, H - 1, 0, 0, W - 1},  // bottom left: the wall's foot
        {100, 20, 20, 100, H - 1 - 20, W - 1 - 100},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        picture[(size_t(cases[i].py) * W + size_t(cases[i].px)) * 4] = uint8_t(10 + i);
    std::vector<uint8_t> left, right;
    TurnBoardForWall(picture, false, &left);
    TurnBoardForWall(picture, true, &right);
    ASSERT_EQ(left.size(), picture.size());
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(left[(size_t(c.ly) * H + size_t(c.lx)) * 4], 10 + i) << "case " << i;
        EXPECT_EQ(right[(size_t(c.ry) * H + size_t(c.rx)) * 4], 10 + i) << "case " << i;
    }
}

// Every cloth flag hangs from the top of a pole standing on its fixed edge, in the same
// configurations, and its cloth shows one of the flag pictures.
TEST(VenueScenery, EveryFlagHangsFromAPole)
{
    for (const VenueDesc& v : Venues()) {
        VenueWorld w;
        std::string error;
        ASSERT_TRUE(BuildVenueWorld(v, w, &error)) << error;
        ASSERT_GT(w.ObjectDefs.size(), size_t(VENUE_POLE_DEF));
        const ObjectDef& def = w.ObjectDefs[VENUE_POLE_DEF];
        ASSERT_EQ(def.ObjKind, OBJ_KIND_ROUND);
        ASSERT_EQ(def.Shape, &w.PoleShape);
        EXPECT_EQ(def.PhysicsKind, OBJ_NO_PHYSICS);
        EXPECT_EQ(def.ObjByte3, 0) << "a pole is no pit object";
        float top = 0;
        for (const FloatPair& p : w.PoleShape.Profile.items)
            top = std::max(top, p.b);
        int flags = 0;
        for (WorldEntity* e : w.Entities) {
            if (e->TypeId() != ENT_FLAG)
                continue;
            auto* f = static_cast<ClothFlag*>(e);
            ++flags;
            int poles = 0;
            for (WorldEntity* o : w.Entities) {
                // Configurations that share a finish line have flags on the same spots,
                // each with its own pole.
                if (o->TypeId() != ENT_MODEL || o->X != f->X || o->Y != f->Y ||
                    o->ConfigMask != f->ConfigMask)
                    continue;
                auto* m = static_cast<ModelObject*>(o);
                ASSERT_EQ(m->DefIndex, VENUE_POLE_DEF) << v.Code;
                EXPECT_NEAR(m->Height + top, f->TopHeight + VENUE_POLE_ABOVE_CLOTH, 1e-3) << v.Code;
                ++poles;
            }
            EXPECT_EQ(poles, 1) << v.Code << " flag " << flags;
            ASSERT_LT(f->MaterialIndex, w.Materials.Materials.size());
            const WorldMaterial& m = w.Materials.Materials[f->MaterialIndex];
            bool known = false;
            for (int d = 0; d < FLAG_DESIGNS; ++d)
                known |= FlagPictureName(d) == m.Texture;
            EXPECT_TRUE(known) << v.Code << " cloth texture " << m.Texture;
        }
        EXPECT_EQ(flags > 0, v.FinishFlags > 0) << v.Code;
    }
}

// The land is drawn only: no surface of it is ground or solid, its middle lies below the
// venue's lowest ground, and it reaches out to the horizon all round.
TEST(VenueScenery, LandReachesTheHorizonBelowAndApartFromTheGround)
{
    for (const VenueDesc& v : Venues()) {
        VenueWorld w;
        std::string error;
        ASSERT_TRUE(BuildVenueWorld(v, w, &error)) << error;
        ASSERT_EQ(w.LandSurfaces.size(), size_t(VENUE_LAND_WEDGES)) << v.Code;
        int32_t lowest = INT32_MAX;
        std::vector<const SectionEntity*> land;
        for (int i : w.LandSurfaces) {
            auto* s = static_cast<CurveSurface*>(w.Entities[size_t(i)]);
            ASSERT_EQ(s->TypeId(), ENT_SURFACE);
            EXPECT_EQ(s->IsGround(), 0) << v.Code;
            EXPECT_EQ(s->ConfigMask, -1) << v.Code;
            for (int k = 0; k < s->StripCount; ++k)
                EXPECT_EQ(s->Strips[k].StripSolid, 0) << v.Code;
            land.push_back(static_cast<const SectionEntity*>(w.Entities[s->SectionIndexA]));
        }
        for (WorldEntity* e : w.Entities) {
            if (e->TypeId() != ENT_SECTION || std::find(land.begin(), land.end(), e) != land.end())
                continue;
            auto* s = static_cast<SectionEntity*>(e);
            for (int i = 0; i < s->PointCount; ++i)
                lowest = std::min(lowest, s->Points[i].PointHeight);
        }
        double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
        for (const SectionEntity* s : land) {
            // Points 0 and 1 (the middle and the field's edge) lie flat under the ground.
            EXPECT_LE(s->Points[0].PointHeight, lowest - int32_t(VENUE_LAND_BELOW * 65536) + 1);
            EXPECT_EQ(s->Points[1].PointHeight, s->Points[0].PointHeight);
            const SectionPoint& far = s->Points[s->PointCount - 1];
            double x = s->X / 65536.0 + far.Lateral / 65536.0 * std::cos(s->Heading);
            double y = s->Y / 65536.0 + far.Lateral / 65536.0 * std::sin(s->Heading);
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
        EXPECT_NEAR(x1 - x0, 2 * VENUE_LAND_RADIUS, 50.0) << v.Code;
        EXPECT_NEAR(y1 - y0, 2 * VENUE_LAND_RADIUS, 50.0) << v.Code;
    }
}
