/*
 * Saves a race's settings and players as a grid file, loads them back into the running session,
 * and checks the players before a start. Saving and loading share GridFilePath for the name, and
 * GridRead relies on the exact byte order GridWrite produces. The track and its configuration
 * always come from the GridSession, so the world must be loaded before GridSessionFromWorld is
 * called. RaceCheckStart changes nothing in the record but the lap code and hands its packets and
 * warning back to the caller.
 */
#include "race/grid.h"

#include <cstring>

#include "core/cartable.h"
#include "core/datafile.h"
#include "core/strings.h"
#include "physics/setup.h"
#include "track/services.h"
#include "track/world.h"

namespace {

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Returns false so that a caller can report and leave in one statement; a null error just drops
// the text.
bool Fail(std::string* error, const char* reason)
{
    if (error)
        *error = std::string("Race load : ") + reason;
    return false;
}

}  // namespace

bool GridFilePath(const char* name, std::string& path)
{
    path.clear();
    // A name of 31 characters still passes, and a refused name leaves path empty.
    if (!IsPlainFileName(name, FILE_NAME_NO_RESERVED | FILE_NAME_NO_PERCENT) ||
        std::strlen(name) > 31)
        return false;
    path = std::string("data/grids/") + name + ".rac";
    return true;
}

void GridWrite(RaceRecord& record, DataFile& f)
{
    // The clamped count goes into the header and also bounds the loop, so the file never promises
    // more players than follow.
    const int count = Clamp(record.PlayerCount, 0, MAX_PLAYERS);
    WriteByte(f, record.QualMinutes);
    WriteByte(f, record.StartDelay);
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteByte(f, record.LapsCode);
    WriteByte(f, record.SkillLevel);
    WriteByte(f, record.WindLevel);
    WriteByte(f, record.HotLapMode);
    WriteTextField(f, record.Track, 32);
    WriteByte(f, record.TrackConfig);
    WriteByte(f, record.TrackReversed);
    WriteByte(f, record.LightScheme);
    WriteByte(f, count);
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteByte(f, 0);
    // This is byte 47: eight single bytes, 32 of track name, then seven more come before it.
    // GridRead picks its values by these positions, so a field added or moved here must change
    // there too.
    WriteByte(f, GRID_PLAYER_VERSION);
    for (int i = 0; i < count; ++i)
        PlayerSlotWrite(record.Slots[i], f, PLAYER_WRITE_PLAIN, nullptr);
}

bool GridSave(RaceRecord& record, const char* name, std::string* error)
{
    std::string path;
    if (!GridFilePath(name, path)) {
        if (error)
            *error = "Grid save : not a plain file name";
        return false;
    }
    DataFile f;
    if (!CreateDataFile(f, nullptr, path.c_str(), "ZYNGSC", GRID_VERSION)) {
        if (error)
            *error = "Could not create file : " + path;
        return false;
    }
    GridWrite(record, f);
    // The single writes are not checked one by one, so success is reported only after the close
    // has succeeded.
    if (!CloseDataFile(f)) {
        if (error)
            *error = "Could not write file : " + path;
        return false;
    }
    return true;
}

bool GridRead(RaceRecord& record, DataFile& f, int version, bool withSettings,
              const GridSession& session, std::string* error)
{
    if (version < GRID_OLDEST_VERSION)
        return Fail(error, "wrong version");
    if (!session.worldLoaded)
        return Fail(error, "no track");
    uint8_t head[GRID_HEADER_BYTES];
    ReadBlock(f, head, GRID_HEADER_BYTES);
    if (!DataFileOk(f))
        return Fail(error, "file too short");
    // Failures above this point leave the record as it was; from here on the old players are gone
    // and a failure ends with PlayerCount 0.
    RacePlayersRelease(record);
    record.PlayerCount = 0;
    if (withSettings) {
        record.QualMinutes = head[0];
        record.StartDelay = head[1];
        // The file's bytes are limited here, so a stored lap code of 250 becomes 238.
        record.LapsCode = uint8_t(Clamp(head[4], 0, 238));
        record.SkillLevel = uint8_t(Clamp(head[5], 0, 4));
        record.WindLevel = uint8_t(Clamp(head[6], 0, 2));
        record.HotLapMode = head[7] ? 1 : 0;
    }
    // The grid's own track (head 8..47) gives way to the session's.
    CopyTextField(record.Track, session.trackName ? session.trackName : "", 32);
    record.TrackConfig = session.config;
    record.TrackReversed = session.reversed;
    record.LightScheme = session.lightScheme;
    record.SelectedSlot = -1;
    record.SelectionMs = 0;
    // At least one place is kept, even when the track reports no start positions.
    const int places = Clamp(session.startPositions, 1, MAX_PLAYERS);
    const int fileCount = head[43];
    const int playerVersion = head[47];
    if (playerVersion < 12 || playerVersion > 14)
        return Fail(error, "wrong version");
    int kept = 0;
    // Only accepted players advance kept, so a rejected entry's slot is used again. If the second
    // of three entries is rejected, the third lands in Slots[1]. Once the places are full, the
    // remaining entries are not read.
    for (int i = 0; i < fileCount && kept < places; ++i) {
        PlayerSlot& slot = record.Slots[kept];
        PlayerSlotRelease(slot);
        slot = PlayerSlot{};
        PlayerSlotResetTiming(slot);
        if (!PlayerSlotRead(slot, f, nullptr)) {
            slot = PlayerSlot{};
            // PlayerCount has been 0 since the old players were released, so it is set to the
            // accepted slots for the release and cleared again afterwards.
            record.PlayerCount = kept;
            RacePlayersRelease(record);
            record.PlayerCount = 0;
            return Fail(error, "file too short");
        }
        if (CarIndexByName(slot.Look.CarName) < 0)
            continue;
        // An AI whose name matches the local nickname, ignoring case, is left out of the grid.
        if (slot.Join.Type == PLAYER_LOCAL_AI && session.localNickname &&
            EqualNoCase(slot.Join.Name, session.localNickname))
            continue;
        if (slot.Join.Type == PLAYER_LOCAL_HUMAN && session.localJoin) {
            // The local player's join data replaces the file's, but the id stored in the grid is
            // kept.
            const uint8_t id = slot.Join.PlayerId;
            slot.Join = *session.localJoin;
            slot.Join.PlayerId = id;
        }
        ++kept;
    }
    for (int i = kept; i < MAX_PLAYERS; ++i)
        record.Slots[i] = PlayerSlot{};
    record.PlayerCount = kept;
    // Entries with unknown car names were skipped above, so each kept player's car is in the car
    // table.
    record.CarsOk = 1;
    return true;
}

bool GridLoad(RaceRecord& record, const char* name, Screen* screen, bool withSettings,
              const GridSession& session, std::string* error)
{
    std::string path;
    if (!GridFilePath(name, path))
        return Fail(error, "not a plain file name");
    DataFile f;
    int version = 0;
    if (!OpenDataFile(f, screen, path.c_str(), "ZYNGSC", &version, GRID_VERSION, false)) {
        if (error)
            *error = f.error ? std::string(f.error) + " " + path : path;
        return false;
    }
    // The result is held back so that the file is closed after a failed read as well.
    const bool ok = GridRead(record, f, version, withSettings, session, error);
    CloseDataFile(f);
    return ok;
}

// The session only borrows localJoin, which GridRead dereferences later, so the caller must keep
// it alive until the load is done.
GridSession GridSessionFromWorld(const char* localNickname, const PlayerJoin* localJoin)
{
    GridSession s;
    s.localNickname = localNickname ? localNickname : "";
    s.localJoin = localJoin;
    s.startPositions = StartPositionCount();
    if (const World* w = TrackWorld) {
        s.worldLoaded = true;
        s.trackName = w->TrackName;
        s.config = w->Config;
        s.reversed = w->Reversed;
        s.lightScheme = w->LightScheme;
    }
    return s;
}

// An open route has no lap to repeat and always gives 1, even for a code of 0.
int FitRaceLaps(int lapsCode, bool openRoute)
{
    if (openRoute)
        return 1;
    return Clamp(lapsCode, 0, 238);
}

void RaceCheckStart(RaceRecord& record, const StartCheckInput& in, StartCheckResult& out)
{
    out = StartCheckResult{};
    if (!in.worldLoaded)
        return;
    record.LapsCode = uint8_t(FitRaceLaps(record.LapsCode, in.openRoute));
    // With too many players the answer is removeAll alone, without packets or a warning.
    if (record.PlayerCount > in.places) {
        out.removeAll = true;
        return;
    }
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i) {
        const PlayerSlot& slot = record.Slots[i];
        const int type = slot.Join.Type;
        // Remote players are passed over, so only local humans and local AIs are checked.
        if (type == PLAYER_REMOTE_HUMAN || type == PLAYER_REMOTE_AI)
            continue;
        if (type == PLAYER_LOCAL_AI) {
            // Race action 11 takes the AI out; packet 86 asks its owner for its own setup.
            if (in.rallycross && !CarAiRallycross(slot.Look.CarName)) {
                // Both packet branches end in continue, so a slot adds at most one packet and its
                // setup is not checked for tyres in this pass.
                const uint8_t p[4] = {11, 0, slot.Join.PlayerId, 0};
                std::memcpy(out.packets[out.packetCount++], p, 4);
                continue;
            }
            if (!in.aiUsePlayerSetup) {
                const uint8_t p[4] = {86, slot.Join.PlayerId, 0, 0};
                std::memcpy(out.packets[out.packetCount++], p, 4);
                continue;
            }
        }
        CarSetup setup;
        SetupFromBytes(setup, slot.Look.Setup);
        const int t = SetupCountTyreType67(setup);
        // Only the counts 2 and 0 can warn; a count of 1 passes on either kind of track. As
        // in.rallycross is the same for every slot, one call can raise only one of the two
        // warnings.
        if (t == 2 && !in.rallycross)
            out.warning = START_WARN_RX_TYRES;
        else if (t == 0 && in.rallycross)
            out.warning = START_WARN_ROAD_TYRES;
    }
}

// Gives null when there is nothing to warn about, so the caller must test the result before
// showing it.
const char* StartWarningText(StartWarning warning)
{
    switch (warning) {
    case START_WARN_ROAD_TYRES: return "^6Warning : Road tyres on rallycross track";
    case START_WARN_RX_TYRES: return "^6Warning : Rallycross tyres on road track";
    default: return nullptr;
    }
}
