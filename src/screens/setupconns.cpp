// The connection list under the setup screen's grid, the actions on a connection (shared with
// the in-race connections panel) and the offline grid files.
#include "screens/setupconns.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/byteorder.h"
#include "core/cartable.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/strings.h"
#include "physics/car.h"
#include "physics/setup.h"
#include "race/carrace.h"
#include "race/grid.h"
#include "race/joinrecord.h"
#include "race/packettypes.h"
#include "race/racerecord.h"
#include "screens/menusettings.h"
#include "screens/racesetup.h"
#include "track/layout.h"
#include "track/path.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"
#include "ui/buttons.h"
#include "ui/commands.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/uisettings.h"

// Draws the connection list, carries out what a click on a connection asks for, and loads and
// saves grid files. The network and race screen are reached through this table, whose entries are
// each tested before use, so an unset one means a default or no action. An action that needs an
// answer opens a dialog, and its answer function picks up the pending target or setup from
// RaceSetupScreenPtr. Game packets are queued first and then sent together by SendBundle, while an
// admin's kick or ban goes straight to the host and a vote goes as a direct packet.
SetupConnHookTable SetupConnHooks;

namespace {

// Also the size of shown, so the drawing loop must keep its row count within it.
constexpr int kMaxConns = 48;  // the connection table's size
constexpr float kRowHeight = 0.05f;
constexpr int kFullRows = 24;  // rows that fit at full height
constexpr float kNameX1 = -0.4f, kNameX2 = -0.15f;
// Each column starts where the one before it ends: name from -0.4 to -0.15, kick to -0.075, ban to
// 0, status to 0.1.
constexpr float kKickX2 = -0.075f, kBanX2 = 0.0f, kStatusX2 = 0.1f;
constexpr int kMessageChars = 96;
constexpr int kBanDaysChars = 4;
constexpr int kSetupNameChars = 16;
constexpr int kGridNameChars = 32;
constexpr int kNameUsedCode = 34;  // numbered message "Name is already used"
const char kGridPattern[] = "data\\grids\\%s.rac";
// Two texts the translation table does not hold.
const char kConnectionsHeader[] = "Connections";
const char kKickNote[] = "Guest will be disconnected";

// The list's texts stay for the frame: the buttons point at them until they are drawn.
SetupConnInfo shown[kMaxConns];
char header[48];

// Without a hook there is one connection, which matches ConnOf accepting only index 0 then.
int ConnTotal()
{
    return SetupConnHooks.ConnCount ? SetupConnHooks.ConnCount() : 1;
}

// False for an index outside the table. The record is reset first, so a failed lookup never leaves
// data from an earlier frame or caller. Without a Conn hook, index 0 succeeds with the default
// values.
bool ConnOf(int index, SetupConnInfo& out)
{
    out = SetupConnInfo();
    if (index < 0 || index >= ConnTotal())
        return false;
    if (!SetupConnHooks.Conn)
        return index == 0;
    return SetupConnHooks.Conn(index, out);
}

bool LocalIsAdmin()
{
    SetupConnInfo local;
    return ConnOf(LocalConnIndex, local) && local.Admin;
}

// Only queues: a caller has to follow its last packet with SendBundle. Without the hook the packet
// is dropped silently.
void Queue(const uint8_t* bytes, int length)
{
    if (SetupConnHooks.QueueGamePacket)
        SetupConnHooks.QueueGamePacket(bytes, length);
}

void SendBundle()
{
    if (SetupConnHooks.SendGameBundle)
        SetupConnHooks.SendGameBundle(1);
}

void ToHost(const uint8_t* bytes, int length)
{
    if (SetupConnHooks.SendToHost)
        SetupConnHooks.SendToHost(bytes, length);
}

bool RaceScreenRuns()
{
    return SetupConnHooks.RaceScreenRuns && SetupConnHooks.RaceScreenRuns();
}

// The nickname, or with Ctrl and Shift held the user name.
const char* ShownName(const SetupConnInfo& c)
{
    return CtrlState && ShiftState ? c.UserName : c.Nickname;
}

// A null callback makes a plain label, any other a push button that hands value back to the
// callback. The text goes in as a pointer, so it must stay valid until the buttons are drawn.
void Label(Screen* owner, float x1, float y1, float x2, float y2, const char* text,
           const UiColour* colour, ButtonCallback callback, intptr_t value)
{
    AddButton(owner, x1, y1, x2, y2, value, PtrWord(text), 0, 0, callback ? BT_PUSH : BT_LABEL,
              colour, callback);
}

// ---- kick and ban ----

void KickAnswered(Screen*, int, int)
{
    if (!RaceSetupScreenPtr)
        return;
    // The third byte tells a kick (0) from a ban (1); both use the same packet type, and a kick
    // leaves the day count at 0.
    const uint8_t packet[4] = {PKT_ADMIN_BAN, RaceSetupScreenPtr->KickTarget, 0, 0};
    ToHost(packet, 4);
}

void BanAnswered(Screen*, const char* text, int)
{
    if (!RaceSetupScreenPtr)
        return;
    // A ban of 0 days lasts 12 hours; the day count travels as one byte.
    const int days = std::clamp(ParseInt(text), 0, 255);
    // For example, 300 typed is held to 255 and a negative number becomes 0, so the cast to one
    // byte cannot wrap.
    const uint8_t packet[4] = {PKT_ADMIN_BAN, RaceSetupScreenPtr->KickTarget, 1, uint8_t(days)};
    ToHost(packet, 4);
}

// The kick (kind 1) or ban (kind 2) of connection n: an admin asks first, others vote.
void KickOrBan(Screen* owner, intptr_t n, int kind)
{
    SetupConnInfo target;
    // Connection 0 can be neither kicked nor banned. The setup screen must exist because it holds
    // the target while the dialog is open.
    if (!RaceSetupScreenPtr || n == 0 || !ConnOf(int(n), target))
        return;
    // The vote needs no question: it is sent at once, with kind telling a kick from a ban, and
    // KickTarget stays untouched.
    if (!LocalIsAdmin()) {
        const uint8_t vote[4] = {PKT_VOTE, uint8_t(kind), target.Ucid, 0};
        if (SetupConnHooks.SendDirectPacket)
            SetupConnHooks.SendDirectPacket(0, vote, 4);
        return;
    }
    // The answer functions are not told which connection was meant, so the target is kept here. It
    // is the Ucid and not the table index, since that is what the packet carries.
    RaceSetupScreenPtr->KickTarget = target.Ucid;
    char text[DIALOG_TEXT_SIZE];
    const char* nick = DisplayText(target.Nickname);
    const char* user = DisplayText(target.UserName);
    if (kind == 1) {
        std::snprintf(text, sizeof text, Msg(M_3h_kickplyr), nick, user);
        QuestionDialog(owner, KickAnswered, text, kKickNote, 0, 0, QUESTION_YES_NO);
    } else {
        std::snprintf(text, sizeof text, Msg(M_3h_howlongb), nick, user);
        TextEntryDialog(owner, BanAnswered, text, kBanDaysChars, 0, "", 0, ENTRY_TEXT, nullptr);
    }
}

// ---- messages and setups ----

void MessageAnswered(Screen*, const char* text, int)
{
    // The entered text is run as a command; empty or null text does nothing.
    if (text && text[0])
        RunCommand(text);
}

// Saves the setup that SaveOfferedSetup copied to the screen. It gives up silently when the screen
// is closed, the race screen no longer runs, or the car name has no code or gives no path.
void SetupNameAnswered(Screen* owner, const char* name, int)
{
    RaceSetupScreen* s = RaceSetupScreenPtr;
    if (!s || !RaceScreenRuns())
        return;
    const char* code = CarCodeByName(s->OfferedCarName);
    std::string path;
    if (!code || !SetupFilePath(code, name, path))
        return;
    // Checked before saving, so an existing setup file is never replaced: the user gets a message
    // and the offer stays.
    if (FileExists(path.c_str())) {
        ShowDialogMessage(owner, MessageByCode(kNameUsedCode));
        return;
    }
    if (!SetupSave(s->OfferedSetup, path.c_str())) {
        ShowDialogMessage(owner, Msg(M_3a_cdntsvst));
        return;
    }
    AddMessage(Msg(M_3a_savedset), MSG_COLOUR_NORMAL);
    // The offer is cleared only after a successful save. The hook wants a table index but only the
    // Ucid was kept, so the table is searched; if that connection is gone, nothing is cleared.
    const int count = ConnTotal();
    for (int i = 0; i < count; ++i) {
        SetupConnInfo c;
        if (ConnOf(i, c) && c.Ucid == s->OfferingUcid && SetupConnHooks.ClearSetupOffered)
            SetupConnHooks.ClearSetupOffered(i);
    }
}

// The slot of connection n's player: the one the connection table names.
PlayerSlot* ConnPlayer(int n)
{
    SetupConnInfo c;
    if (!CurrentRace || !ConnOf(n, c))
        return nullptr;
    return FindConnPlayer(*CurrentRace, n, ConnTotal(), c.Nickname);
}

// ---- grid files ----

void GridLoadAnswered(Screen*, const char* name, int)
{
    GridLoadChosen(name);
}

void GridSaveAnswered(Screen*, const char* name, int)
{
    GridSaveChosen(name);
}

void ShowGridError(const std::string& error)
{
    ShowDialogMessage(RaceSetupScreenPtr, error.c_str());
}

// The start check's view of the loaded track.
StartCheckInput StartInput()
{
    StartCheckInput in;
    const World* w = TrackWorld;
    // With no world loaded the check gets the default input.
    if (!w)
        return in;
    in.worldLoaded = true;
    // A layout with its own start counts as one place, whatever number of start positions the
    // track has.
    in.places = LayoutHasStart() ? 1 : StartPositionCount();
    // Open means there is a timing path and it does not close on itself; a world without a timing
    // path is not called open.
    in.openRoute = w->TimingPath && !PathClosed(*w->TimingPath);
    in.rallycross = WorldIsRallycross(*w) != 0;
    in.aiUsePlayerSetup = MenuInt(MenuSettings.AiUsePlySetup) != 0;
    return in;
}

// A grid read whole is the session's; the settings and players of the current record are
// replaced only then, so a missing or broken file leaves the grid as it was.
void AdoptGrid(RaceRecord& race, RaceRecord& loaded)
{
    // Must come before the slots are overwritten below, while the record still refers to its old
    // players.
    RacePlayersRelease(race);
    race.QualMinutes = loaded.QualMinutes;
    race.StartDelay = loaded.StartDelay;
    race.LapsCode = loaded.LapsCode;
    race.SkillLevel = loaded.SkillLevel;
    race.WindLevel = loaded.WindLevel;
    race.HotLapMode = loaded.HotLapMode;
    std::memcpy(race.Track, loaded.Track, sizeof race.Track);
    race.TrackConfig = loaded.TrackConfig;
    race.TrackReversed = loaded.TrackReversed;
    race.LightScheme = loaded.LightScheme;
    // The old selection was a row of the replaced grid, so nothing is selected and its timer
    // starts again.
    race.SelectedSlot = -1;
    race.SelectionMs = 0;
    race.CarsOk = loaded.CarsOk;
    race.PlayerCount = loaded.PlayerCount;
    // All slots are copied, not just the first PlayerCount, so no player of a longer old grid
    // stays behind in the unused ones.
    for (int i = 0; i < MAX_PLAYERS; ++i) {
        race.Slots[i] = loaded.Slots[i];
        // The loaded record owns nothing now: the slots hold no cars before a race.
        loaded.Slots[i] = PlayerSlot{};
    }
    loaded.PlayerCount = 0;
}

}  // namespace

// Past 24 rows the height shrinks so that the list keeps the height of 24 full rows, 1.2: with 30
// connections a row is 0.05 * 24 / 30 = 0.04, with 48 it is 0.025.
float ConnectionRowHeight(int connections)
{
    return connections > kFullRows ? kRowHeight * float(kFullRows) / float(connections)
                                   : kRowHeight;
}

// An admin can always act; others see the columns only when the host allows votes, because their
// click sends a vote.
bool KickColumnsShown(bool localAdmin, uint32_t hostFlags)
{
    return localAdmin || (hostFlags & HOST_VOTE) != 0;
}

void DrawConnectionList(RaceSetupScreen& screen, float top, float bottom)
{
    // The clamp keeps the index into shown within its 48 entries.
    const int n = std::clamp(ConnTotal(), 0, kMaxConns);
    const float h = ConnectionRowHeight(n);
    std::snprintf(header, sizeof header, "%s (%d)", kConnectionsHeader, n);
    Label(nullptr, kNameX1, top, kStatusX2, top + kRowHeight, header, &UiTitleGrey, nullptr, 0);
    const bool localAdmin = LocalIsAdmin();
    const bool columns = KickColumnsShown(localAdmin, HostFlags);
    // Offline counts as hosting, so the host options are offered there too.
    const bool hosting = IsHost || !MpModeOn;
    float y = top + kRowHeight;
    // Stops at the last row that fits whole. The small tolerance keeps rounding in the repeated y
    // += h from dropping a row that ends exactly at the bottom.
    for (int i = 0; i < n && y + h <= bottom + 0.0001f; ++i, y += h) {
        // i is the place in the list and conn the table index; the buttons carry conn, so a
        // changed display order does not change whom a click acts on.
        int conn = SetupConnHooks.ConnAtPosition ? SetupConnHooks.ConnAtPosition(i) : i;
        if (conn < 0 || conn >= n)
            conn = 0;
        SetupConnInfo& c = shown[i];
        // The row's space stays empty, since the loop step still moves y on.
        if (!ConnOf(conn, c))
            continue;
        const bool local = conn == LocalConnIndex;
        // Connection 0 always counts as admin. Other admins are marked only for a local admin; to
        // anyone else they look like ordinary guests.
        const bool admin = conn == 0 || (localAdmin && c.Admin);
        const UiColour* colour = localAdmin && admin ? &UiTextSelected : &UiTextUnselected;
        Label(&screen, kNameX1, y, kNameX2, y + h, ShownName(c), colour,
              local ? nullptr : ButtonCallback(ConnNameClicked), conn);
        if (columns) {
            // Neither the local connection nor a row marked admin gets kick and ban. Connection 0
            // has the room of both columns for the host options button when hosting.
            if (!local && !admin) {
                Label(&screen, kNameX2, y, kKickX2, y + h, Msg(M_3a_smlb_kik), &UiTextUnselected,
                      KickClicked, conn);
                Label(&screen, kKickX2, y, kBanX2, y + h, Msg(M_3a_smlb_ban), &UiTextUnselected,
                      BanClicked, conn);
            } else if (conn == 0 && hosting) {
                Label(&screen, kNameX2, y, kBanX2, y + h, Msg(M_3a_hoptions), &UiTextUnselected,
                      HostOptionsClicked, conn);
            }
        }
        // The first match wins, so a ready connection shows ready even if it is local or an admin.
        // On a guest's machine connection 0 gets the direct text, on the host's the local or admin
        // one.
        const char* status = c.Ready                 ? Msg(M_3a_readybtn)
                             : local                 ? Msg(M_3a_localsml)
                             : conn == 0 && !hosting ? Msg(M_3a_dirctsml)
                             : admin                 ? Msg(M_3g_adminsml)
                                                     : Msg(M_3a_vhostsml);
        Label(nullptr, kBanX2, y, kStatusX2, y + h, status,
              c.Ready ? &UiButtonGreen : &UiTextUnselected, nullptr, 0);
    }
}

int ConnNameClicked(Screen* owner, intptr_t click, intptr_t value)
{
    SetupConnInfo c;
    if (!ConnOf(int(value), c))
        return 0;
    const char* name = DisplayText(ShownName(c));
    // A left click opens the chat with the name already in the line; any other click asks for a
    // text that MessageAnswered runs as a command. A long name is cut to fit the 96-byte line.
    if (click & 1) {
        char line[96];
        std::snprintf(line, sizeof line, "^3%s^7 - ^8", name);
        OpenChatEntry(owner, line);
    } else {
        TextEntryDialog(owner, MessageAnswered, Msg(M_3a_entermsg), kMessageChars, 0, name, 0,
                        ENTRY_TEXT, nullptr);
    }
    if (SetupConnHooks.SetRaceScreenPending)
        SetupConnHooks.SetRaceScreenPending();
    return 0;
}

int KickClicked(Screen* owner, intptr_t, intptr_t value)
{
    KickOrBan(owner, value, 1);
    return 0;
}

int BanClicked(Screen* owner, intptr_t, intptr_t value)
{
    KickOrBan(owner, value, 2);
    return 0;
}

int HostOptionsClicked(Screen* owner, intptr_t, intptr_t)
{
    if (SetupConnHooks.HostOptionsOpen)
        SetupConnHooks.HostOptionsOpen(owner);
    return 0;
}

// Offers the local player's car to connection value. Nothing is sent unless the local player has a
// slot with a car, since the car's timing has to go along.
int OfferTakeOver(Screen*, intptr_t, intptr_t value)
{
    SetupConnInfo target;
    if (!ConnOf(int(value), target))
        return 0;
    PlayerSlot* slot = ConnPlayer(LocalConnIndex);
    if (!slot || !slot->Car)
        return 0;
    const CarRaceState& r = RaceOf(slot->Car);
    // Zeroed first because bytes 4 and 5 are not written below. The multi-byte fields are
    // little-endian and the last one ends at byte 19.
    uint8_t timing[PKT_TIMING_STATE_BYTES] = {};
    timing[0] = PKT_TIMING_STATE;
    timing[1] = slot->Join.PlayerId;
    timing[2] = uint8_t(r.NextLine);
    timing[3] = r.LastWasLap;
    PutLe16(timing + 6, r.LapsDone);
    PutLe32(timing + 8, uint32_t(r.LastTime));
    PutLe32(timing + 12, uint32_t(r.LapStartStep));
    PutLe32(timing + 16, uint32_t(r.RaceStartStep));
    Queue(timing, PKT_TIMING_STATE_BYTES);
    // Queued after the timing state and sent in the same bundle, so the timing comes ahead of the
    // offer. The second byte is 2 for an offer and 1 for a request, as in RequestTakeOver.
    const uint8_t offer[4] = {PKT_TAKE_OVER, 2, target.Ucid, 0};
    Queue(offer, 4);
    SendBundle();
    return 0;
}

int TakeOverRefused(Screen*, intptr_t, intptr_t)
{
    AddMessage(Msg(M_3g_oswapend), MSG_COLOUR_NORMAL);
    return 0;
}

int RequestTakeOver(Screen*, intptr_t, intptr_t value)
{
    SetupConnInfo target;
    if (!ConnOf(int(value), target))
        return 0;
    const uint8_t request[4] = {PKT_TAKE_OVER, 1, target.Ucid, 0};
    Queue(request, 4);
    SendBundle();
    return 0;
}

int SendSetupTo(Screen*, intptr_t, intptr_t value)
{
    const uint8_t packet[4] = {PKT_SETUP_SENT, uint8_t(value), 0, 0};
    Queue(packet, 4);
    SendBundle();
    AddMessage(Msg(M_3a_sent_set), MSG_COLOUR_NORMAL);
    return 0;
}

// Takes the setup from the car of connection value's player and asks for a file name;
// SetupNameAnswered does the saving.
int SaveOfferedSetup(Screen* owner, intptr_t, intptr_t value)
{
    SetupConnInfo c;
    if (!ConnOf(int(value), c))
        return 0;
    PlayerSlot* slot = ConnPlayer(int(value));
    if (!slot) {
        AddMessage(Msg(M_3a_plynotfd), MSG_COLOUR_NORMAL);
        return 0;
    }
    if (!slot->Car) {
        AddMessage(Msg(M_3a_carnotfd), MSG_COLOUR_NORMAL);
        return 0;
    }
    RaceSetupScreen* s = RaceSetupScreenPtr;
    if (!s)
        return 0;
    // Copied now, with the car name and Ucid, so that the answer does not depend on the slot or
    // car still being there when the dialog closes.
    s->OfferedSetup = slot->Car->Setup;
    std::snprintf(s->OfferedCarName, sizeof s->OfferedCarName, "%s", slot->Look.CarName);
    s->OfferingUcid = c.Ucid;
    char pattern[64] = {};
    // The doubled percent sign leaves a %s for the file name: a code ABC gives
    // data\setups\ABC_%s.set. With no code the pattern stays empty and the dialog gets null.
    if (const char* code = CarCodeByName(slot->Look.CarName))
        std::snprintf(pattern, sizeof pattern, "data\\setups\\%s_%%s.set", code);
    TextEntryDialog(owner, SetupNameAnswered, Msg(M_3a_namsetsv), kSetupNameChars, 0, "", 0,
                    ENTRY_FILE, pattern[0] ? pattern : nullptr);
    return 0;
}

// Shows the car of connection value. One connection can own several players, so a human's car is
// preferred and an AI car is used only when no human has one.
int ViewConnCar(Screen*, intptr_t, intptr_t value)
{
    SetupConnInfo c;
    if (!RaceScreenRuns() || !CurrentRace || !ConnOf(int(value), c))
        return 0;
    Car* human = nullptr;
    Car* ai = nullptr;
    const RaceRecord& race = *CurrentRace;
    for (int i = 0; i < race.PlayerCount && i < MAX_PLAYERS; ++i) {
        const PlayerSlot& slot = race.Slots[i];
        if (slot.Join.Conn != value || !slot.Car)
            continue;
        // With several matches the last human's car is taken, but the first AI's.
        if (PlayerIsHuman(slot.Join.Type))
            human = slot.Car;
        else if (!ai)
            ai = slot.Car;
    }
    Car* car = human ? human : ai;
    if (car && SetupConnHooks.SetViewedCar)
        SetupConnHooks.SetViewedCar(car);
    return 0;
}

// The choice comes back through GridLoadAnswered or GridSaveAnswered, which only pass the name on.
int GridFileButton(Screen* owner, intptr_t, intptr_t value)
{
    if (value == 0)
        TextEntryDialog(owner, GridLoadAnswered, Msg(M_3h_gridload), kGridNameChars, 0, "", 0,
                        ENTRY_LOAD, kGridPattern);
    else
        TextEntryDialog(owner, GridSaveAnswered, Msg(M_3h_gridsave), kGridNameChars, 0, "", 0,
                        ENTRY_SAVE, kGridPattern);
    return 0;
}

// Reads the file into a separate record, adopts it only on success, and then lets the start check
// correct the grid through game packets.
void GridLoadChosen(const char* name)
{
    RaceRecord* race = CurrentRace;
    if (!race)
        return;
    PlayerJoin localJoin;
    LocalJoinRecord(localJoin, JoinSettings{});
    const GridSession session = GridSessionFromWorld(LocalPlayer.name, &localJoin);
    // Loading here and not into CurrentRace lets the error path below return with the session's
    // grid untouched.
    auto loaded = std::make_unique<RaceRecord>();
    std::string error;
    if (!GridLoad(*loaded, name, nullptr, true, session, &error)) {
        ShowGridError(error);
        return;
    }
    // The order matters: the loaded players must be in the race record before the local humans get
    // the profile's cars, and the start check has to judge that finished grid.
    AdoptGrid(*race, *loaded);
    AdoptLoadedGrid();
    StartCheckResult check;
    RaceCheckStart(*race, StartInput(), check);
    // Players the track cannot take are removed by packet, each named by its PlayerId, instead of
    // being cleared from the slots here.
    if (check.removeAll)
        for (int i = 0; i < race->PlayerCount && i < MAX_PLAYERS; ++i) {
            const uint8_t remove[4] = {PKT_GRID, 0, race->Slots[i].Join.PlayerId, 0};
            Queue(remove, 4);
        }
    for (int i = 0; i < check.packetCount; ++i)
        Queue(check.packets[i], 4);
    // One bundle carries the removals and the check's own packets; nothing is sent when the grid
    // needed no correction.
    if (check.removeAll || check.packetCount > 0)
        SendBundle();
    if (const char* warning = StartWarningText(check.warning))
        AddMessage(warning, MSG_COLOUR_NORMAL);
    // The preview belonged to the replaced grid, so it is reset once the new one is in place.
    ResetPreview();
}

// Saves the current record as it stands; only a failure is reported, and with no race record
// nothing happens.
void GridSaveChosen(const char* name)
{
    if (!CurrentRace)
        return;
    std::string error;
    if (!GridSave(*CurrentRace, name, &error))
        ShowGridError(error);
}
