/*
 * Answers what the race logic, track, layout and network code ask of the running race screen, and
 * puts cars into and out of the session. The functions work on two shared globals, RaceScreen and
 * CurrentRace, and check for null because either can be absent. A joining car passes through
 * AddRaceCar, which loads it into its slot, gives it a grid index, places it, enters it in the
 * physics list and then settles who views or drives it; RemoveRaceCar undoes this and frees the
 * car last. Per-car race state lives in a fixed table keyed by the car's address, so it has to be
 * forgotten when a car is freed. RaceScreenInstallHooks connects the callbacks through which the
 * lower layers reach this code.
 */
#include "racescreen/raceservices.h"
#include "race/carrace.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cartable.h"
#include "core/datafile.h"
#include "core/fixed.h"
#include "core/messages.h"
#include "core/random.h"
#include "core/session.h"
#include "core/strings.h"
#include "hud/editor.h"
#include "hud/hud.h"
#include "net/connrecord.h"
#include "net/session.h"
#include "physics/car.h"
#include "physics/carfile.h"
#include "physics/carread.h"
#include "physics/carstate.h"
#include "physics/physworld.h"
#include "physics/racehooks.h"
#include "race/aidriver.h"
#include "race/carhooks.h"
#include "race/knowledge.h"
#include "race/lesson.h"
#include "race/packetqueue.h"
#include "race/pitlane.h"
#include "race/progress.h"
#include "race/racerecord.h"
#include "race/results.h"
#include "race/session.h"
#include "racescreen/cameras.h"
#include "racescreen/racescreen.h"
#include "racescreen/racestart.h"
#include "render/carpieces.h"
#include "sound/sound.h"
#include "track/layout.h"
#include "track/lightmap.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"
#include "ui/commands.h"

namespace {

// Set while AddRaceCar places a car that joins a running session: in an autocross layout such a
// car starts at the route's start, where the cars of the start take garage slots.
int PlacingJoiningCarFlag = 0;

constexpr int RACE_CAR_STATES = 64;
// Entries are matched by Owner, and a null Owner marks a free one. The table holds its entries in
// place, so a returned pointer stays usable until that entry is forgotten or taken back.
RaceCarState CarStates[RACE_CAR_STATES];

// Compares addresses without reading the car, so it can be asked about a car that has already been
// freed.
bool CarInRace(const Car* car)
{
    if (!CurrentRace || !car)
        return false;
    for (int i = 0; i < CurrentRace->PlayerCount && i < MAX_PLAYERS; ++i)
        if (CurrentRace->Slots[i].Car == car)
            return true;
    return false;
}

// Gives null for an index outside the current race. A slot that is returned may still have no car,
// so callers check Car separately.
PlayerSlot* SlotAt(int index)
{
    if (!CurrentRace || index < 0 || index >= CurrentRace->PlayerCount || index >= MAX_PLAYERS)
        return nullptr;
    return &CurrentRace->Slots[index];
}

bool BytesAreZero(const void* p, size_t n)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (bytes[i])
            return false;
    return true;
}

// Reads the definition with the slot's choices (the driver figure is the join's entry of the
// driver model); the track world is set aside meanwhile so the placement inside the reader
// looks at none.
bool ReadSlotCar(Car& car, const PlayerSlot& slot, const char* path)
{
    CarSetup setup = {};
    // An empty setup or colour record means the definition's first.
    const bool custom = !BytesAreZero(slot.Look.Setup, SETUP_BYTES);
    // The setup and the colour are tested separately, so a slot can bring its own colour and still
    // take the definition's first setup, or the other way round.
    const bool colour = !BytesAreZero(&slot.Look.Colour, sizeof slot.Look.Colour);
    if (custom)
        SetupFromBytes(setup, slot.Look.Setup);
    // The ninth byte stays zero and ends the string, since a plate may fill all 8 bytes copied
    // from the join.
    char plate[9] = {};
    std::memcpy(plate, slot.Join.Plate, 8);
    const int flags = (slot.Join.Flags & PLAYER_DRIVER_LEFT) ? 0 : CARREAD_RIGHT_HAND;
    return ReadCarFile(car, path, flags, slot.Join.DriverModel, custom ? -1 : 0,
                       custom ? &setup : nullptr, colour ? -1 : 0,
                       colour ? &slot.Look.Colour : nullptr, 0, plate);
}

}  // namespace

// The laps code is tested before the session kind, so a session without laps is called practice
// whatever SessionKind holds.
const char* RaceTypeName()
{
    if (!CurrentRace || CurrentRace->LapsCode == 0)
        return "practice session";
    return SessionKind == SESSION_QUALIFY ? "qualifying" : "race";
}

int IsWatchingOnly()
{
    return RaceScreen ? RaceScreen->WatchOnly : 0;
}

void SetRaceScreenPending()
{
    if (RaceScreen)
        RaceScreen->KeepControlsUnderChild = 1;
}

int LayoutEditorFlag()
{
    return RaceScreen ? RaceScreen->EditorOpen : 0;
}

int InLayoutEditor()
{
    return LayoutEditorFlag();
}

void RequestLapDataName()
{
    if (RaceScreen)
        RaceScreen->LapDataNameRequest = 1;
}

// Gives the joining countdown as text, or null when no wait applies: no laps, autocross, offline,
// a multiplayer replay, lights not yet in state 4, or 12 s already past. The text sits in a static
// buffer that the next call overwrites.
const char* RaceTimeText(const char* label)
{
    // Steps of 0.01 s after the green light in which joining waits.
    constexpr int32_t kJoinWaitSteps = 1200;
    if (!RaceScreen || !CurrentRace || !TrackWorld || TrackWorld->StartLightState != 4 ||
        AutocrossActive || !RaceHasLaps() || !MpModeOn || MprPlaybackOn)
        return nullptr;
    // StartDelay is in seconds and StepCount in steps of 0.01 s. With a delay of 10 and step 1650,
    // 650 steps have passed since the start and the text shows 12 - 6 = 6; the last value shown
    // before the wait ends is 1.
    const int64_t sinceStart =
        int64_t(CurrentRace->StepCount) - 100 * int64_t(CurrentRace->StartDelay);
    if (sinceStart >= kJoinWaitSteps)
        return nullptr;
    static char text[64];
    std::snprintf(text, sizeof text, "%s (%d)", label ? label : "", int(12 - sinceStart / 100));
    return text;
}

// Cues of cars other than the viewed one are dropped, so the sound follows the view and not the
// own car.
void CarSoundCue(const Car* car, int kind)
{
    if (RaceScreen && car && car == RaceScreen->ViewedCar)
        PlayUiSample(kind == 3 ? 4 : 3);
}

int ExternalCameraActive()
{
    if (!RaceScreen)
        return 0;
    return ViewMode == 1 || ViewMode == 2 || RaceScreen->EditorOpen ? 1 : 0;
}

int IsPlayerCar(const Car* car)
{
    return RaceScreen && car && car == RaceScreen->OwnCar ? 1 : 0;
}

Car* ViewedCar()
{
    return RaceScreen ? RaceScreen->ViewedCar : nullptr;
}

// Gives up local driving without removing the car. InfoDisplayMode is reset even when there is no
// own car to drop.
void DropOwnCar()
{
    InfoDisplayMode = 0;
    if (!RaceScreen || !CurrentRace || !RaceScreen->OwnCar)
        return;
    // The car stays in the race, driven from elsewhere (a driver change, a spectating owner).
    MakeCarRemote(*RaceScreen->OwnCar);
    RaceScreen->OwnCar = nullptr;
    SetViewModeChecked(2);
}

// The counterpart of DropOwnCar: the slot's car becomes the own car, is made local again and is
// viewed.
void ViewPlayerCar(int slotIndex)
{
    PlayerSlot* slot = SlotAt(slotIndex);
    if (!RaceScreen || !slot || !slot->Car)
        return;
    Car* car = slot->Car;
    RaceScreen->OwnCar = car;
    MakeCarLocal(*car);
    ViewCarChecked(car);
    DefaultViewMode();
    RunScript(car->ShortName);
    // Records the setup the car has at the moment of the takeover as its starting setup. The state
    // is null when the table has no room, and the step is then skipped.
    if (RaceCarState* state = RaceCarStateOf(car))
        SetupToBytes(car->Setup, state->SetupAtStart);
}

// Finds the car's entry or creates a blank one, so asking about an unknown car takes up a place in
// the table. Null comes back for a null car, or when cars in the race hold all 64 entries.
RaceCarState* RaceCarStateOf(const Car* car)
{
    if (!car)
        return nullptr;
    RaceCarState* free = nullptr;
    for (RaceCarState& s : CarStates) {
        if (s.Owner == car)
            return &s;
        // Remembers the first free entry but keeps searching, because the car's own entry may come
        // later in the table.
        if (!free && !s.Owner)
            free = &s;
    }
    if (!free) {
        // Cars released with their slots leave entries behind: take back those no slot holds.
        for (RaceCarState& s : CarStates)
            if (!CarInRace(s.Owner))
                s = RaceCarState{};
        for (RaceCarState& s : CarStates)
            if (!s.Owner) {
                free = &s;
                break;
            }
    }
    if (!free)
        return nullptr;
    *free = RaceCarState{};
    free->Owner = car;
    return free;
}

// The pit lane's record goes with it: a car made later at the same address must not take
// over a freed car's pit state.
void ForgetRaceCarState(const Car* car)
{
    for (RaceCarState& s : CarStates)
        if (s.Owner == car)
            s = RaceCarState{};
    ForgetPitState(car);
}

// Builds the path of the car's definition file from a code or a name, trying the code first. On an
// unknown car out is left as an empty string.
bool PlayerCarPath(const char* carName, char* out, int outSize)
{
    if (!out || outSize <= 0)
        return false;
    out[0] = 0;
    if (!carName || !carName[0])
        return false;
    int index = CarIndexByCode(carName);
    if (index < 0)
        index = CarIndexByName(carName);
    if (index < 0)
        return false;
    const int n =
        std::snprintf(out, size_t(outSize), "data\\veh\\%s.veh", CarModelTable[index].code);
    // snprintf returns the length the whole path needs without its terminator, so a result equal
    // to outSize already means it was cut short.
    return n > 0 && n < outSize;
}

// Reads the slot's car completely before touching the old one, so a failed read leaves the slot
// with the car it had.
bool LoadPlayerCar(int slotIndex)
{
    PlayerSlot* slot = SlotAt(slotIndex);
    if (!slot || !slot->Look.CarName[0])
        return false;
    char path[64];
    Car* car = nullptr;
    if (PlayerCarPath(slot->Look.CarName, path, int(sizeof path))) {
        car = new Car;
        const int type = slot->Join.Type;
        // Set before the definition is read, so the reader already sees the car as remote. In a
        // multiplayer replay this holds for local player types too.
        if (type == PLAYER_REMOTE_HUMAN || type == PLAYER_REMOTE_AI || MprPlaybackOn)
            car->IsRemote = 1;
        if (!ReadSlotCar(*car, *slot, path)) {
            delete car;
            car = nullptr;
        }
    }
    if (!car) {
        char line[96];
        std::snprintf(line, sizeof line, "Could not load %s^8's car", DisplayText(slot->Join.Name));
        ErrorMessage(line);
        if (RaceScreen)
            CurrentRace->CarsOk = 0;
        return false;
    }
    // With no race screen there is no session to put the car in, so the new car is freed and the
    // slot stays as it was.
    if (!RaceScreen) {
        delete car;
        return false;
    }
    if (TrackWorld)
        car->Follower = NewPathFollower();
    delete slot->Car;
    ForgetRaceCarState(slot->Car);
    slot->Car = car;
    // The new car may have the address of one released earlier whose entry was left behind;
    // clearing it keeps old race and pit state from passing to the new car.
    ForgetRaceCarState(car);
    if (GameMode == GAME_MODE_LIVE && slot->Join.Type == PLAYER_LOCAL_HUMAN && !car->IsRemote)
        RunScript(car->ShortName);
    if (GameMode == GAME_MODE_LIVE && slot->Join.Type == PLAYER_LOCAL_AI) {
        int skill = CurrentRace->SkillLevel;
        // In a lesson the skill falls with the slot number and stops at 0: slot 0 gets 4, slot 1
        // gets 2, slot 2 and later get 0.
        if (LessonState != 0)
            skill = 2 * (2 - slotIndex) > 0 ? 2 * (2 - slotIndex) : 0;
        // The driver is created for one particular car, so a replaced car needs a new driver.
        DestroyAiDriver(slot->Ai);
        slot->Ai = CreateAiDriver(car, skill);
    }
    // Comes last because it works on the car now stored in the slot.
    SetCarPathLearning(slotIndex);
    return true;
}

// Returns the lowest grid index that no other slot holds, or -1 when all are taken. The slot given
// as skip is left out so that its own old index does not block it. With 0, 1 and 3 in use
// elsewhere the result is 2.
int FreeGridIndex(int skip)
{
    if (!CurrentRace)
        return 0;
    bool used[MAX_PLAYERS] = {};
    // The range check on GridIndex keeps an out-of-range value from writing past the end of used.
    for (int i = 0; i < CurrentRace->PlayerCount && i < MAX_PLAYERS; ++i)
        if (i != skip && CurrentRace->Slots[i].Join.GridIndex < MAX_PLAYERS)
            used[CurrentRace->Slots[i].Join.GridIndex] = true;
    for (int g = 0; g < MAX_PLAYERS; ++g)
        if (!used[g])
            return g;
    return -1;
}

bool AddRaceCar(int slotIndex, AddPlace* place)
{
    if (place)
        *place = ADD_ON_GRID;
    PlayerSlot* slot = SlotAt(slotIndex);
    if (!slot || !RaceScreen)
        return false;
    RaceScreenRec& screen = *RaceScreen;
    // The answer is kept in a variable because loading can change the slot's car; the same value
    // then decides both raising and lowering CarsLoading.
    const int loading = AllLocalCarsReady();
    if (loading)
        CarsLoading = 1;
    LoadPlayerCar(slotIndex);
    if (loading)
        CarsLoading = 0;
    slot->Join.Flags &= uint16_t(~PLAYER_IN_PITS);
    const int grid = FreeGridIndex(slotIndex);
    // A full grid gives -1, which would become 255 in the unsigned byte, so index 0 is used
    // instead.
    slot->Join.GridIndex = uint8_t(grid < 0 ? 0 : grid);
    slot->Join.NoGridPlace = 0;
    Car* car = slot->Car;
    if (!car)
        return false;
    const bool lightsDone = !TrackWorld || TrackWorld->StartLightState == 4;
    // A session without laps always sends the joiner to the pits. One with laps does so only once
    // the lights are done, except in autocross, where the car starts on the route.
    const bool inPits = !RaceHasLaps() || (lightsDone && !AutocrossActive);
    if (inPits)
        slot->Join.NoGridPlace = 1;
    // The flag is read through the PlacingJoiningCar hook during placement, so it must be up for
    // exactly this call; left set, later placements would count as joins.
    PlacingJoiningCarFlag = 1;
    PlaceRaceCar(screen, slotIndex, inPits ? 1 : 0, 0);
    PlacingJoiningCarFlag = 0;
    PhysListPush(screen.Physics, car);

    const int type = slot->Join.Type;
    if (!screen.WatchOnly) {
        if (type == PLAYER_LOCAL_HUMAN) {
            screen.OwnCar = car;
            SetViewedCar(screen, car);
            DefaultViewMode();
        } else if (type == PLAYER_LOCAL_AI && slot->Ai) {
            AiDriverReset(*slot->Ai, inPits ? 2 : 0);
        }
    } else if (ViewedCarKind(screen, *slot) == PLAYER_SEEK_VIEWED) {
        SetViewedCar(screen, car);
    }
    // With nobody local in the race and nothing in view, the first car to arrive gets the view.
    if (!screen.ViewedCar && !LocalPlayerInRace(*CurrentRace))
        SetViewedCar(screen, car);
    if (AutocrossActive) {
        // Autocross timing starts after the car's own delay, counted from now: at step 5000 with a
        // delay of 10 s the start step is 6000.
        RaceOf(car).RaceStartStep = CurrentRace->StepCount + CurrentRace->StartDelay * 100;
        slot->Join.NoGridPlace = 1;
    } else if (lightsDone) {
        // RaceStartsGreen starts the timing of the cars present at the green light; a car that
        // joins later missed that and is started here.
        CarRaceInit(car);
    }
    if (CurrentRace->HotLapMode)
        RequestStartRace();
    if (place)
        *place = inPits ? ADD_IN_PITS : ADD_ON_GRID;
    return true;
}

void RemoveRaceCar(int slotIndex)
{
    PlayerSlot* slot = SlotAt(slotIndex);
    if (!RaceScreen || !slot || !slot->Car)
        return;
    RaceScreenRec& screen = *RaceScreen;
    Car* car = slot->Car;
    // The slot is emptied first, so that code run below which goes through the slots no longer
    // finds the leaving car. The car itself is deleted only after the view, the physics list and
    // the state table have let go of it.
    slot->Car = nullptr;
    const int conn = slot->Join.Conn;
    if (MpModeOn && conn < ConnRecordCount && conn < MAX_CONNS) {
        Conns[conn].InRaceVote = 0;
        Conns[conn].CarInRace = 0;
    }
    // The own car is dropped before the view is changed, so the view falls back to OwnCar only if
    // that is a different car. Otherwise it becomes null and the next step looks for another car.
    if (screen.OwnCar == car)
        DropOwnCar();
    if (screen.ViewedCar == car)
        SetViewedCar(screen, screen.OwnCar);
    if (!screen.ViewedCar) {
        SetViewMode(screen, 2);
        CycleViewedCar(screen, 0);
    }
    PhysListRemove(screen.Physics, car);
    // Results not yet confirmed wait for the field again: a leaver can no longer beat them.
    if (SessionKind == SESSION_RACE && !AutocrossActive)
        ResultsChanged(*CurrentRace);
    ForgetRaceCarState(car);
    delete car;
}

// Tells whether no local driver is busy driving. Offline, in a multiplayer replay and once a vote
// has a result the answer is 1 without looking at the cars.
int AllLocalCarsReady()
{
    if (!RaceScreen || !CurrentRace || !MpModeOn || MprPlaybackOn || VoteResult != 0)
        return 1;
    for (int i = 0; i < CurrentRace->PlayerCount && i < MAX_PLAYERS; ++i) {
        const PlayerSlot& slot = CurrentRace->Slots[i];
        const Car* car = slot.Car;
        if (!car || slot.Join.Type != PLAYER_LOCAL_HUMAN)
            continue;
        // A car counts as ready after standing for 800 steps, 8 s, without a pit hold. Stopped at
        // step 4300 and asked at step 5000, it has stood for 700 steps and is not ready yet.
        if (!car->Stopped || car->PitHold || int64_t(car->StepCount) - car->StopStep < 800)
            return 0;
    }
    return 1;
}

// Credits an object hit to the nearest car within reach of the point, and reports it only if a
// local human drives that car. If the nearest is an AI or remote car, nothing happens, even with a
// local car also in reach.
void ReportObjectHit(const FxVector& point, float radius)
{
    if (!CurrentRace)
        return;
    const PlayerSlot* nearest = nullptr;
    double best = 0.0;
    for (int i = 0; i < CurrentRace->PlayerCount && i < MAX_PLAYERS; ++i) {
        const PlayerSlot& slot = CurrentRace->Slots[i];
        if (!slot.Car)
            continue;
        // Positions are fixed point with 65536 units to the metre, and the wrapping subtraction
        // keeps the difference right across the end of the integer range.
        const double dx = double(FxWrapSub(point.x, slot.Car->Pos.x)) / 65536.0;
        const double dy = double(FxWrapSub(point.y, slot.Car->Pos.y)) / 65536.0;
        const double dz = double(FxWrapSub(point.z, slot.Car->Pos.z)) / 65536.0;
        const double d = dx * dx + dy * dy + dz * dz;
        const double reach = double(slot.Car->Radius) + double(radius);
        // Squared distances are compared to avoid a root. With a car radius of 2.5 and an object
        // radius of 0.5 the reach is 3, so a squared distance of 8 is inside the limit of 9. On a
        // tie the lower slot keeps its place.
        if (d > reach * reach || (nearest && d >= best))
            continue;
        nearest = &slot;
        best = d;
    }
    if (!nearest || nearest->Join.Type != PLAYER_LOCAL_HUMAN)
        return;
    if (RaceScreen && nearest->Car == RaceScreen->ViewedCar)
        PlayUiSample(3);
    if (!MprPlaybackOn) {
        uint8_t packet[4] = {50, nearest->Join.PlayerId, 2, 0};
        RaceQueuePacket(packet, 4);
    }
}

void OpenLayoutEditor()
{
    if (!RaceScreen || DedicatedLevel || !GraphicsWanted || RaceScreen->IsIntroReplay)
        return;
    RaceScreenRec& screen = *RaceScreen;
    FxVector camera = {0, 0, 0};
    int heading = 0;
    const Car* car = screen.ViewedCar;
    if (car) {
        camera = car->Pos;
        camera.z = FxWrapAdd(camera.z, FxFromFloat(car->BodyHeight + 1.0f));
        const float fx = car->Orient.m[0][1];
        const float fy = car->Orient.m[1][1];
        // Turns the car's forward axis into an angle from 0 to a full turn, in units of about
        // 65536 per turn (10430 per radian). A car facing along +y has angle 0 before the half
        // turn is added and so gives about 32767.
        heading = int((std::atan2(-fx, fy) + 3.14159265f) * 10430.0f);
    } else if (TrackWorld) {
        float h = 0.0f;
        GetStartPosition(camera, h, 0, 0);
        heading = int(h * 10430.0f);
    }
    // The flag is raised only when the editor did open, because it also switches the external
    // camera on.
    if (EditorOpenAt(screen.ParentScreen, camera, heading))
        screen.EditorOpen = 1;
}

void LapDataOutput(void*, const char* name)
{
    if (!RaceScreen)
        return;
    Car* car = RaceScreen->ViewedCar;
    if (!car) {
        ErrorMessage("no cars in race");
        return;
    }
    // State 0 means no output and 1 a request for the next lap; from 2 on output is running, and
    // neither a new name nor a cancel is accepted.
    if (RaceOf(car).TelemetryState >= 2) {
        ErrorMessage("Already outputting lap data");
        return;
    }
    if (name && name[0]) {
        char line[96];
        std::snprintf(line, sizeof line, "Next lap data output to file %s.raf", name);
        AddMessage(line, MSG_COLOUR_NORMAL);
        RaceOf(car).TelemetryState = 1;
        std::snprintf(RaceOf(car).TelemetryName, sizeof(CarRaceState::TelemetryName), "%s", name);
    } else {
        AddMessage("No data will be output to file", MSG_COLOUR_NORMAL);
        RaceOf(car).TelemetryState = 0;
    }
}

void SetCarPathLearning(int slotIndex)
{
    PlayerSlot* slot = SlotAt(slotIndex);
    if (!RaceScreen || !slot || !slot->Car)
        return;
    const Path* knowledge = TrackWorld ? TrackWorld->KnowledgePath : nullptr;
    // UpdatePath 0 turns learning off, 2 allows it for any driver, and other values only for a
    // local human. It also needs a knowledge path with nodes and a screen that is not just
    // watching.
    RaceOf(slot->Car).LearnsPath =
        RaceOptions.UpdatePath && !RaceScreen->WatchOnly && knowledge && knowledge->NodeCount > 0 &&
                (RaceOptions.UpdatePath == 2 || slot->Join.Type == PLAYER_LOCAL_HUMAN)
            ? 1
            : 0;
}

// Resets the path followers and local AI drivers, then writes the track's knowledge path if it has
// changed. The resets happen even when there is nothing to write.
void SaveCarKnowledge()
{
    if (!RaceScreen || !CurrentRace)
        return;
    for (int i = 0; i < CurrentRace->PlayerCount && i < MAX_PLAYERS; ++i) {
        PlayerSlot& slot = CurrentRace->Slots[i];
        if (slot.Car && slot.Car->Follower)
            FollowerReset(slot.Car->Follower);
        if (slot.Ai && slot.Join.Type == PLAYER_LOCAL_AI)
            AiDriverReset(*slot.Ai, 0);
    }
    World* world = TrackWorld;
    if (!world)
        return;
    const Path* knowledge = world->KnowledgePath;
    if (world->KnowledgeChanged && knowledge && knowledge->NodeCount > 0) {
        std::string file;
        if (PathKnowledgeName(world->VenueCode, world->Config, world->Reversed, file))
            WritePathKnowledge(*knowledge, file.c_str());
    }
    // Cleared so that the next call does not write the same knowledge again.
    world->KnowledgeChanged = 0;
}

void ReloadRaceGraphics()
{
    if (!RaceScreen) {
        ApplyLightScheme(0);
        BuildFlatLightMap();
        return;
    }
    ApplyLightScheme(0);
    if (TrackWorld)
        BuildWorldLightMaps(*TrackWorld);
}

void RaceRecordDelete()
{
    if (CurrentRace) {
        // The players are released while the record still exists, since their slots are part of
        // it. Objects added to the track are removed even when there was no record.
        RacePlayersRelease(*CurrentRace);
        delete CurrentRace;
        CurrentRace = nullptr;
    }
    if (TrackWorld)
        RemoveAddedObjects(*TrackWorld);
}

namespace {

// Returns 0 and leaves out untouched when there is no race, so the caller must check the result
// before using the values.
int RaceRecordValues(RaceStartValues& out)
{
    if (!CurrentRace)
        return 0;
    out.StartDelaySeconds = CurrentRace->StartDelay;
    out.WindSetting = CurrentRace->WindLevel;
    out.RaceLength = CurrentRace->LapsCode;
    out.Qualifying = SessionKind == SESSION_QUALIFY ? 1 : 0;
    return 1;
}

// Fits RaceAction to the packet hook, which passes the connection first and expects an int.
int StreamRaceAction(int conn, const uint8_t* packet)
{
    return RaceAction(RaceScreen, packet, conn) ? 1 : 0;
}

Car* RaceScreenOwnCar()
{
    return RaceScreen ? RaceScreen->OwnCar : nullptr;
}

}  // namespace

void RaceStartsGreen(Car*)
{
    SessionFalseStart = 0;
    RaceRecord* race = CurrentRace;
    if (!race)
        return;
    // Every car of the session starts timing at the green light, the AI's and the guests'
    // as well as the own car's.
    for (int i = 0; i < race->PlayerCount && i < MAX_PLAYERS; ++i)
        if (race->Slots[i].Car)
            CarRaceInit(race->Slots[i].Car);
}

// Has to run before the other layers can reach the race screen. The lambdas capture nothing, so
// they convert to plain function pointers and read the globals at each call, and the hooks stay
// valid as race screens come and go.
void RaceScreenInstallHooks()
{
    RacePackets.RaceAction = StreamRaceAction;
    RemoveSlotCar = RemoveRaceCar;
    WorldRaceHooks.RaceRecord = RaceRecordValues;
    WorldRaceHooks.SaveCarKnowledge = SaveCarKnowledge;
    WorldRaceHooks.RaceScreenCar = RaceScreenOwnCar;
    WorldRaceHooks.RaceScreenRunning = [] { return RaceScreen ? 1 : 0; };
    WorldServiceHooks.RaceStartsGreen = RaceStartsGreen;
    WorldServiceHooks.PlacingJoiningCar = [] { return PlacingJoiningCarFlag; };
    LayoutHooks.DisarmAutoKick = [] { AutoKickArmed = 0; };
    LayoutHooks.LessonRunning = [] { return LessonState == 1 ? 1 : 0; };
    CarRaceHooks.objectHit = ReportObjectHit;
}
