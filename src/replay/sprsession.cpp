// The race screen's single-player replay: recording glue and the player of one replay.
#include "replay/sprsession.h"
#include "race/carrace.h"

#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/log.h"
#include "core/session.h"
#include "core/tracktable.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/hostsetup.h"
#include "physics/car.h"
#include "platform/os/folders.h"
#include "race/racerecord.h"
#include "race/replaycontrol.h"
#include "race/session.h"
#include "replay/recording.h"
#include "replay/sprfile.h"
#include "replay/sprrecord.h"
#include "replay/telemetry.h"
#include "track/path.h"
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
int32_t SprCheckedLapTime = -1;
char SprKeptName[SPR_NAME_MAX] = {};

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

// A replay's packets are outside input: only those a recording holds run (SprPacketAllowed).
bool AcceptPacket(int kind, const uint8_t* bytes, int length)
{
    return SprPacketAllowed(kind, bytes, length, SprCheckMode != 0);
}

const SprPlayHooks kPlayHooks = {PlayPacket, PlayText, AcceptPacket};

// The qualifying minutes of the settings while a replay plays, given back when it closes.
int savedQualMinutes = -1;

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

// What a telemetry header says about the loaded venue.
RafTrackInfo TelemetryTrack(const RaceRecord& record)
{
    RafTrackInfo info;
    char code[8];
    SprTrackCode(record, code);
    std::memcpy(info.TrackCode, code, std::strlen(code) < 4 ? std::strlen(code) : 4);
    info.TrackName = record.Track;
    info.Reversed = record.TrackReversed != 0;
    info.ProgramVersion = VersionText;
    info.CheckMode = SprCheckMode != 0;
    const World* w = TrackWorld;
    if (!w)
        return info;
    info.ConfigName = ConfigNameFromWorld(*w);
    char light[32] = {};
    LightSchemeName(*w, w->LightScheme, light);
    light[31] = 0;
    info.LightSchemeName = light;
    info.Checkpoints = CheckpointCount(*w);
    const Path* path = w->TimingPath;
    if (path && path->FinishNode >= 0 && path->FinishNode < path->NodeCount)
        PutLeF32(info.FinishDistance, path->Nodes[path->FinishNode].Distance);
    return info;
}

void OpenTelemetry(Car* car, const RaceRecord& record)
{
    std::string message;
    RaceOf(car).TelemetryState = RafOpen(*car, record, TelemetryTrack(record), &message) ? 2 : 0;
    LogPrintf("%s", message.c_str());
    // The check's lap goes to its file or the check has no answer to give.
    if (SprCheckMode && GameMode == GAME_MODE_REPLAY && RaceOf(car).TelemetryState == 0)
        SprCheckResult(SPR_CODE_OPEN);
}

}  // namespace

void SprTelemetryLine(Car* car, int lapDone)
{
    RaceRecord* race = CurrentRace;
    if (!car || !race)
        return;
    if (SprCheckMode && GameMode == GAME_MODE_REPLAY) {
        const int lapStarting = lapDone ? RaceOf(car).LapsDone + 2 : 1;
        const int checked = race->BestLap.Lap > 0 ? race->BestLap.Lap : 1;
        if (lapStarting == checked && race->BestLap.Timings > 0) {
            RaceOf(car).TelemetryState = 1;
            std::snprintf(RaceOf(car).TelemetryName, sizeof(CarRaceState::TelemetryName), "%s",
                          SprPlayerName);
        }
    }
    if (!lapDone) {
        if (RaceOf(car).TelemetryState != 0)
            OpenTelemetry(car, *race);
        return;
    }
    if (RaceOf(car).TelemetryState == 1) {
        OpenTelemetry(car, *race);
        return;
    }
    if (RaceOf(car).TelemetryState != 2)
        return;
    std::string message;
    const bool written = RafClose(*car, &message);
    RaceOf(car).TelemetryState = 0;
    LogPrintf("%s", message.c_str());
    if (!SprCheckMode || GameMode != GAME_MODE_REPLAY)
        return;
    // The check's answer comes with its lap file: a lap that could not be written is no result.
    if (!written) {
        LogText("Replay check : the lap's telemetry file could not be written");
        SprCheckResult(SPR_CODE_OPEN);
        return;
    }
    const BestHotLap& best = race->BestLap;
    const int last = (best.Timings > 4 ? 4 : best.Timings) - 1;
    const bool valid = race->HlvcThisLap == HLVC_VALID;
    const bool same = last >= 0 && uint32_t(RaceOf(car).LastTime) == best.Times[last];
    SprCheckedLapTime = RaceOf(car).LastTime;
    LogPrintf("Replay check : lap %d.%02d %s", RaceOf(car).LastTime / 100,
              RaceOf(car).LastTime % 100,
              !valid ? "not valid"
              : same ? "as recorded"
                     : "differs from the recorded time");
    SprCheckResult(!valid ? SPR_CODE_LAP_INVALID : same ? SPR_CODE_LAP_EQUAL : SPR_CODE_LAP_OTHER);
}

void SprTelemetrySteps(RaceRecord& record)
{
    RafDropStale(record);
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i) {
        Car* car = record.Slots[i].Car;
        if (car && RaceOf(car).TelemetryState == 2)
            RafWriteStep(*car);
    }
}

void SprCheckResult(int code)
{
    if (SprCheckMode && SprSessionHooks.quitWithCode)
        SprSessionHooks.quitWithCode(code);
}

namespace {

// The rest of SprOpenPlayback once the file's frame has been read (opened) or refused.
int StartPlayback(bool opened, const std::string& error, const char* name, RaceRecord& record,
                  bool addLayout, std::string* message);

}  // namespace

int SprOpenPlayback(const char* name, RaceRecord& record, bool addLayout, std::string* message)
{
    std::string error;
    const bool opened = SprOpen(SprPlayer, name, &error);
    return StartPlayback(opened, error, name, record, addLayout, message);
}

int SprOpenPlaybackImage(const void* data, size_t length, const char* name, RaceRecord& record,
                         bool addLayout, std::string* message)
{
    std::string error;
    const bool opened = SprOpenImage(SprPlayer, data, length, &error);
    return StartPlayback(opened, error, name, record, addLayout, message);
}

namespace {

int StartPlayback(bool opened, const std::string& openError, const char* name, RaceRecord& record,
                  bool addLayout, std::string* message)
{
    if (TrackWorld && WorldIsLoading(*TrackWorld))
        return Refuse(SPR_CODE_TRACK, "Still loading track", message);
    std::string error = openError;
    // The data file's messages end in " :" and name the file after it.
    if (!error.empty() && error.back() == ':')
        error += std::string(" ") + name;
    if (!opened) {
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
    if (!TrackLayoutValid(venue, config, reversed) ||
        !SelectTrack(TrackTable[venue].name, config, reversed, image[kConfigAt + 2]))
        return Refuse(SPR_CODE_TRACK, "Could not open file : " + SprShownName(track), message);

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
    SprCheckedLapTime = -1;
    // The replay runs as a single-player session of its own settings; the qualifying minutes
    // of the user's settings come back when it closes.
    MpSetLocalName();
    if (savedQualMinutes < 0)
        savedQualMinutes = HostQualMinutes;
    HostQualMinutes = record.QualMinutes;
    HostLapsCode = record.LapsCode;
    HostWind = record.WindLevel;
    return 0;
}

}  // namespace

int SprPlayerStep(RaceRecord& record, int32_t step)
{
    ReplayPlaying = 1;
    const int end = SprPlayFrame(SprPlayer, step, true, record, kPlayHooks);
    if (end && !SprPlayer.Error.empty() && !SprPlayer.OutOfSync) {
        LogPrintf("Replay : %s at step %d", SprPlayer.Error.c_str(), step);
        // Records that cannot be read or may not run make a bad file, not a replay played to
        // its end (a recording cut off between two records is one).
        if (SprPlayer.Error != "Unexpected end of file")
            SprCheckResult(SPR_CODE_OPEN);
    }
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
    if (savedQualMinutes >= 0)
        HostQualMinutes = savedQualMinutes;
    savedQualMinutes = -1;
}

// --- Recording ---

bool SprSessionStartRecording(RaceRecord& record, std::string* message)
{
    // A session set up without naming its venue (the headless tools) runs on the loaded world.
    if (!record.Track[0] && TrackWorld) {
        std::snprintf(record.Track, sizeof record.Track, "%s", TrackWorld->TrackName);
        record.TrackConfig = TrackWorld->Config;
        record.TrackReversed = TrackWorld->Reversed;
    }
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
    SprKeptName[0] = 0;
    SprRecording = SprStartRecording(record, info, message) ? 1 : 0;
    QueuedPacketRecorder = SprRecording ? SprRecordQueuedPacket : nullptr;
    return SprRecording != 0;
}

bool SprSessionStopRecording(const RaceRecord& record, int autoSaveSetting, bool watchOnly,
                             std::string* message, std::string* savedName)
{
    SprRecording = 0;
    QueuedPacketRecorder = nullptr;
    std::string kept;
    if (!SprStopRecording(record, autoSaveSetting, watchOnly, nullptr, message, &kept))
        return false;
    std::snprintf(SprKeptName, sizeof SprKeptName, "%s", kept.c_str());
    if (savedName)
        *savedName = kept;
    return true;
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
