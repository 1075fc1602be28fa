#include "zyndata/vob_bodies.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/cartable.h"
#include "model/objectmodel.h"
#include "physics/carfile.h"
#include "platform/os/folders.h"
#include "zyndata/car_models.h"
#include "zyndata/default_cars.h"
#include "zyndata/hmn_file.h"
#include "zyndata/vob_file.h"

// Proportions from road cars of each kind: a city car is short and tall, a sports coupe
// long and low, single-seaters narrow between wheels that stand outside the body, and the
// micro racer a kart-like frame a hand's breadth off the ground.
const VehicleBody VehicleBodies[VEHICLE_BODY_COUNT] = {
    // code char.            wb    fo    ro    hw    h     clr   r     ht    cf    cr    roof w  u
    // style
    {"AR", "city car", 2.40f, 0.65f, 0.55f, 0.80f, 1.46f, 0.14f, 0.28f, 0.70f, 0.30f, 0.85f, 0.82f,
     0, 0, BODY_CLOSED},
    {"BR", "hatchback", 2.50f, 0.85f, 0.65f, 0.85f, 1.42f, 0.13f, 0.30f, 0.73f, 0.33f, 0.85f, 0.80f,
     0, 0, BODY_CLOSED},
    {"CA", "roadster", 2.30f, 0.80f, 0.75f, 0.84f, 1.20f, 0.12f, 0.29f, 0.72f, 0.40f, 0.62f, 0.80f,
     0, 0, BODY_OPEN},
    {"DU", "sports coupe", 2.55f, 0.95f, 0.80f, 0.90f, 1.25f, 0.11f, 0.31f, 0.77f, 0.38f, 0.72f,
     0.72f, 0, 0, BODY_CLOSED},
    {"ES", "hatchback", 2.55f, 0.85f, 0.65f, 0.86f, 1.40f, 0.13f, 0.30f, 0.74f, 0.33f, 0.86f, 0.80f,
     0, 0, BODY_CLOSED},
    {"FI", "lightweight", 2.30f, 0.55f, 0.55f, 0.80f, 1.05f, 0.10f, 0.28f, 0.72f, 0.40f, 0.60f,
     0.70f, 0, 0, BODY_OPEN},
    {"GA", "rear-drive coupe", 2.70f, 0.95f, 0.85f, 0.90f, 1.33f, 0.13f, 0.32f, 0.77f, 0.38f, 0.74f,
     0.76f, 0, 0, BODY_CLOSED},
    {"HO", "micro racer", 1.05f, 0.35f, 0.30f, 0.50f, 0.60f, 0.04f, 0.13f, 0.56f, 0.45f, 0.70f,
     0.60f, 0, 0, BODY_KART},
    {"IV", "grand tourer", 2.70f, 1.00f, 0.90f, 0.95f, 1.25f, 0.12f, 0.33f, 0.80f, 0.40f, 0.72f,
     0.72f, 0, 0, BODY_CLOSED},
    {"JA", "single-seater", 2.50f, 0.75f, 0.55f, 0.38f, 0.95f, 0.07f, 0.275f, 0.74f, 0.45f, 0.70f,
     0.55f, 2, 0, BODY_SINGLE_SEATER},
    {"KE", "GT racer", 2.70f, 1.00f, 0.85f, 1.00f, 1.15f, 0.08f, 0.33f, 0.83f, 0.40f, 0.72f, 0.70f,
     1, 1, BODY_CLOSED},
    {"LY", "winged single-seater", 2.85f, 0.95f, 0.75f, 0.42f, 0.95f, 0.05f, 0.33f, 0.80f, 0.45f,
     0.70f, 0.55f, 2, 1, BODY_SINGLE_SEATER},
    {"MA", "touring car", 2.60f, 0.85f, 0.85f, 0.87f, 1.40f, 0.14f, 0.316f, 0.74f, 0.33f, 0.82f,
     0.80f, 0, 0, BODY_CLOSED},
};

const VehicleBody* VehicleBodyByCode(const char* code)
{
    if (!code)
        return nullptr;
    for (const VehicleBody& b : VehicleBodies)
        if (std::strcmp(b.code, code) == 0)
            return &b;
    return nullptr;
}

namespace {

// One cross-section of the hull: three points on the right side, bottom to top (half width
// and height), each with a mirror twin on the left.
struct Section {
    float y;
    float w[3];
    float z[3];
};

// The hull as a run of sections from the nose to the tail: sides as twin strips, the top as
// quads across the centre line, one flat quad underneath and a fan over each end.
void AddShell(ObjectModel& m, const std::vector<Section>& sections, int lod, const float centre[3])
{
    std::vector<uint16_t> first;
    for (const Section& s : sections) {
        first.push_back(static_cast<uint16_t>(m.points.size()));
        for (int k = 0; k < 3; k++)
            VobAddPoint(m, s.w[k], s.y, s.z[k], true);
    }
    const uint16_t T = REF_TWIN;
    const size_t n = sections.size();
    const int part = BODY_PART_HULL;
    for (size_t i = 0; i + 1 < n; i++) {
        const uint16_t a = first[i], b = first[i + 1];
        for (int k = 0; k < 2; k++) {
            VobAddOutwardTriangle(m, uint16_t(a + k), uint16_t(b + k), uint16_t(b + k + 1), centre,
                                  part, lod, TRI_TWIN);
            VobAddOutwardTriangle(m, uint16_t(a + k), uint16_t(b + k + 1), uint16_t(a + k + 1),
                                  centre, part, lod, TRI_TWIN);
        }
        VobAddOutwardTriangle(m, uint16_t(a + 2), uint16_t(b + 2), uint16_t((b + 2) | T), centre,
                              part, lod);
        VobAddOutwardTriangle(m, uint16_t(a + 2), uint16_t((b + 2) | T), uint16_t((a + 2) | T),
                              centre, part, lod);
    }
    const uint16_t nb = first[0], tb = first[n - 1];
    VobAddOutwardTriangle(m, nb, tb, uint16_t(tb | T), centre, part, lod);
    VobAddOutwardTriangle(m, nb, uint16_t(tb | T), uint16_t(nb | T), centre, part, lod);
    for (uint16_t e : {nb, tb}) {
        const uint16_t ring[6] = {e,
                                  uint16_t(e + 1),
                                  uint16_t(e + 2),
                                  uint16_t((e + 2) | T),
                                  uint16_t((e + 1) | T),
                                  uint16_t(e | T)};
        for (int k = 1; k < 5; k++)
            VobAddOutwardTriangle(m, ring[0], ring[k], ring[k + 1], centre, part, lod);
    }
}

void AddMarker(ObjectModel& m, const char* name, int kind, float x, float y, float z)
{
    ObjectModel marker;
    ObjectModelInit(&marker);
    std::snprintf(marker.name, sizeof marker.name, "%s", name);
    marker.kind = static_cast<uint8_t>(kind);
    marker.flags |= MODEL_NO_GROUPS;
    marker.position = {FxFromFloat(x), FxFromFloat(y), FxFromFloat(z)};
    m.subObjects.push_back(marker);
}

// Sections of the hull, nose to tail.
std::vector<Section> HullSections(const VehicleBody& b)
{
    const float r = b.wheelRadius;
    const float nose = b.wheelbase / 2 + b.frontOverhang;
    const float tail = -(b.wheelbase / 2 + b.rearOverhang);
    const float length = nose - tail;
    const float bottom = b.clearance - r;
    const float roof = b.height - r;
    const float hw = b.halfWidth;
    const bool open = b.wings > 0 || b.height < 1.0f;  // single-seaters and the micro racer
    // Bonnet and boot heights: a saloon's shoulder sits about 60 % up its height; an open
    // car's body is one low tub under the driver's head.
    const float shoulder = bottom + (roof - bottom) * (open ? 0.55f : 0.58f);
    const float bonnet = bottom + (roof - bottom) * (open ? 0.35f : 0.50f);
    const float cabinFront = nose - b.cabinFront * length;
    const float cabinRear = nose - b.cabinRear * length;
    const float rw = hw * b.roofShare;
    auto section = [&](float y, float bottomW, float beltW, float topW, float topZ, float beltZ) {
        return Section{y, {bottomW, beltW, topW}, {bottom + 0.05f, beltZ, topZ}};
    };
    return {
        section(nose, hw * 0.80f, hw * 0.90f, hw * 0.70f, bonnet - 0.05f, (bottom + bonnet) / 2),
        section(cabinFront, hw * 0.95f, hw, rw, roof, shoulder),
        section(cabinRear, hw * 0.95f, hw, rw, roof - 0.03f, shoulder),
        section(tail, hw * 0.85f, hw * 0.92f, hw * 0.75f, shoulder - 0.02f,
                (bottom + shoulder) / 2),
    };
}

// The seat and driver position of the first car built on the body.
BodySeat SeatOf(const VehicleBody& b)
{
    const float seatZ = b.clearance - b.wheelRadius + 0.1f;
    BodySeat seat = {{0.0f, 0.0f, seatZ},
                     {DRIVER_EYE_IN_SEAT[0], DRIVER_EYE_IN_SEAT[1], seatZ + DRIVER_EYE_IN_SEAT[2]},
                     true,
                     0};
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        if (std::strcmp(VehicleObjectTable[CarModelTable[i].vehicleObject].code, b.code) != 0)
            continue;
        CarDefinition def;
        if (!DefaultCarDefinition(i, def))
            break;
        seat = {{def.seatPos.x, def.seatPos.y, def.seatPos.z},
                {def.driverPos.x, def.driverPos.y, def.driverPos.z},
                (def.carFlags & 0x2) != 0,
                def.dashKind};
        break;
    }
    return seat;
}

}  // namespace

void BuildVehicleObject(const VehicleBody& b, ObjectModel& m)
{
    ObjectModelInit(&m);
    std::snprintf(m.name, sizeof m.name, "%s", b.code);
    m.flags = MODEL_FRESH_FLAGS | MODEL_NO_GROUPS | MODEL_LIGHTS_NAMED;
    m.lodCount = BODY_LOD_COUNT;
    m.groupCount = 1;
    for (int i = 0; i < BODY_LOD_COUNT; i++)
        m.lodFar[i] = BODY_LOD_FAR[i] * 65536;
    std::snprintf(m.partNames[0], sizeof m.partNames[0], "main");
    AddBodyMaterials(b, m);

    const float bottom = b.clearance - b.wheelRadius;
    const float roof = b.height - b.wheelRadius;
    const float centre[3] = {0.0f, 0.0f, (bottom + roof) / 2};
    AddShell(m, HullSections(b), BODY_HULL_LOD, centre);
    AddDrawnBody(b, SeatOf(b), m);

    // Aerodynamic markers: the body's centre of pressure a little ahead of the middle and
    // half way up; wings where the drawn ones are.
    AddMarker(m, "aero_body", 9, 0.0f, 0.05f * b.wheelbase, bottom + 0.45f * (roof - bottom));
    if (b.undertray)
        AddMarker(m, "aero_floor", 8, 0.0f, 0.0f, bottom);
    float y, z, half;
    if (BodyWingPlace(b, true, &y, &z, &half))
        AddMarker(m, "aero_rwing", 6, 0.0f, y, z);
    if (BodyWingPlace(b, false, &y, &z, &half))
        AddMarker(m, "aero_fwing", 7, 0.0f, y, z);
}

bool WriteDefaultVehicleObjects(const char* dataFolder, std::string* error)
{
    const std::string folder = std::string(dataFolder) + "/veh";
    if (!MakeFolder(folder.c_str(), error))
        return false;
    for (const VehicleBody& b : VehicleBodies) {
        ObjectModel m;
        BuildVehicleObject(b, m);
        const std::string path = folder + "/" + b.code + ".vob";
        if (!WriteVobFile(path.c_str(), m, OBJECT_MODEL_VERSION, error))
            return false;
    }
    return true;
}
