// The race setup screen. The grid, the settings and the ready marks are the session's: every
// change goes as a game packet and shows once the packet has run, offline as in multiplayer
// (the machine is its own host). Views, the AI skill and dialogs act at once.
#include "screens/racesetup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/cartable.h"
#include "core/datafile.h"
#include "core/gametime.h"
#include "core/messages.h"
#include "core/random.h"
#include "core/session.h"
#include "core/strings.h"
#include "core/tracktable.h"
#include "physics/carfile.h"
#include "platform/window/window.h"
#include "race/aidriver.h"
#include "race/ainames.h"
#include "race/grid.h"
#include "race/joinrecord.h"
#include "race/packettypes.h"
#include "race/racerecord.h"
#include "race/racingline.h"
#include "race/session.h"
#include "screens/garage.h"
#include "screens/menusettings.h"
#include "screens/options.h"
#include "screens/racemenus.h"
#include "screens/setupservices.h"
#include "screens/trackchoice.h"
#include "screens/trackscreen.h"
#include "sound/sound.h"
#include "track/layout.h"
#include "track/path.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

// Builds the setup page in the frames that show it, turns clicks and keys into queued packets, and
// hands over to the race screen once the connections of all drivers are ready. RaceSetupNew fills
// the offline race record, RaceSetupUpdate runs ticks, sends local car looks, draws and steps the
// track load, and FreeScreen saves the offline grid and frees the record after closing. Laps,
// qualifying minutes and wind exist both as globals and in the record: AdoptLoadedGrid and
// RaceSetupSettingsChanged copy record to globals, RaceSetupNew and RaceSetupStart copy globals to
// record.
RaceSetupScreen* RaceSetupScreenPtr = nullptr;
int RaceLaps = 0;
int QualifyMinutes = 0;
int Wind = 0;
int HotLapping = 0;
int RacePlayerLimit = 20;
// RaceHostFlags must hold the same bits; SetHostCarsAndFlags and ApplyOfflineHostFlags write both,
// so a change to this one alone would let them drift apart.
uint32_t HostFlags = 0;
// Index into AiNames. NextAiName moves it to a free name and AddAiDriver then passes it on, so
// nothing may change it between those two steps.
int AiNameIndex = 0;

namespace {

constexpr float kRow = 0.05f;
// Twenty set bits, one for each car table index from 0 to 19.
constexpr uint32_t kAllCars = 0xFFFFFu;
constexpr int kOfflinePlayerLimit = 20;
constexpr int kGridRowsFull = 24;  // rows shrink once the grid holds more players
constexpr int kCircuitLaps = 3;

// The race record of the setup's session; the screen makes it and frees it.
RaceRecord* setupRace = nullptr;

// The cast is unchecked, so it holds only for the screen RaceSetupNew made, whose callbacks
// receive it as a plain Screen.
RaceSetupScreen& Record(Screen* owner)
{
    return *static_cast<RaceSetupScreen*>(owner);
}

int AiSkill()
{
    return MenuInt(MenuSettings.SkillLevel);
}

// Without the queuePacket service the packet is dropped silently, and the setting or grid it would
// have changed stays as it was.
void Queue(const uint8_t* bytes, int length)
{
    if (SetupServices.queuePacket)
        SetupServices.queuePacket(bytes, length);
}

// Builds a four-byte packet with the type first. Each argument is cut to its low byte, so callers
// must keep values within 0 to 255; a larger value needs its own split, as StepLaps does.
void Queue4(int type, int b1, int b2, int b3)
{
    const uint8_t packet[4] = {uint8_t(type), uint8_t(b1), uint8_t(b2), uint8_t(b3)};
    Queue(packet, 4);
}

// Follows the Queue calls of a user action, so that what one click queued goes out together.
void SendBundle()
{
    if (SetupServices.sendBundle)
        SetupServices.sendBundle(1);
}

// A missing check counts as permission, and a nonzero answer from the check refuses. The action
// text goes to the check, so callers add no message of their own when this returns nonzero.
int Refused(int (*check)(const char*), const char* action)
{
    return check && check(action);
}

bool RaceScreenRuns()
{
    return SetupServices.raceScreenExists && SetupServices.raceScreenExists();
}

bool LocalReady()
{
    return SetupServices.localReady && SetupServices.localReady();
}

const char* Nickname()
{
    return SetupServices.localNickname ? SetupServices.localNickname() : "";
}

const char* SelectedCar()
{
    return MenuSettings.SelectedCar ? MenuSettings.SelectedCar : "";
}

// False also when no track is loaded or the track has no timing path, so callers need no null test
// before asking.
bool IsCircuit()
{
    return TrackWorld && TrackWorld->TimingPath && PathClosed(*TrackWorld->TimingPath);
}

bool SessionRuns()
{
    return SessionKind != SESSION_NONE;
}

// Zero when there is no race record. Loops bounded by this count may therefore index setupRace
// without testing it again.
int PlayerCount()
{
    return setupRace ? setupRace->PlayerCount : 0;
}

bool IsLocal(const PlayerSlot& slot)
{
    return slot.Join.Type == PLAYER_LOCAL_HUMAN || slot.Join.Type == PLAYER_LOCAL_AI;
}

// The AI name list entry of a name, -1 when it is none of them.
int AiEntryOf(const char* name)
{
    // Compares without regard to case and returns the first match, so the result for a name listed
    // twice would be the lower index.
    for (int i = 0; i < AI_NAME_COUNT; ++i)
        if (EqualNoCase(AiNames[i].Name, name))
            return i;
    return -1;
}

// Builds the look of the first local driver whose car look has not been sent, and sends it
// (one in flight at a time): the profile's car for the local human and the AI drivers it adds.
void SendNextLocalLook()
{
    RaceRecord* race = setupRace;
    if (!race)
        return;
    // A local slot with CarInfoSent set is still on its way round, and that holds back all other
    // local drivers. The check covers the whole grid before any look is built, because the waiting
    // slot may stand behind the one to be built next.
    for (int i = 0; i < race->PlayerCount && i < MAX_PLAYERS; ++i)
        if (IsLocal(race->Slots[i]) && race->Slots[i].CarInfoSent)
            return;
    for (int i = 0; i < race->PlayerCount && i < MAX_PLAYERS; ++i) {
        PlayerSlot& slot = race->Slots[i];
        // A zero first setup byte marks a slot whose look has not been filled in.
        // LocalDriverPending, DrawGrid and CheckAiDrivers' callers depend on the same mark, so a
        // real setup must never start with a zero byte.
        if (!IsLocal(slot) || slot.Look.Setup[0] != 0)
            continue;
        const int car = CarIndexByName(SelectedCar());
        // With no car chosen, or one that is not in the car table, the slot keeps its empty look.
        // LocalDriverPending then goes on returning 1 and PressReady stays blocked.
        if (car < 0)
            return;
        char path[64];
        std::snprintf(path, sizeof path, "data\\veh\\%s.veh", CarModelTable[car].code);
        CarDefinition def;
        std::string error;
        const bool haveDef = LoadCarDefinitionFile(def, path, &error);
        if (!haveDef)
            AddMessage(("Could not load " + std::string(path) + " : " + error).c_str(),
                       MSG_COLOUR_ERROR);
        // These settings serve both kinds of driver: the human takes only the Player choice from
        // them, an AI driver takes the whole set, including whether to keep the player's setup and
        // whether the track is rallycross.
        AiLookSettings settings;
        settings.PlayersCar = true;
        settings.UsePlayerSetup = MenuInt(MenuSettings.AiUsePlySetup) != 0;
        settings.Rallycross = TrackWorld && WorldIsRallycross(*TrackWorld);
        // The garage's choice: a built-in index, or the personal file read here.
        uint8_t fileSetup[SETUP_BYTES] = {};
        CarColourRecord fileColours = {};
        PlayerLookFiles(CarModelTable[car].code, settings.Player, fileSetup, fileColours);
        // Without its definition the car has no setup to show: the driver stays pending
        // rather than sending an empty look round the stream again and again.
        if (!haveDef)
            return;
        if (slot.Join.Type == PLAYER_LOCAL_HUMAN) {
            LookChoice choice = settings.Player;
            PlayerCarLook(slot.Look, CarModelTable[car].name, &def, choice);
        } else {
            // An AI whose name is not in the list passes -1 as its entry here.
            AiCarLook(slot.Look, AiEntryOf(slot.Join.Name), CarModelTable[car].name, &def,
                      settings);
        }
        // If the first setup byte is still zero no look was built, so nothing is sent and the slot
        // is picked again on the next call.
        if (slot.Look.Setup[0] != 0)
            SendSlotCarInfo(slot);
        // Ends after the first slot that needs a look, whatever came of it; later slots get their
        // turn in later frames.
        return;
    }
}

}  // namespace

// ---- Host rules and allowed cars ----

namespace {
// Bit n allows the car at car table index n. CarAllowed reads it and SetHostCarsAndFlags is the
// one place that writes it.
uint32_t allowedCars = kAllCars;
}

// Drops car bits above the twentieth, then stores the flags in both copies and passes the reduced
// mask to the service. The flags are taken as given, without a mask.
void SetHostCarsAndFlags(uint32_t cars, uint32_t flags)
{
    allowedCars = cars & kAllCars;
    HostFlags = flags;
    RaceHostFlags = flags;
    if (SetupServices.setAllowedCars)
        SetupServices.setAllowedCars(allowedCars);
}

// Not a pure question: when it returns 0 it also empties the selected car name, so a refused car
// does not stay chosen. Call it only where losing the selection is acceptable. A dedicated host is
// refused whatever the car is.
int CarAllowed()
{
    const int index = CarIndexByName(SelectedCar());
    // The shift binds tighter than the mask. With allowedCars 0x5 and index 2, 0x5 >> 2 gives 1
    // and the car is allowed; with index 1 the result is 2, whose low bit is 0, and it is refused.
    // The index test must come first, since a negative shift is undefined.
    if (DedicatedLevel == 0 && index >= 0 && (allowedCars >> index & 1u))
        return 1;
    if (MenuSettings.SelectedCar && MenuSettings.SelectedCarSize > 0)
        MenuSettings.SelectedCar[0] = 0;
    return 0;
}

// Voting, selecting and joining mid-race are on in every offline session. The pit stop and car
// reset rules come from the player's option bits, except in hot lapping, where both stay off.
// Other option bits are masked away.
void ApplyOfflineHostFlags()
{
    HostFlags = HOST_VOTE | HOST_SELECT | HOST_MIDRACE;
    if (!HotLapping)
        HostFlags |= uint32_t(MenuInt(MenuSettings.MpFlags)) & (HOST_MUSTPIT | HOST_CANRESET);
    RaceHostFlags = HostFlags;
}

// Returns 1 while a local driver has no look yet or its look is still in flight. PressReady
// refuses in that state, and DrawMainButton shows the button without a callback, so the session
// cannot be readied with a car still missing.
int LocalDriverPending()
{
    if (!setupRace)
        return 0;
    for (int i = 0; i < setupRace->PlayerCount && i < MAX_PLAYERS; ++i) {
        const PlayerSlot& slot = setupRace->Slots[i];
        if (IsLocal(slot) && (slot.Look.Setup[0] == 0 || slot.CarInfoSent))
            return 1;
    }
    return 0;
}

// ---- AI names and checks ----

int NextAiName()
{
    // Brings any stored index into range, negative ones too: C++ keeps the sign of the remainder,
    // so with a list of 10 an index of -3 gives -3, then 7 after adding 10 and taking the
    // remainder again.
    const int start = ((AiNameIndex % AI_NAME_LIST) + AI_NAME_LIST) % AI_NAME_LIST;
    AiNameIndex = start;
    do {
        const char* name = AiNames[AiNameIndex].Name;
        // The local nickname counts as used even when the player is not on the grid, so an AI
        // driver cannot take the name the player would join with.
        bool used = EqualNoCase(name, Nickname());
        for (int i = 0; setupRace && !used && i < setupRace->PlayerCount && i < MAX_PLAYERS; ++i)
            used = EqualNoCase(name, setupRace->Slots[i].Join.Name);
        // The index stays on the name found and is not moved past it. The next call sees that name
        // on the grid and steps on; if the driver was never added, the same name is offered again.
        if (!used)
            return 1;
        AiNameIndex = (AiNameIndex + 1) % AI_NAME_LIST;
    } while (AiNameIndex != start);
    // After a full round the index is back at its start, so a failed search leaves it in range and
    // unchanged apart from the first correction.
    return 0;
}

// Returns null when AI drivers can race, otherwise the reason as text. With checkSession 0 only
// the path is examined; the wind counts only when the caller asks for the session check too.
const char* AiWindCheck(const Path* path, int checkSession)
{
    if (!path || path->NodeCount <= 0)
        return Msg(M_3h_ainodriv);
    if (!checkSession)
        return nullptr;
    if (Wind != 0)
        return "AI drivers can't yet drive in windy conditions";
    return nullptr;
}

namespace {

// One local AI's line: it must exist, match the driver's setup (unless AI drivers keep the
// player's setup), and it sets the driver's fuel; the figures are printed. False refuses.
bool CheckAiLine(RaceSetupScreen* screen, PlayerSlot& slot)
{
    std::string file, code;
    if (!AiPathCarName(file, code, slot.Look.CarName))
        return false;
    const Path* track = WorldPath();
    AiPath line;
    // Keys and clicks wait while the line is read.
    if (screen)
        screen->AiPathInUse = 1;
    // The load is given the node count of the track's path, so it needs a loaded path; without one
    // the check fails before any file is opened.
    const bool loaded = track && AiPathLoad(line, file.c_str(), track->NodeCount);
    if (screen)
        screen->AiPathInUse = 0;
    // The input lock has already been lifted at this point. Returning before that would leave the
    // keys and mouse of the setup screen dead.
    if (!loaded)
        return false;
    const bool usePlayerSetup = MenuInt(MenuSettings.AiUsePlySetup) != 0;
    CarSetup setup;
    SetupFromBytes(setup, slot.Look.Setup);
    // A line is driven with the setup it was made for, so a mismatch refuses ready. When AI
    // drivers use the player's setup a difference is expected, and the comparison is skipped.
    if (!usePlayerSetup && !AiPathMatches(line, setup)) {
        AddMessagePair("ERROR : AI driver settings do not match -", slot.Join.Name,
                       MSG_COLOUR_ERROR);
        // From here on the line is loaded, and each way out of the function has to free it.
        AiPathFree(line);
        return false;
    }
    int stints = 1;
    const int total = FuelLoadPercent(line, RaceTimedCheck(), &stints);
    // The computed fuel load fills the first two pit option bytes, followed by the fixed values 30
    // and 1. For a total of 42 the four bytes are 42, 42, 30, 1.
    const uint8_t want[4] = {uint8_t(total), uint8_t(total), 30, 1};
    // Sends the packet only when the driver's options differ, so pressing ready again with
    // unchanged settings adds no traffic. The slot itself is not written here; it changes when the
    // packet runs.
    if (std::memcmp(slot.Join.PitOptions, want, 4) != 0) {
        const uint8_t packet[8] = {
            PKT_PIT_SETTINGS, slot.Join.PlayerId, 0, 0, want[0], want[1], want[2], want[3]};
        Queue(packet, 8);
    }
    const AiLineHeader& h = line.Header;
    // A tank size of zero or less would break the division, so it is replaced by 1. With 2 units
    // per lap and a tank of 50, the lap fuel is 2 * 100 / 50 = 4 percent.
    const float tank = h.Tank > 0.0f ? h.Tank : 1.0f;
    const float lapFuel = h.FuelPerLap * 100.0f / tank;
    char text[192];
    if (usePlayerSetup) {
        std::snprintf(text, sizeof text, "%s : lap fuel %.1f%% - total %d%% (%d stint%s)",
                      slot.Look.CarName, double(lapFuel), total, stints, stints == 1 ? "" : "s");
    } else {
        char lap[24];
        // The lap time is multiplied by 100 and cut to a whole number for the formatter, so 83.5
        // goes in as 8350.
        FormatLapTime(lap, int(sizeof lap), "", 0, int(h.LapTime * 100.0f), 0);
        // The stored final drive is scaled linearly for display: 0 shows as 0.500 and 65535 as
        // 7.500.
        std::snprintf(text, sizeof text,
                      "^L%s : R %d\xb0 - F %d\xb0 - fdr %.3f - max %.1f m/s - lap %s - lap fuel "
                      "%.1f%% - total %d%% (%d stint%s)",
                      slot.Look.CarName, h.RearWing, h.FrontWing,
                      double(h.FinalDrive) * 7.0 / 65535.0 + 0.5, double(h.TopSpeed), lap,
                      double(lapFuel), total, stints, stints == 1 ? "" : "s");
    }
    AddMessage(text, MSG_COLOUR_NORMAL);
    AiPathFree(line);
    return true;
}

// Before ready: every local AI can race on this configuration in this wind with its line.
bool CheckAiDrivers(RaceSetupScreen* screen)
{
    // Without a track the answer is no even when the grid holds no AI driver, so PressReady cannot
    // succeed before a track is loaded.
    if (!TrackWorld)
        return false;
    for (int i = 0; setupRace && i < setupRace->PlayerCount && i < MAX_PLAYERS; ++i) {
        PlayerSlot& slot = setupRace->Slots[i];
        if (slot.Join.Type != PLAYER_LOCAL_AI)
            continue;
        // Asked inside the loop and only for AI slots, so a grid of human drivers may race in
        // wind.
        if (const char* reason = AiWindCheck(TrackWorld->TimingPath, 1)) {
            AddMessage(reason, MSG_COLOUR_NORMAL);
            return false;
        }
        // Stops at the first driver that fails. Pit packets already queued for earlier AI drivers
        // are not taken back.
        if (!CheckAiLine(screen, slot))
            return false;
    }
    return true;
}

}  // namespace

// ---- Grid and settings ----

void AdoptLoadedGrid()
{
    if (!setupRace)
        return;
    for (int i = 0; i < setupRace->PlayerCount && i < MAX_PLAYERS; ++i) {
        const PlayerSlot& slot = setupRace->Slots[i];
        if (slot.Join.Type != PLAYER_LOCAL_HUMAN)
            continue;
        // The saved driver's car becomes the selected car, and below its pit options go back to
        // the menu settings. Each settings pointer may be unset and is tested on its own.
        if (MenuSettings.SelectedCar && MenuSettings.SelectedCarSize > 0)
            CopyTextField(MenuSettings.SelectedCar, slot.Look.CarName,
                          MenuSettings.SelectedCarSize);
        for (int k = 0; k < 4; ++k)
            if (MenuSettings.PitBytes[k])
                *MenuSettings.PitBytes[k] = slot.Join.PitOptions[k];
    }
    // The globals must take the loaded values now: RaceSetupNew later writes the globals back into
    // the record, which would otherwise replace the saved laps, minutes and wind with older ones.
    QualifyMinutes = setupRace->QualMinutes;
    RaceLaps = setupRace->LapsCode;
    Wind = setupRace->WindLevel;
}

void HostTrackReady()
{
    // A session without guests has no one to send the layout or the loaded mark to.
}

// Asks for the removal by packet and leaves the record alone; rows outside the grid are ignored.
// It refuses while a session runs, with a message, and when the host's rules say no.
void RemoveGridDriver(int row)
{
    if (!setupRace || row < 0 || row >= setupRace->PlayerCount)
        return;
    if (SessionRuns()) {
        AddMessage(Msg(M_3a_araceinp), MSG_COLOUR_NORMAL);
        return;
    }
    if (Refused(SetupServices.actionRefusal, Msg(M_3a_remvplyr)))
        return;
    // The packet names the player id and not the row, so it still means the same driver if rows
    // have moved by the time it runs. A second byte of 0 removes, while JoinOrSwap sends 1 there
    // to swap.
    Queue4(PKT_GRID, 0, setupRace->Slots[row].Join.PlayerId, 0);
    SendBundle();
}

namespace {

// A click whose low two bits equal 2 steps by 10, anything else by 1. The key handlers pass 1 and
// so never take the large step.
int ClickStep(intptr_t click)
{
    return (click & 3) == 2 ? 10 : 1;
}

int StepLaps(Screen*, intptr_t click, intptr_t up)
{
    // A layout with its own start has a fixed lap setting, so the step ends with a message before
    // the host rules are asked.
    if (LayoutHasStart()) {
        AddMessage(Msg(M_3a_ac_fixlp), MSG_COLOUR_NORMAL);
        return 0;
    }
    if (Refused(SetupServices.actionRefusal, Msg(M_3a_cf_chlap)))
        return 0;
    const int step = ClickStep(click);
    uint8_t packet[4] = {PKT_LAPS, 0, 0, 0};
    // Stays at -1 when the value is already at the limit in the wanted direction; then no packet
    // is queued. The global RaceLaps is only read here and changes later, when the packet has run.
    int code = -1;
    if (up && RaceLaps < LAPS_CODE_MAX)
        code = RaceLaps + step > LAPS_CODE_MAX ? LAPS_CODE_MAX : RaceLaps + step;
    else if (!up && RaceLaps > 0)
        code = RaceLaps - step < 0 ? 0 : RaceLaps - step;
    if (code >= 0) {
        // The lap code travels as two bytes, low byte first: a code of 260 would go as 4 and 1.
        packet[2] = uint8_t(code & 0xFF);
        packet[3] = uint8_t(code >> 8);
        Queue(packet, 4);
    }
    SendBundle();
    return 0;
}

int StepQualifying(Screen*, intptr_t click, intptr_t up)
{
    if (Refused(SetupServices.actionRefusal, Msg(M_3a_cf_chqul)))
        return 0;
    const int step = ClickStep(click);
    // Steps are cut to the range 0 to 60: 55 with a step of 10 sends 60, and 5 down by 10 sends 0.
    // At the limit itself nothing is queued.
    if (up && QualifyMinutes < 60)
        Queue4(PKT_QUAL_MINS, QualifyMinutes + step > 60 ? 60 : QualifyMinutes + step, 0, 0);
    else if (!up && QualifyMinutes > 0)
        Queue4(PKT_QUAL_MINS, QualifyMinutes - step < 0 ? 0 : QualifyMinutes - step, 0, 0);
    SendBundle();
    return 0;
}

int StepWind(Screen*, intptr_t, intptr_t up)
{
    if (Refused(SetupServices.actionRefusal, "change wind"))
        return 0;
    // Wind has the levels 0, 1 and 2 and moves one at a time, whichever click was used.
    if (up && Wind < 2)
        Queue4(PKT_WIND, Wind + 1, 0, 0);
    else if (!up && Wind > 0)
        Queue4(PKT_WIND, Wind - 1, 0, 0);
    SendBundle();
    return 0;
}

int StepAiSkill(Screen*, intptr_t, intptr_t up)
{
    if (!MenuSettings.SkillLevel)
        return 0;
    // Writes straight to the stored setting and sends nothing; RaceSetupStart copies the value
    // into the race record. The result always lies in 0 to 4, even if the stored value did not.
    int& skill = *MenuSettings.SkillLevel;
    skill = up ? (skill < 4 ? skill + 1 : 4) : (skill > 0 ? skill - 1 : 0);
    return 0;
}

// The autocross and race-in-progress refusals of the grid actions.
bool GridActionRefused()
{
    // A layout with its own start takes a single driver, so any further grid action is refused as
    // soon as one is present.
    if (LayoutHasStart() && PlayerCount() > 0) {
        AddMessage(Msg(M_3a_ac_onest), MSG_COLOUR_NORMAL);
        return true;
    }
    if (SessionRuns()) {
        AddMessage(Msg(M_3a_araceinp), MSG_COLOUR_NORMAL);
        return true;
    }
    return false;
}

int JoinOrSwap(Screen*, intptr_t, intptr_t swap)
{
    if (GridActionRefused() || !setupRace)
        return 0;
    if (swap) {
        if (Refused(SetupServices.actionRefusal, Msg(M_3a_swap_pos)))
            return 0;
        const int own = FirstLocalSlotIndex(*setupRace);
        const int row = setupRace->SelectedSlot;
        // The selected row may be unset or out of date, because drivers can leave after it was
        // chosen, so it is checked against the current count before it is used as an index.
        if (own >= 0 && row >= 0 && row < setupRace->PlayerCount) {
            Queue4(PKT_GRID, 1, setupRace->Slots[own].Join.PlayerId,
                   setupRace->Slots[row].Join.PlayerId);
            SendBundle();
        }
        return 0;
    }
    // A car that is not allowed turns the join into a request to spectate. CarAllowed has also
    // emptied the selection by now, so the player has to choose a car again.
    if (!CarAllowed()) {
        Queue4(PKT_SPECTATE, 0, 0, 0);
        SendBundle();
        return 0;
    }
    if (Refused(SetupServices.actionRefusal, Msg(M_3a_joinrace)))
        return 0;
    // A full grid is passed over without a message. The driver appears only once the session has
    // answered the request.
    if (PlayerCount() < RacePlayerLimit && SetupServices.requestJoinRace)
        SetupServices.requestJoinRace();
    return 0;
}

int AddAiDriver(Screen* owner, intptr_t, intptr_t)
{
    if (GridActionRefused() || !setupRace)
        return 0;
    if (!CarAllowed()) {
        Queue4(PKT_SPECTATE, 0, 0, 0);
        SendBundle();
        return 0;
    }
    if (Refused(SetupServices.actionRefusal, Msg(M_3a_addaidrv)))
        return 0;
    // The order matters: a full grid ends the call before NextAiName moves the name index. Running
    // out of free names ends it in the same quiet way.
    if (PlayerCount() >= RacePlayerLimit || !NextAiName())
        return 0;
    const char* name = AiNames[AiNameIndex].Name;
    for (int i = 0; i < setupRace->PlayerCount && i < MAX_PLAYERS; ++i) {
        const PlayerSlot& slot = setupRace->Slots[i];
        if (slot.Join.Conn == LocalConnIndex && EqualNoCase(slot.Join.Name, name)) {
            ShowDialogMessage(owner, Msg(M_3a_nosamenm));
            return 0;
        }
    }
    if (SetupServices.requestAddAi)
        SetupServices.requestAddAi(AiNameIndex);
    return 0;
}

int RemoveRow(Screen*, intptr_t, intptr_t row)
{
    RemoveGridDriver(int(row));
    return 0;
}

int SpectateLocalDrivers(Screen*, intptr_t, intptr_t)
{
    // Goes from the last row to the first, so that a row disappearing would not shift the ones
    // still to be visited.
    for (int i = PlayerCount() - 1; i >= 0; --i)
        if (setupRace->Slots[i].Join.Type == PLAYER_LOCAL_HUMAN)
            RemoveGridDriver(i);
    return 0;
}

int SelectGridRow(Screen*, intptr_t, intptr_t row)
{
    if (!setupRace)
        return 0;
    setupRace->SelectedSlot = int32_t(row);
    // Starts the countdown that RaceSetupUpdate runs down. Choosing a row again restarts it at the
    // full time.
    setupRace->SelectionMs = GRID_SELECT_MS;
    return 0;
}

int PressReady(Screen* owner, intptr_t, intptr_t)
{
    // The tests run from cheap to costly: the host rules, then pending looks, and last the AI
    // lines, which are read from disk and may queue pit packets. Those packets stand before the
    // ready mark in the queue, so the fuel settings run first.
    if (Refused(SetupServices.actionRefusal2, Msg(M_3a_setready)) || LocalDriverPending() ||
        !CheckAiDrivers(owner ? &Record(owner) : nullptr))
        return 0;
    Queue4(PKT_READY, 1, 0, 0);
    SendBundle();
    return 0;
}

int CancelReady(Screen*, intptr_t, intptr_t)
{
    // Uses the same refusal check as PressReady, but none of the driver tests, so a ready mark can
    // be withdrawn whatever state the grid is in.
    if (Refused(SetupServices.actionRefusal2, Msg(M_3a_setready)))
        return 0;
    Queue4(PKT_READY, 0, 0, 0);
    SendBundle();
    return 0;
}

int OfflineOptionChanged(Screen*, intptr_t, intptr_t)
{
    // FlagRow changes the stored option bits; this carries them on into HostFlags and
    // RaceHostFlags, without which the new rule would not apply to the session.
    ApplyOfflineHostFlags();
    return 0;
}

// Leave and left-column actions: 1 close (offline), 2 garage, 3 track, 4 driver.
int RaceSetupAction(Screen* owner, intptr_t, intptr_t action)
{
    RaceSetupScreen& s = Record(owner);
    switch (action) {
    case 0:
    case 1: ScreenClose(&s); break;
    case 2: {
        // The driver on the grid carries the plate from the moment it joined. If the player's
        // plate has changed since, that driver is removed before the spectate request.
        const int own = setupRace ? FirstLocalSlotIndex(*setupRace) : -1;
        if (own >= 0) {
            const PlayerSlot& slot = setupRace->Slots[own];
            if (std::memcmp(slot.Join.Plate, LocalPlayer.plate, sizeof slot.Join.Plate) != 0)
                Queue4(PKT_GRID, 0, slot.Join.PlayerId, 0);
        }
        // Only asks to spectate and does not open the garage. RaceSetupGarage does that in a
        // separate call.
        Queue4(PKT_SPECTATE, 0, 0, 0);
        SendBundle();
        break;
    }
    case 3: TrackScreenNew(&s, 1); break;
    case 4:
        OptionsTab = OPTIONS_TAB_DRIVER;
        // The preview is dropped before the options screen takes over, as it is before the garage
        // and the race screen.
        ResetPreview();
        ScreenSetChild(&s, OptionsScreenNew(&s, 0));
        break;
    default: break;
    }
    return 0;
}

// The grid file buttons: value 0 load, 1 save.
int GridFileClick(Screen* owner, intptr_t click, intptr_t value)
{
    GridFileButton(owner, click, value);
    return 0;
}

// ---- the page ----

void Label(float x1, float y1, float x2, float y2, const char* text, const UiColour* colour)
{
    // The text travels as a pointer in a button word. Strings formatted for this page are
    // therefore kept in the screen record or a static buffer, not on the stack.
    AddButton(nullptr, x1, y1, x2, y2, 0, PtrWord(text), 0, 0, BT_LABEL, colour, nullptr);
}

void Push(Screen* owner, float x1, float y1, float x2, float y2, intptr_t value, const char* text,
          const UiColour* colour, ButtonCallback callback)
{
    AddButton(owner, x1, y1, x2, y2, value, PtrWord(text), 0, 0, BT_PUSH, colour, callback);
}

void DrawLeftColumn(RaceSetupScreen& s)
{
    const float x1 = -0.95f, x2 = -0.55f;
    Label(x1, -0.8f, x2, -0.75f, Nickname(), &UiTextUnselected);
    const bool ready = LocalReady();
    float y = -0.7f;
    if (!ready)
        Push(&s, x1, y, x2, y + kRow, 4, Msg(M_3a_playrbtn), &UiTextUnselected, RaceSetupAction);
    // The row is used up whether or not its button was drawn, so the column does not jump when the
    // player becomes ready.
    y += kRow;
    if (!ready && DedicatedLevel == 0)
        Push(&s, x1, y, x2 - 0.2f, y + kRow, 2, Msg(M_3a_garagbtn), &UiTextUnselected,
             RaceSetupAction);
    Label(x2 - 0.2f, y, x2 + 0.15f, y + kRow, SelectedCar(), &UiTextUnselected);
    y += kRow;
    // The track block.
    y += kRow;
    if (!TrackWorld) {
        Label(x1, y, x2, y + kRow, Msg(M_3a_notr_brk), &UiTextUnselected);
        return;
    }
    const World& w = *TrackWorld;
    // These three lines appear only when they say something, and each moves the next down: a light
    // scheme if there is more than one, the reversed mark, and the configuration name.
    if (w.LightSchemeCount > 1) {
        LightSchemeName(w, w.LightScheme, s.LightText);
        Label(x1, y, x2, y + kRow, s.LightText, &UiTextUnselected);
        y += kRow;
    }
    if (w.Reversed) {
        std::snprintf(s.ReversedText, sizeof s.ReversedText, "[%s]", Msg(M_3a_reversed));
        Label(x1, y, x2, y + kRow, s.ReversedText, &UiTextUnselected);
        y += kRow;
    }
    if (w.ConfigCount > 0) {
        CopyTextField(s.ConfigText, ConfigDisplayName(w), int(sizeof s.ConfigText));
        Label(x1, y, x2, y + kRow, s.ConfigText, &UiTextUnselected);
        y += kRow;
    }
    CopyTextField(s.TrackText, w.TrackName, int(sizeof s.TrackText));
    if (ready)
        Label(x1, y, x2, y + kRow, s.TrackText, &UiTextUnselected);
    else {
        // While the track loader is busy the button shows a loading text in place of the track
        // name. State 16 has a text of its own, any other nonzero state shares one.
        const char* text = w.LoaderState == 16  ? Msg(M_3a_gene_brk)
                           : w.LoaderState != 0 ? Msg(M_3a_load_brk)
                                                : s.TrackText;
        Push(&s, x1, y, x2, y + kRow, 3, text, &UiTextUnselected, RaceSetupAction);
    }
}

void DrawRaceBlock(RaceSetupScreen& s)
{
    float x1 = -0.95f, x2 = -0.55f, y = -0.05f;
    if (!HotLapping) {
        Label(x1, y, x2, y + kRow, Msg(M_3a_skillhdr), &UiTitleGrey);
        y += kRow;
        static const MessageId kSkills[5] = {M_3a_rsk_noob, M_3a_rsk_lrnr, M_3a_rsk_okok,
                                             M_3a_rsk_quik, M_3a_rsk_prof};
        // The stored skill may lie outside the list, so it is clamped before it indexes the five
        // texts: 7 shows the last, -1 the first.
        const int skill = AiSkill() < 0 ? 0 : AiSkill() > 4 ? 4 : AiSkill();
        Push(&s, x1, y, x1 + 0.05f, y + kRow, 0, "<", &UiTextUnselected, StepAiSkill);
        Label(x1 + 0.05f, y, x2 - 0.05f, y + kRow, Msg(kSkills[skill]), &UiTextUnselected);
        Push(&s, x2 - 0.05f, y, x2, y + kRow, 1, ">", &UiTextUnselected, StepAiSkill);
        y += 2 * kRow;
    }
    // The join, swap and AI buttons are left out on a dedicated host, while the track is changing
    // and during a session. EnterAction then stays unset by this block.
    if (DedicatedLevel != 0 || (SetupServices.trackChanging && SetupServices.trackChanging()) ||
        SessionRuns())
        return;
    Label(x1, y, x2, y + kRow, "Race", &UiTitleGrey);
    y += kRow;
    if (!HotLapping && TrackWorld && TrackWorld->TimingPath) {
        Push(&s, x1, y, x2, y + kRow, 0, Msg(M_3a_addaidrv), &UiTextUnselected, AddAiDriver);
        y += kRow;
    }
    const int own = setupRace ? FirstLocalSlotIndex(*setupRace) : -1;
    if (own >= 0) {
        const int row = setupRace->SelectedSlot;
        // With an own driver on the grid the button depends on the selected row: a local human's
        // row offers to spectate, any other row or none offers the swap.
        const bool ownRow = row >= 0 && row < setupRace->PlayerCount &&
                            setupRace->Slots[row].Join.Type == PLAYER_LOCAL_HUMAN;
        if (ownRow)
            Push(&s, x1, y, x2, y + kRow, 0, Msg(M_3g_spec_btn), &UiTextUnselected,
                 SpectateLocalDrivers);
        else
            Push(&s, x1, y, x2, y + kRow, 1, Msg(M_3a_swap_pos), &UiTextUnselected, JoinOrSwap);
    } else {
        Push(&s, x1, y, x2, y + kRow, 0, Msg(M_3a_joinrace), &UiButtonGreen, JoinOrSwap);
        // Makes the return key press the join button. DrawMainButton runs later and may replace
        // this with ready, but for a ready player it sets cancel only if nothing was set here.
        s.EnterAction = ENTER_JOIN;
    }
}

void DrawGrid(RaceSetupScreen& s)
{
    const float x1 = -0.5f, x2 = -0.1f;
    float y = -0.8f;
    const int n = PlayerCount();
    static char header[48];
    if (HotLapping) {
        Label(x1, y, x2, y + kRow, Msg(M_3a_starthdr), &UiTitleGrey);
    } else {
        const int places = TrackWorld ? StartPositionCount() : 1;
        // The second number is the smaller of the player limit and the track's start positions: a
        // limit of 20 on a track with 16 places shows 16.
        std::snprintf(header, sizeof header, "%s (%d/%d)", Msg(M_3a_starthdr), n,
                      RacePlayerLimit < places ? RacePlayerLimit : places);
        Label(x1, y, x2 - 0.1f, y + kRow, header, &UiTitleGrey);
        if (!(SetupServices.trackChanging && SetupServices.trackChanging()) && !MpModeOn) {
            Push(&s, x2 - 0.1f, y, x2 - 0.05f, y + kRow, 1, Msg(M_3a_sml_save), &UiTextUnselected,
                 GridFileClick);
            Push(&s, x2 - 0.05f, y, x2, y + kRow, 0, Msg(M_3a_sml_load), &UiTextUnselected,
                 GridFileClick);
        }
    }
    y += kRow;
    const float h = GridRowHeight(n);
    static const MessageId kTypes[4] = {M_3a_ptp_locl, M_3a_ptp_remt, M_3a_ptp_lcai, M_3a_ptp_rmai};
    for (int i = 0; i < n && i < MAX_PLAYERS; ++i, y += h) {
        const PlayerSlot& slot = setupRace->Slots[i];
        const bool arrived = slot.Look.Setup[0] != 0;
        // The first match decides the colour: a driver whose look is missing, then one whose
        // connection is ready, then the selected row. A ready driver stays green while selected.
        const UiColour* colour =
            !arrived ? &UiTextUnavailable
            : (SetupServices.connReady && SetupServices.connReady(slot.Join.Conn)) ? &UiButtonGreen
            : i == setupRace->SelectedSlot                                         ? &UiTextSelected
                                           : &UiTextUnselected;
        // The mask keeps the index within the four texts whatever the type byte holds.
        const char* type = Msg(kTypes[slot.Join.Type & 3]);
        // The row number is the button's value and so reaches RemoveRow or SelectGridRow. Until a
        // driver's look has arrived the three parts of the row have no callback and cannot be
        // clicked.
        Push(&s, x1, y, x1 + 0.04f, y + h, i, "-", colour, arrived ? RemoveRow : nullptr);
        Push(&s, x1 + 0.04f, y, x1 + 0.13f, y + h, i, type, colour,
             arrived ? SelectGridRow : nullptr);
        AddButtonLatin(&s, x1 + 0.13f, y, x2, y + h, i, PtrWord(slot.Join.Name), 0, 0, BT_PUSH,
                       colour, arrived ? SelectGridRow : nullptr);
    }
    y += kRow;
    if (MpModeOn)
        DrawConnectionList(s, y, 0.8f);
    else if (!HotLapping && MenuSettings.MpFlags) {
        Label(x1, y, x2, y + kRow, Msg(M_3a_opselect), &UiTitleGrey);
        y += kRow;
        static const char* const kChecks[2] = {"[ ]", "[X]"};
        // The rows sit under the grid: labels and check boxes in the grid's column.
        const RowLayout* saved = CurrentRowLayout;
        const RowLayout options = {x1, x2 - 0.1f, x2 - 0.1f, x2, x2, x2, kRow};
        // FlagRow places its parts by this global, which now points at a local variable. It has to
        // be put back before the block ends, or later rows would read a dead object.
        CurrentRowLayout = &options;
        FlagRow(&s, Msg(M_3g_pitstopr), y, MenuSettings.MpFlags, int(HOST_MUSTPIT), kChecks,
                OfflineOptionChanged);
        y += kRow;
        FlagRow(&s, Msg(M_3g_carreset), y, MenuSettings.MpFlags, int(HOST_CANRESET), kChecks,
                OfflineOptionChanged);
        CurrentRowLayout = saved;
    }
}

// "<" and ">" round a settings text; without a callback only the text.
void SettingRow(RaceSetupScreen& s, float y, const char* text, ButtonCallback step)
{
    const float x1 = 0.3f, x2 = 0.65f;
    if (step)
        Push(&s, x1, y, x1 + 0.05f, y + kRow, 0, "<", &UiTextUnselected, step);
    Label(x1 + 0.05f, y, x2 - 0.05f, y + kRow, text, &UiTextUnselected);
    if (step)
        Push(&s, x2 - 0.05f, y, x2, y + kRow, 1, ">", &UiTextUnselected, step);
}

void DrawMainButton(RaceSetupScreen& s)
{
    // The tests run in order and the first reason wins, so a missing track hides a missing driver.
    // With a reason the settings rows are left out, yet an EnterAction of join survives, and
    // return still joins on an empty grid.
    const char* inactive = nullptr;
    if (!TrackWorld || TrackWorld->ConfigCount <= 0)
        inactive = Msg(M_3a_no_track);
    else if (WorldLoading())
        inactive = TrackWorld->ProgressText;
    else if (PlayerCount() == 0 && DedicatedLevel == 0)
        inactive = Msg(M_3a_nodriver);
    else if (SessionRuns())
        inactive = Msg(M_3a_raceinpr);
    if (inactive) {
        RightButton(&s, 0, nullptr, inactive, 0.0f);
        return;
    }
    // A missing text service gives an empty string, so the row never shows what an earlier frame
    // left in the buffer.
    auto text = [](void (*fn)(char*, int, int), char* out, int size, int value) {
        if (fn)
            fn(out, size, value);
        else
            out[0] = 0;
    };
    text(SetupServices.lapsText, s.LapsText, int(sizeof s.LapsText), RaceLaps);
    text(SetupServices.windText, s.WindText, int(sizeof s.WindText), Wind);
    text(SetupServices.qualifyText, s.QualifyText, int(sizeof s.QualifyText), QualifyMinutes);
    // Qualifying is offered only for a circuit with a lap count other than 0 and no layout start
    // of its own.
    const bool showQualify = RaceLaps != 0 && IsCircuit() && !LayoutHasStart();
    const bool ready = LocalReady();
    // Tells whether this player may change the session: not when ready or hot lapping, and in
    // multiplayer only as host or when HOST_SELECT is set. It also chooses between the two labels
    // of the main button.
    const bool choose = !ready && !HotLapping && (!MpModeOn || IsHost || (HostFlags & HOST_SELECT));
    float y = 0.6f;
    SettingRow(s, y, s.LapsText, choose ? StepLaps : nullptr);
    SettingRow(s, y + kRow, s.WindText, choose ? StepWind : nullptr);
    if (showQualify)
        SettingRow(s, y + 2 * kRow, s.QualifyText, choose ? StepQualifying : nullptr);
    if (ready) {
        RightButton(&s, 0, CancelReady, Msg(M_3a_cancelbt), 0.0f);
        if (s.EnterAction == ENTER_NONE)
            s.EnterAction = ENTER_CANCEL;
        return;
    }
    // Reached with an empty grid only on a dedicated host, which sees the settings but gets no
    // button here.
    if (PlayerCount() == 0)
        return;
    const char* go = choose ? Msg(M_3a_capitlgo) : Msg(M_3a_readybtn);
    if (LocalDriverPending()) {
        // The button is drawn without a callback and EnterAction is not set to ready, so neither a
        // click nor the return key can get ahead of a look still under way.
        RightButton(&s, 0, nullptr, go, 0.0f);
        return;
    }
    RightButton(&s, 0, PressReady, go, 0.0f);
    s.EnterAction = ENTER_READY;
}

void BuildPage(RaceSetupScreen& s)
{
    ScreenTitle(HotLapping ? Msg(M_3a_tit_hotl) : Msg(M_3a_tit_sply), 0, 0);
    DrawLeftColumn(s);
    if (s.DialogOpen)
        return;
    DrawRaceBlock(s);
    DrawGrid(s);
    if (!LocalReady() && !MpModeOn)
        BackButton(&s, 1,
                   SetupServices.connectingOrBusy && SetupServices.connectingOrBusy()
                       ? nullptr
                       : RaceSetupAction,
                   nullptr);
    DrawMainButton(s);
}

// Everything the screen made is freed; the grid kept as "cfg" for the next time.
Screen* FreeScreen(RaceSetupScreen* s)
{
    if (setupRace) {
        // The track's present state goes into the record before the save below, so the grid file
        // gets the configuration, direction and light that were last loaded.
        if (TrackWorld) {
            setupRace->TrackConfig = TrackWorld->Config;
            setupRace->TrackReversed = TrackWorld->Reversed;
            setupRace->LightScheme = TrackWorld->LightScheme;
        } else {
            setupRace->TrackConfig = setupRace->TrackReversed = setupRace->LightScheme = 0;
        }
        setupRace->HotLapMode = 0;
    }
    ResetPreview();
    // Saves only a grid that was set up offline; a multiplayer grid or a hot lap would overwrite
    // the player's own. HotLapping must therefore be cleared after this test and not before.
    if (setupRace && !s->OpenedInMp && !HotLapping) {
        std::string error;
        if (!GridSave(*setupRace, "cfg", &error))
            AddMessage(error.c_str(), MSG_COLOUR_ERROR);
    }
    HotLapping = 0;
    if (setupRace) {
        // The slots are released before the record is deleted, and CurrentRace is cleared if it
        // points here, so nothing is left pointing at freed memory.
        RacePlayersRelease(*setupRace);
        if (CurrentRace == setupRace)
            CurrentRace = nullptr;
        delete setupRace;
        setupRace = nullptr;
    }
    if (TrackWorld)
        RemoveAddedObjects(*TrackWorld);
    if (RaceSetupScreenPtr == s)
        RaceSetupScreenPtr = nullptr;
    delete s;
    // The screen is gone now. RaceSetupUpdate returns this null in place of itself, and must not
    // touch the screen afterwards.
    return nullptr;
}

}  // namespace

float GridRowHeight(int players)
{
    // Up to 24 players each row has full height. Beyond that the rows share the height of 24: with
    // 32 players each gets 0.05 * 24 / 32 = 0.0375.
    return players > kGridRowsFull ? kRow * float(kGridRowsFull) / float(players) : kRow;
}

Screen* RaceSetupNew(Screen* parent)
{
    // There is one setup at a time; a second call returns the open one unchanged and ignores the
    // new parent.
    if (RaceSetupScreenPtr)
        return RaceSetupScreenPtr;
    RaceSetupScreen* s = new RaceSetupScreen();
    ScreenInit(s, parent, RaceSetupUpdate, RaceSetupKey, RaceSetupMouse, "setup", 1);
    s->LightOffset = PREVIEW_LIGHT_OFFSET;
    NextRandom(&FrameRandom);
    RaceRandom = FrameRandom;
    RaceSetupScreenPtr = s;
    SetActiveScreen(s);
    s->OpenedInMp = uint8_t(MpModeOn ? 1 : 0);
    if (!MpModeOn) {
        RacePlayerLimit = kOfflinePlayerLimit;
        // Opens all cars and clears the flags; the next call then puts the offline rules in place.
        // In the reverse order the zero here would wipe them out.
        SetHostCarsAndFlags(kAllCars, 0);
        ApplyOfflineHostFlags();
        if (SetupServices.resetLocalSession)
            SetupServices.resetLocalSession();
        if (!setupRace)
            setupRace = new RaceRecord();
        // Releases what the slots hold before the whole record is overwritten, since the fresh
        // value would lose track of it.
        RacePlayersRelease(*setupRace);
        *setupRace = RaceRecord{};
        RaceRecordInit(*setupRace, AiSkill());
        CurrentRace = setupRace;
        if (TrackWorld) {
            const int configs = TrackWorld->ConfigCount;
            // Cuts to the upper limit first and to 1 last, so a track with no configurations still
            // gives 1 and not 0. With 3 configurations a stored 5 becomes 3.
            TrackConfig = TrackConfig > configs ? configs : TrackConfig;
            TrackConfig = TrackConfig < 1 ? 1 : TrackConfig;
            TrackReversed = TrackReversed < 0 ? 0 : TrackReversed > 1 ? 1 : TrackReversed;
        }
        if (HotLapping) {
            setupRace->PlayerCount = 0;
            if (CarAllowed() && SetupServices.requestJoinRace)
                SetupServices.requestJoinRace();
        } else {
            std::string error;
            // A local driver of the saved grid takes the driver's name and plate of today.
            PlayerJoin local;
            if (SetupServices.localJoinRecord)
                SetupServices.localJoinRecord(local);
            const GridSession session =
                GridSessionFromWorld(Nickname(), SetupServices.localJoinRecord ? &local : nullptr);
            if (GridLoad(*setupRace, "cfg", nullptr, true, session, &error)) {
                AdoptLoadedGrid();
            } else {
                // No saved grid is the first start's normal case; a damaged one is told.
                if (FileExists("data\\grids\\cfg.rac") && !error.empty())
                    AddMessage(error.c_str(), MSG_COLOUR_ERROR);
                // Only a circuit gets the standard three laps; elsewhere RaceLaps keeps its value.
                if (IsCircuit())
                    RaceLaps = kCircuitLaps;
                if (CarAllowed() && SetupServices.requestJoinRace)
                    SetupServices.requestJoinRace();
            }
        }
        // The track now selected replaces whatever the saved grid named, so the loaded drivers are
        // set up for the current track.
        CopyTextField(setupRace->Track, TrackMapName, int(sizeof setupRace->Track));
        setupRace->LightScheme = SelectedWeather();
        setupRace->TrackReversed = TrackReversed;
        setupRace->TrackConfig = TrackConfig;
        if (HotLapping)
            QualifyMinutes = RaceLaps = Wind = 0;
    }
    // Runs after the grid load and the hot lap reset, so the record ends up with the same laps,
    // minutes and wind as the globals.
    if (setupRace) {
        setupRace->QualMinutes = uint8_t(QualifyMinutes);
        setupRace->LapsCode = uint8_t(RaceLaps);
        setupRace->WindLevel = uint8_t(Wind);
    }
    s->PreviewDirty = 1;
    return s;
}

// Copies from the record to the globals, the opposite way to RaceSetupStart. Without it the page
// would go on drawing the old values, and the next step would count from them.
void RaceSetupSettingsChanged()
{
    if (!RaceSetupScreenPtr || !CurrentRace)
        return;
    QualifyMinutes = CurrentRace->QualMinutes;
    RaceLaps = CurrentRace->LapsCode;
    Wind = CurrentRace->WindLevel;
}

void RaceSetupTrackChosen(const char* venue, int config, int reversed, int weather)
{
    // An unknown or null venue changes nothing, so the selection always names a track from the
    // table.
    if (!venue || TrackIndex(venue) < 0)
        return;
    // Leaving the venue whose laps are fixed, the race goes back to a lap count of its own.
    constexpr int kFixedLapsVenue = 3, kLapsAfterIt = 5;
    if (TrackIndex(TrackMapName) == kFixedLapsVenue && TrackIndex(venue) != kFixedLapsVenue) {
        RaceLaps = kLapsAfterIt;
        // The record is changed along with the global; otherwise the next RaceSetupSettingsChanged
        // would bring the old lap count back.
        if (CurrentRace)
            CurrentRace->LapsCode = uint8_t(kLapsAfterIt);
    }
    // Objects added to the old track are removed while it is still the loaded world, before the
    // new selection is applied.
    if (TrackWorld)
        RemoveAddedObjects(*TrackWorld);
    CopyTextField(TrackMapName, venue, int(sizeof TrackMapName));
    TrackConfig = config;
    TrackReversed = reversed;
    SelectedWeather() = weather;
    ApplyTrackSelection();
}

void RaceSetupStart()
{
    RaceSetupScreen* s = RaceSetupScreenPtr;
    RaceRecord* race = CurrentRace;
    if (!s || !race)
        return;
    // A grid change runs this too: removing the last driver must not start an empty session
    // (only a dedicated host races without drivers of its own).
    if (race->PlayerCount <= 0 && DedicatedLevel == 0)
        return;
    // Each driver's connection must be ready, and a missing connReady service counts as not ready.
    // The function can thus be called after any change and does nothing until the last mark is in.
    for (int i = 0; i < race->PlayerCount && i < MAX_PLAYERS; ++i)
        if (!(SetupServices.connReady && SetupServices.connReady(race->Slots[i].Join.Conn)))
            return;
    SessionKind = RaceTimedCheck() ? SESSION_QUALIFY : SESSION_RACE;
    // The ready marks are used up here, so the next start needs new ones.
    if (SetupServices.clearConnsReady)
        SetupServices.clearConnsReady();
    if (!TrackWorld) {
        SessionKind = SESSION_RACE;
        return;
    }
    race->SkillLevel = uint8_t(AiSkill());
    race->QualMinutes = uint8_t(QualifyMinutes);
    race->LapsCode = uint8_t(RaceLaps);
    race->WindLevel = uint8_t(Wind);
    race->HotLapMode = HotLapping;
    CopyTextField(race->Track, TrackMapName, int(sizeof race->Track));
    ResetPreview();
    // Leaving GAME_MODE_NONE makes RaceSetupUpdate stop running ticks and sending looks, so this
    // is set before the race screen is entered.
    GameMode = GAME_MODE_LIVE;
    if (SetupServices.enterRaceScreen)
        SetupServices.enterRaceScreen(s, 0);
    if (MpModeOn && SetupServices.writeStatusFile)
        SetupServices.writeStatusFile();
}

void RaceSetupGarage()
{
    RaceSetupScreen* s = RaceSetupScreenPtr;
    // Does nothing while another child screen is open, so that one is not replaced under the user.
    if (!s || s->child)
        return;
    ResetPreview();
    ScreenSetChild(s, GarageNew(s, 0));
}

int RaceSetupIsOpen()
{
    return RaceSetupScreenPtr && !RaceSetupScreenPtr->child ? 1 : 0;
}

// Releases nothing in spite of its name. It answers whether the setup is open with no child over
// it and no track load running.
int RaceSetupFree()
{
    return RaceSetupIsOpen() && !WorldLoading() ? 1 : 0;
}

void RaceSetupReady()
{
    // Acts as the ready button does, with a plain click value, and is ignored when a child screen
    // covers the setup. The two functions after it work the same way.
    if (RaceSetupIsOpen())
        PressReady(RaceSetupScreenPtr, 1, 0);
}

void RaceSetupCancelReady()
{
    if (RaceSetupIsOpen())
        CancelReady(RaceSetupScreenPtr, 1, 0);
}

void RaceSetupJoin()
{
    if (RaceSetupIsOpen())
        JoinOrSwap(RaceSetupScreenPtr, 1, 0);
}

Screen* RaceSetupUpdate(Screen* self)
{
    RaceSetupScreen& s = Record(self);
    const bool raceRuns = RaceScreenRuns();
    // Offline a quit closes the setup, also when the race screen's own quit handling has
    // moved the request on to 2 already.
    if (!raceRuns && !s.child && QuitRequested && !MpModeOn) {
        ScreenClose(&s);
        QuitRequested = 2;
    }
    // While the race screen runs, a closed setup is kept alive, because the race is still driven
    // from here. It is freed in a later frame, once the race screen has gone.
    if (!s.open && !raceRuns)
        return FreeScreen(&s);
    if (GameMode == GAME_MODE_NONE && SetupServices.runTicks) {
        const uint32_t rebased = SetupServices.runTicks();
        // runTicks returns the amount by which its time was moved back, and the stored limit moves
        // with it: a limit of 5000 and a return of 3000 leave 2000.
        TrackRequestUntil -= rebased;
    }
    if (GameMode == GAME_MODE_NONE)
        SendNextLocalLook();
    if (RaceScreenRuns()) {
        if (SetupServices.raceScreenFrame)
            SetupServices.raceScreenFrame();
        // Asked a second time because the race's own frame may have ended it. In that case the
        // children are not run and the page comes back in this same frame.
        if (RaceScreenRuns()) {
            // The menus the race opens over itself (escape menu, options, dialogs) are this
            // screen's children and run after the race's frame, on top of it.
            ScreenRunChild(&s);
            return self;
        }
        // The race screen has gone: the page shows again with the preview chosen anew.
        SetActiveScreen(&s);
        s.PreviewDirty = 1;
    }
    // Cleared in each frame and set again by the page, so the return key matches a button now on
    // show and does nothing when the page was not drawn.
    s.EnterAction = ENTER_NONE;
    // A dialog runs over the setup and lets the preview go on behind it, while any other child
    // takes the whole frame and ends the function early. The mark is dropped once the dialog has
    // closed.
    if (s.DialogOpen) {
        ScreenRunChild(&s);
        if (!s.child)
            s.DialogOpen = 0;
    } else if (s.child) {
        ScreenRunChild(&s);
        return self;
    }
    if (!NoDrawFrame && !QuitRequested) {
        if (setupRace && setupRace->SelectionMs > 0) {
            // When the time of a chosen row runs out, the preview is marked to choose its car
            // anew, unless that row holds a local human. The row number is checked first, since
            // the driver may have left meanwhile.
            setupRace->SelectionMs -= FrameGameMs;
            if (setupRace->SelectionMs <= 0) {
                setupRace->SelectionMs = 0;
                const int row = setupRace->SelectedSlot;
                s.PreviewDirty = row < 0 || row >= setupRace->PlayerCount ||
                                         setupRace->Slots[row].Join.Type != PLAYER_LOCAL_HUMAN
                                     ? 1
                                     : 0;
            }
        }
        LoadNextGridSkin();
        if (!s.child)
            BuildPage(s);
        ChoosePreviewCar(s);
        StepPreviewCar();
        DrawPreview(s, -0.05f, 0.65f);
    }
    // One loading step per frame, after the drawing, so the page and its progress text stay alive
    // during a load. It is not reached while a child other than a dialog, or the race screen, has
    // the frame.
    if (TrackWorld && WorldLoading())
        WorldLoadStep(*TrackWorld);
    return self;
}

void RaceSetupKey(Screen* self, int code)
{
    RaceSetupScreen& s = Record(self);
    // A running race gets the key first, whatever children the setup has; the setup's own keys
    // apply only when it is gone.
    if (RaceScreenRuns()) {
        if (SetupServices.raceScreenKey)
            SetupServices.raceScreenKey(code);
        return;
    }
    if (s.child || s.AiPathInUse)
        return;
    switch (code) {
    case KEY_RETURN:
        // Return repeats the button that the last drawn page named in EnterAction. The handlers do
        // their own checks again, because the grid may have changed since that frame.
        if (s.EnterAction == ENTER_JOIN)
            JoinOrSwap(&s, 1, 0);
        else if (s.EnterAction == ENTER_READY)
            PressReady(&s, 1, 0);
        else if (s.EnterAction == ENTER_CANCEL)
            CancelReady(&s, 1, 0);
        return;
    case KEY_ESCAPE:
    case 'Q':
    case 'X': RaceSetupAction(&s, 1, 1); return;
    case 'H': ToggleMessageHistory(); return;
    case 'N':
        // A plain press without shift leaves the switch and ends at the sound below, as unknown
        // keys do. Handled keys must return, or they would play it too.
        if (ShiftState) {
            SoundToggle();
            return;
        }
        break;
    case 'O':
        if (ShiftState) {
            ResetPreview();
            ScreenSetChild(&s, OptionsScreenNew(&s, 0));
            return;
        }
        break;
    case 'P':
        if (ShiftState && !LocalReady() && DedicatedLevel == 0) {
            RaceSetupAction(&s, 1, 2);
            return;
        }
        break;
    case 'T':
        // Set before the chat entry opens, so that RaceSetupUpdate treats the new child as a
        // dialog and keeps drawing the preview.
        s.DialogOpen = 1;
        OpenChatEntry(&s, nullptr);
        return;
    case KEY_SLASH:
    case KEY_DIVIDE:
        s.DialogOpen = 1;
        OpenChatEntry(&s, "/");
        return;
    case 'W':
        if (ShiftState) {
            SoundReinit();
            return;
        }
        break;
    default: break;
    }
    PlayUiSample(3);
}

int RaceSetupMouse(Screen* self, const MouseState& mouse)
{
    RaceSetupScreen& s = Record(self);
    // The same order as for keys: the race screen takes the click, or it is dropped if that
    // service is missing. While an AI line is read clicks are ignored, so a second ready press
    // cannot start another read.
    if (RaceScreenRuns())
        return SetupServices.raceScreenClick ? SetupServices.raceScreenClick(mouse) : 0;
    if (s.AiPathInUse)
        return 0;
    return ButtonsUpdate(self, mouse);
}
