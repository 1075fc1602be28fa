/*
 * Builds a car from its definition stream and leaves it set up and placed. A car-table code
 * becomes a path, the file is opened with the global track world set aside, and the stream is
 * parsed into a temporary record before the car is touched. The header goes over first, then
 * engine sound, setup, wheels, axles and body, because ApplyCarSetup and PlaceCar at the end work
 * on all of them. A reload stops after the header and the graphics hook.
 */
#include "physics/carread.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cartable.h"
#include "core/datafile.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/session.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "physics/carbody.h"
#include "physics/carfile.h"
#include "physics/cargraphics.h"
#include "physics/carplace.h"
#include "physics/carsetup.h"
#include "physics/carstate.h"
#include "physics/services.h"
#include "track/world.h"

// Four raw bytes with no terminator added. A reload leaves them alone; a full read writes them
// before the wheels are allocated, so they can also name a car whose read then failed.
char LastCarRead[4] = {};

namespace {

// Vehicle objects built into the program; cars on any other body are marked custom. The
// first two keep their cockpit-following parts as modelled.
const char* const BUILT_IN_OBJECTS[4] = {"MA", "BR", "ES", "GA"};

// count limits the search to the leading entries of the table: with 4 "ES" is built in, with 2 it
// is not. It must not exceed 4.
bool BuiltIn(const char* code, int count)
{
    for (int i = 0; i < count; i++)
        if (std::strcmp(code, BUILT_IN_OBJECTS[i]) == 0)
            return true;
    return false;
}

// Parts that follow the cockpit view (kind 10) on the other bodies sit at the corrected
// mirror positions and tilt.
void FixCockpitParts(ObjectModel& body)
{
    for (ObjectModel& sub : body.subObjects) {
        if (sub.kind != 10)
            continue;
        // The tilt goes to each part of this kind, whether or not its position is one of the two
        // corrected below.
        sub.angleX = sub.angleY = 0x500;
        // Both coordinates must match exactly. The corrected pairs match neither test, so running
        // this again on a shared body changes nothing.
        if (sub.position.x == 0x21FC && sub.position.y == 0xED4D) {
            sub.position.x = 0x2E04;
            sub.position.y = 0xED44;
        } else if (sub.position.x == 0x4101 && sub.position.y == 0x111ED) {
            sub.position.x = 0x61A8;
            sub.position.y = 0x11170;
        }
    }
}

// Runs on a full read and on a reload. RightHandDrive must hold the wanted side beforehand, since
// this can only clear it.
void CopyHeader(Car& car, CarDefinition& def)
{
    car.CarFlags = def.carFlags;
    car.CarFlags2 = def.carFlags2;
    car.ClassIndex = def.classIndex;
    car.GearboxKind = def.gearboxKind;
    car.DriveLayout = def.driveLayout;

    // The engine's physics fields; its sound part stays the car's own.
    EngineRecord& e = car.Engine;
    const EngineRecord& d = def.engine;
    e.Flags = d.Flags;
    e.Displacement = d.Displacement;
    e.Cylinders = d.Cylinders;
    e.Layout = d.Layout;
    e.MaxBoost = d.MaxBoost;
    e.TurboLag = d.TurboLag;
    e.TorqueFactor = d.TorqueFactor;
    e.WidthFactor = d.WidthFactor;
    e.TorqueLimit = d.TorqueLimit;
    e.RevLimit = d.RevLimit;
    e.PeakSpeedFactor = d.PeakSpeedFactor;
    e.InertiaFactor = d.InertiaFactor;

    car.Setups = def.setups;

    car.DriverPos = def.driverPos;
    car.SeatPos = def.seatPos;
    car.SecondSeatPos = def.secondSeatPos;
    car.EnginePos = def.enginePos;
    car.TankPos = def.tankPos;
    car.BodyHeight = def.bodyHeight;
    car.SpareWheelPos = def.spareWheelPos;
    car.ExtraMassPos = def.extraMassPos;
    car.ExtraMass = def.extraMass;
    car.SteerWheelAngle = def.steerWheelAngle;
    car.WheelbaseExt = def.wheelbaseExt;
    car.FuelCapacity = def.fuelCapacity;
    car.ClutchHoldTime = def.clutchHoldTime;
    car.UpShiftTime = def.upShiftTime;
    car.BlipTime = def.blipTime;
    car.AssistFlags = def.assistFlags;

    car.DashKind = def.dashKind;
    car.DashLength = static_cast<uint8_t>(def.dashBlock.size());
    car.DashBytes[0] = def.dashBytes[0];
    car.DashBytes[1] = def.dashBytes[1];
    // Cleared first so that a shorter block on a reload leaves no tail of the longer one.
    std::memset(car.DashBlock, 0, sizeof car.DashBlock);
    if (!def.dashBlock.empty())
        std::memcpy(car.DashBlock, def.dashBlock.data(), def.dashBlock.size());

    // A driver near the centre line has no other side to move to; flag 0x2 keeps the
    // driving position where the model has it.
    if (std::fabs(car.SeatPos.x) < 0.2f || (car.CarFlags & 0x2))
        car.RightHandDrive = 0;
    // Taken after the check above: a right-hand request with the seat at x 0.15 ends as 0 in both
    // fields, at 0.35 it stays 1.
    car.MirroredDriving = car.RightHandDrive ? 1 : 0;
    std::memcpy(car.ShortName, def.shortName, 4);
    // SetupAero adds the base to the setup's wing value to get degrees, and ClampSetup holds that
    // value within the range below. With base 4 and range 0 to 10, an unlocked setting of 12
    // becomes 10 and the wing stands at 14 degrees.
    car.RearWingBase = def.defBytes[DEF_REAR_WING_BASE];
    car.FrontWingBase = def.defBytes[DEF_FRONT_WING_BASE];
    car.RearWingRange[0] = def.defBytes[DEF_REAR_WING_MIN];
    car.RearWingRange[1] = def.defBytes[DEF_REAR_WING_MAX];
    car.FrontWingRange[0] = def.defBytes[DEF_FRONT_WING_MIN];
    car.FrontWingRange[1] = def.defBytes[DEF_FRONT_WING_MAX];
    car.HasAbs = def.defBytes[DEF_HAS_ABS] ? 1 : 0;
}

}  // namespace

bool ReadCarDefinition(Car& car, DataFile& f, int version, int flags, int partAnimIndex,
                       int setupIndex, const CarSetup* customSetup, int colourIndex,
                       const CarColourRecord* customColour, uint32_t colourValue,
                       const char* plateText, bool reload)
{
    CarDefinition def;
    std::string why;
    if (!ReadCarDefinitionRecord(def, f, version, reload, &why)) {
        LogText(("Car definition refused : " + why).c_str());
        return false;
    }
    if (!reload) {
        std::memset(car.PlateText, 0, sizeof car.PlateText);
        // A null text gives an empty plate. A text as long as the array fills it without a
        // terminator, so readers must stop at its size.
        for (size_t i = 0; plateText && i < sizeof car.PlateText && plateText[i]; i++)
            car.PlateText[i] = plateText[i];
        car.PlateIndex = -1;  // the renderer takes a plate slot for the text when drawing
        car.RightHandDrive = (flags & CARREAD_RIGHT_HAND) ? 1 : 0;
    }
    CopyHeader(car, def);
    CarLooksRead looks;
    // Points at a local record, so the graphics hook must copy what it wants to keep before it
    // returns.
    looks.def = &def;
    looks.reload = reload;
    looks.partAnimIndex = partAnimIndex;
    looks.colourIndex = colourIndex;
    looks.customColour = customColour;
    looks.colourValue = colourValue;
    if (reload) {
        if (CarGraphics.definitionRead)
            CarGraphics.definitionRead(car, looks);
        return true;
    }

    // The player's own engine sound for this model (the engine sound editor saves it), else
    // the model's default engine.
    char* named = PhysPlayerEngineName(car.ShortName);
    LoadCarEngine(car.Engine.Sound, named, named ? ENGINE_SOUND_NAME_SIZE : 0, car.ShortName);
    std::memcpy(LastCarRead, car.ShortName, 4);

    car.GearCount = def.gearCount;
    // Only reverse comes from the definition; TakeGearRatios fills neutral and the seven forward
    // slots from the setup.
    car.GearRatios[GEAR_REVERSE] = def.reverseRatio;
    SetShiftTimes(car);

    // The setup in use; the renderer takes the colours after it.
    if (setupIndex == -1 && customSetup) {
        car.Setup = *customSetup;
        car.SetupIndex = -1;
    } else if (setupIndex >= 0 && setupIndex < static_cast<int>(car.Setups.size())) {
        car.Setup = car.Setups[setupIndex].setup;
        car.SetupIndex = setupIndex;
    } else {
        // Also reached by -1 without a custom setup. With three setups, index 2 is taken above and
        // 3 lands here; the list must hold at least one.
        car.Setup = car.Setups[0].setup;
        car.SetupIndex = 0;
        AddMessage("Using default settings", MSG_COLOUR_NORMAL);
    }
    if (CarGraphics.definitionRead)
        CarGraphics.definitionRead(car, looks);

    std::memcpy(car.VehicleCode, def.vehicleCode, 4);
    // Set after CopyHeader, which overwrites CarFlags.
    if (!BuiltIn(car.VehicleCode, 4))
        car.CarFlags |= 0x1;

    car.PartPoints = def.partPoints;
    car.PartLinks = def.partLinks;
    // Failure here leaves the car partly filled, so the caller should discard it.
    if (!CarAllocWheels(car, static_cast<int>(def.wheelPos.size())))
        return false;
    for (int i = 0; i < car.WheelCount; i++)
        car.Wheels[i].BasePos = def.wheelPos[i];
    for (int a = 0; a < 2; a++) {
        // Freed before the assignment below replaces the record that refers to the meshes.
        FreeWheelMeshes(car.AxleDefs[a]);
        car.AxleDefs[a] = def.axleDefs[a];
    }
    // Elements 0 and 1 are the rear and front wings, 2 and 3 the body. SetupAero derives the
    // coefficients from these factors.
    for (int i = 0; i < 4; i++) {
        car.Aero[i].LiftFactor = def.aero[i][0];
        car.Aero[i].DragFactor = def.aero[i][1];
        car.Aero[i].BaseDrag = def.aero[i][2];
    }

    // The body: the vehicle object shared by the cars built on it.
    ObjectModel* body = VehicleObjectByCode(car.VehicleCode);
    // The body may be null, and it is still passed on below.
    if (body && !BuiltIn(car.VehicleCode, 2))
        FixCockpitParts(*body);
    CarBodySetup(car, body);
    if (CarGraphics.bodyAttached)
        CarGraphics.bodyAttached(car, body, GraphicsWanted != 0 && DedicatedLevel < 2);

    ApplyCarSetup(car, false);
    PlaceCar(car, 0.0f, false, false);
    return true;
}

bool ReadCarFile(Car& car, const char* path, int flags, int partAnimIndex, int setupIndex,
                 const CarSetup* customSetup, int colourIndex, const CarColourRecord* customColour,
                 uint32_t colourValue, const char* plateText)
{
    World* world = TrackWorld;
    // Without a world CarMaxLoad uses 9.81 for gravity, so the spring, damper and brake limits do
    // not depend on the loaded track. An empty mass of 1000 kg with two occupants and no lift
    // gives 1140 * 9.81 = 11183 N, hence a spring limit of 130000.
    TrackWorld = nullptr;
    DataFile f;
    int version = 0;
    bool ok = OpenDataFile(f, nullptr, path, CAR_FILE_MAGIC, &version, CAR_FILE_VERSION, false);
    if (ok) {
        ok = version == CAR_FILE_VERSION &&
             ReadCarDefinition(car, f, version, flags, partAnimIndex, setupIndex, customSetup,
                               colourIndex, customColour, colourValue, plateText, false);
        CloseDataFile(f);
    }
    // Reached on success and failure alike; an early return above would leave the game without its
    // track world.
    TrackWorld = world;
    return ok;
}

// The caller owns the returned car and deletes it.
Car* CreateCarByName(const char* shortName)
{
    const int index = CarIndexByCode(shortName);
    if (index < 0) {
        LogText("Unknown car refused");
        return nullptr;
    }
    const char* code = CarModelTable[index].code;
    char path[64];
    std::snprintf(path, sizeof path, "data\\veh\\%s.veh", code);

    Car* car = new Car;
    const bool ok = ReadCarFile(*car, path, 0, -1, 0, nullptr, 0, nullptr, 0, "");
    if (!ok) {
        char line[96];
        std::snprintf(line, sizeof line, "Could not load car : %s", path);
        LogText(line);
        delete car;
        return nullptr;
    }
    return car;
}
