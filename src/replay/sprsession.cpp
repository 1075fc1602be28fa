// The race screen's single-player replay: recording glue and the player of one replay.
#include "replay/sprsession.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/session.h"
#include "core/tracktable.h"
#include "net/bundle.h"
#include "platform/os/folders.h"
#include "race/racerecord.h"
#include "race/replaycontrol.h"
#include "race/session.h"
#include "replay/recording.h"
#include "replay/sprfile.h"
#include "replay/sprrecord.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"

SprSessionHookTable SprSessionHooks;
int SprCheckMode = 0;
SprReader SprPlayer;
char SprPlayerName[SPR_NAME_MAX] = {};
int32_t SprPlayerLength = 0;
int SprQueueInStep = 0;
int SprRecording = 0;

namespace {

constexpr size_t kTrackAt = 32;
constexpr size_t kHotLapAt = 15;
constexpr size_t kConfigAt = 128;

void PlayPacket(const uint8_t* bytes, int length)
{
    QueueGamePacket(bytes, length);
}

// A message packet typed on the recording machine runs through the stream handler as the
// local connection's, as it did when it was typed.
void PlayText(const uint8_t* bytes, int length)
{
    uint8_t block[257];
    block[0] = uint8_t(length);
    std::memcpy(block + 1, bytes, size_t(length));
    RunStoredPackets(0, length + 1, block);
}

const SprPlayHooks kPlayHooks = {PlayPacket, PlayText};

int Refuse(int code, const std::string& why, std::string* message)
{
    if (message)
        *message = why;
    SprClose(SprPlayer);
    return code;
}

// The track name at its header offset, terminated whatever the file holds.
void HeaderTrack(const std::vector<uint8_t>& image, char out[32])
{
    std::memset(out, 0, 32);
    if (image.size() >= kTrackAt + 32)
        std::memcpy(out, image.data() + kTrackAt, 31);
}

// The loaded world is the replay's track, or it becomes so through the shell.
bool SelectTrack(const char* track, int config, int reversed, int light)
{
    const World* w = TrackWorld;
    if (w && std::strcmp(w->TrackName, track) == 0 && w->Config == config &&
        w->Reversed == reversed)
        return true;
    return SprSessionHooks.loadTrack && SprSessionHooks.loadTrack(track, config, reversed, light);
}

}  // namespace

void SprCheckResult(int code)
{
    if (SprCheckMode && SprSessionHooks.quitWithCode)
        SprSessionHooks.quitWithCode(code);
}

int SprOpenPlayback(const char* name, RaceRecord& record, bool addLayout, std::string* message)
{
    std::string error;
    if (!SprOpen(SprPlayer, name, &error)) {
        const int code = error == "Replay was made with a later version" ? SPR_CODE_LATER
                         : error == "Obsolete replay"                    ? SPR_CODE_OBSOLETE
                                                                         : SPR_CODE_OPEN;
        return Refuse(code, error, message);
    }
    const std::vector<uint8_t>& image = SprPlayer.Image;
    if (image.size() < kConfigAt + 4)
        return Refuse(SPR_CODE_OPEN, "Unexpected end of file", message);
    if (!image[kHotLapAt]) {
        if (SprCheckMode)
            return Refuse(SPR_CODE_NOT_HOT_LAP, "Not a hotlap replay", message);
        if (SprPlayer.Header.SubVersion < 13)
            return Refuse(SPR_CODE_OBSOLETE, "Obsolete replay", message);
    }
    // The venue is checked against the track table before it names a world to load.
    char track[32];
    HeaderTrack(image, track);
    const int venue = TrackIndex(track);
    const int config = image[kConfigAt];
    const int reversed = image[kConfigAt + 1];
    if (venue < 0 || config < 1 || config > TrackTable[venue].configCount || reversed > 1 ||
        (reversed && !TrackTable[venue].reversible[config - 1]) ||
        !SelectTrack(TrackTable[venue].name, config, reversed, image[kConfigAt + 2]))
        return Refuse(SPR_CODE_TRACK, std::string("Could not open file : ") + track, message);

    const int players = image[kConfigAt + 3];
    if (players > StartPositionCount())
        return Refuse(SPR_CODE_START_PLACES, "Not enough start positions", message);
    if (!SprReadHeader(SprPlayer, record, addLayout, &error))
        return Refuse(SPR_CODE_OPEN, error, message);
    const SprHeader& h = SprPlayer.Header;
    if (SprCheckMode && h.HotLap && !h.BestLapValid)
        return Refuse(SPR_CODE_NO_BEST_LAP, "No HLVC best lap", message);
    SprPlayerLength = SprCountFrames(SprPlayer, record);
    if (SprPlayerLength < 0)
        return Refuse(SPR_CODE_OPEN, SprPlayer.Error, message);
    std::snprintf(SprPlayerName, sizeof SprPlayerName, "%s", name);
    SprSubVersion = h.SubVersion;
    return 0;
}

int SprPlayerStep(RaceRecord& record, int32_t step)
{
    ReplayPlaying = 1;
    const int end = SprPlayFrame(SprPlayer, step, true, record, kPlayHooks);
    if (end && !SprPlayer.Error.empty() && !SprPlayer.OutOfSync)
        LogPrintf("Replay : %s at step %d", SprPlayer.Error.c_str(), step);
    return end;
}

bool SprPlayerOutOfSync()
{
    return SprPlayer.OutOfSync;
}

void SprPlayerClose()
{
    SprClose(SprPlayer);
    ReplayPlaying = 0;
    SprSubVersion = SPR_SUB_VERSION;
}

// --- Recording ---

bool SprSessionStartRecording(RaceRecord& record, std::string* message)
{
    SprSessionInfo info;
    info.MaxPlayers = MAX_PLAYERS;
    info.Qualifying = SessionKind == SESSION_QUALIFY;
    info.ProgramVersion = VersionText;
    info.Nickname = LocalPlayer.name;
    info.HostFlags = RaceHostFlags;
    const int players = record.PlayerCount < MAX_PLAYERS ? record.PlayerCount : MAX_PLAYERS;
    for (int i = 0; i < players; ++i) {
        float heading = 0.0f;
        GetStartPosition(info.StartPositions[i], heading, i, 1);
    }
    SprRecording = SprStartRecording(record, info, message) ? 1 : 0;
    QueuedPacketRecorder = SprRecording ? SprRecordQueuedPacket : nullptr;
    return SprRecording != 0;
}

bool SprSessionStopRecording(const RaceRecord& record, int autoSaveSetting, bool watchOnly,
                             std::string* message, std::string* savedName)
{
    SprRecording = 0;
    QueuedPacketRecorder = nullptr;
    return SprStopRecording(record, autoSaveSetting, watchOnly, nullptr, message, savedName);
}

void SprRecordQueuedPacket(const uint8_t* packet, int length)
{
    if (!SprRecording || !SprRec.Recording || !CurrentRace)
        return;
    // A packet queued inside step k runs before step k + 1: playback queues it at step k. One
    // queued between steps runs before the step that follows, so playback queues it a step
    // earlier; before the first step it can only run a step late.
    int32_t frame = CurrentRace->StepCount - (SprQueueInStep ? 0 : 1);
    if (frame < 0)
        frame = 0;
    SprWriteGamePacket(packet, length, frame);
}

// --- The simulation step's replay table ---

void SprWriteControls(int slotIndex, const uint8_t* record, int length)
{
    if (!SprRecording || !CurrentRace || length < 2)
        return;
    const int n = record[1];
    if (n < 1 || n > SPR_CONTROL_WORDS || length < 2 + 4 * n)
        return;
    uint8_t entries[SPR_CONTROL_WORDS * 4];
    for (int i = 0; i < n; ++i) {
        const uint8_t* e = record + 2 + 4 * i;
        entries[4 * i] = 0;
        entries[4 * i + 1] = e[0];
        entries[4 * i + 2] = e[2];
        entries[4 * i + 3] = e[3];
    }
    entries[0] = uint8_t(n);
    SprWriteControls(entries, n, slotIndex, CurrentRace->StepCount);
}

void SprWriteCheck(uint32_t)
{
    if (SprRecording && CurrentRace)
        SprWriteCheck(*CurrentRace);
}

int SprPlayFrame(int32_t step, int apply)
{
    if (!CurrentRace)
        return 1;
    if (!apply)
        return SprPlayFrame(SprPlayer, step, false, *CurrentRace, SprPlayHooks{});
    return SprPlayerStep(*CurrentRace, step);
}

// Only a plain replay name becomes a path: the restart's temporary replay, never another file.
void SprDeleteTemporary(const char* name)
{
    std::string path;
    if (name && SprPath(name, &path))
        DeleteFile(path.c_str());
}
