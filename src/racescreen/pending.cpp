// Stand-ins for the race screen's services that are not built yet: race start and votes,
// the car loading of the race services, cameras, player controls and the
// scene drawing. Each does the least that lets a session run: RaceStart puts the cars on the
// grid and starts a live session, a car is made from its car-table name, nothing is drawn.
#include <cstring>

#include "core/session.h"
#include "physics/car.h"
#include "physics/carmass.h"
#include "physics/carplace.h"
#include "physics/carread.h"
#include "physics/condition.h"
#include "physics/engine.h"
#include "physics/physworld.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/cameras.h"
#include "racescreen/playercontrols.h"
#include "racescreen/racescreen.h"
#include "racescreen/raceservices.h"
#include "racescreen/racestart.h"
#include "racescreen/scenedraw.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"

int PendingVoteAction = 0;

void RaceStart(RaceScreenRec& screen, int isReplay, int join, int32_t startStep)
{
    (void)join;
    GameMode = isReplay ? GAME_MODE_REPLAY : GAME_MODE_LIVE;
    screen.WatchOnly = uint8_t(isReplay || MprPlaybackOn);
    screen.OwnCar = screen.ViewedCar = nullptr;
    screen.ScreenSteps = 0;
    if (!CurrentRace)
        return;
    RaceRecord& race = *CurrentRace;
    race.StepCount = startStep;
    for (int i = 0; i < race.PlayerCount && i < MAX_PLAYERS; ++i) {
        PlayerSlot& slot = race.Slots[i];
        if (!slot.Car)
            continue;
        Car& car = *slot.Car;
        FxVector pos = {0, 0, 0};
        float heading = 0.0f;
        GetStartPosition(pos, heading, i, 1);
        ResetCarState(car);
        car.Pos = pos;
        PlaceCar(car, heading, false, false);
        SetCarFuel(car, 50);
        CarUpdateMass(car);
        EngineSetOn(car.Engine);
        car.StepCount = startStep;
        if (!screen.ViewedCar)
            screen.ViewedCar = &car;
        if (slot.Join.Type == PLAYER_LOCAL_HUMAN && !screen.OwnCar && !screen.WatchOnly)
            screen.OwnCar = screen.ViewedCar = &car;
    }
    PhysListFillCars(screen.Physics);
    if (TrackWorld)
        WorldRaceStart(*TrackWorld, 1);
}

void SessionVoteStep(RaceScreenRec&) {}

void RaceScreenVoteKey(int, int)
{
    PendingVoteAction = 0;
}

void LoadPlayerCar(int slotIndex)
{
    if (!CurrentRace || slotIndex < 0 || slotIndex >= CurrentRace->PlayerCount)
        return;
    PlayerSlot& slot = CurrentRace->Slots[slotIndex];
    if (!slot.Look.CarName[0] || slot.Car)
        return;
    slot.Car = CreateCarByName(slot.Look.CarName);
    if (!slot.Car)
        CurrentRace->CarsOk = 0;
}

const char* RaceTypeName()
{
    if (CurrentRace && CurrentRace->LapsCode == 0)
        return "practice session";
    return SessionKind == SESSION_QUALIFY ? "qualifying" : "race";
}

void SaveCarKnowledge() {}
void RaceRecordDelete() {}

int AllLocalCarsReady()
{
    return 1;
}

int ViewMode = 2;

void SetViewedCar(RaceScreenRec& screen, Car* car)
{
    screen.ViewedCar = car;
}

void SetViewMode(RaceScreenRec&, int mode)
{
    ViewMode = mode;
}

void ReadPlayerControls(RaceScreenRec&, int) {}

int ShowRacingLine = 0;
int CarsDrawnLastFrame = 0;

void DrawRaceScene(RaceScreenRec&, int) {}
