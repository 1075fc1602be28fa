// Telemetry files (magic ZYNRAF): one lap of one car, a 1024-byte header describing car,
// track and lap, then one 192-byte record per sample; and the car information file (magic
// ZYN_CI, 880 bytes) that outside tools read beside them. Layouts, and which car quantities
// fill each column, are in tools/zyndata/REPLAYFILE.md.
//
// The lap crossing opens the file (the car's TelemetryState 1 -> 2), the path follower writes
// a sample each step, the next crossing closes it. Files are written through a temporary
// name and renamed when closed, so an abandoned lap leaves no half file.
#pragma once

#include <cstdint>
#include <string>

struct Car;
struct RaceRecord;

inline constexpr char RAF_MAGIC[] = "ZYNRAF";
inline constexpr int RAF_VERSION = 246;
inline constexpr int RAF_HEADER_BYTES = 1024;
inline constexpr int RAF_RECORD_BYTES = 192;
inline constexpr int RAF_WHEEL_BYTES = 32;
inline constexpr int RAF_CAR_BYTES = 64;
inline constexpr int RAF_WHEEL_BLOCK_BYTES = 128;
inline constexpr int RAF_WHEELS = 4;

inline constexpr char CARINFO_MAGIC[] = "ZYN_CI";
inline constexpr int CARINFO_VERSION = 1;
inline constexpr int CARINFO_BYTES = 880;

// What the header says about the track, from the loaded world and the session.
struct RafTrackInfo {
    char TrackCode[4] = {};          // track code text (4 bytes, not terminated when full)
    uint8_t FinishDistance[4] = {};  // the path's finish node distance (m), a little-endian float
    std::string TrackName;
    std::string ConfigName;
    bool Reversed = false;
    std::string LightSchemeName;
    int Checkpoints = 0;
    std::string ProgramVersion;
    bool CheckMode = false;  // the replay-check start mode: a sample every 10 steps
};

// The file name of a car's lap data, "data\raf\<name>.raf"; false for a name that is not a
// plain file name.
bool RafPath(const char* name, std::string* path);

// Creates the car's file (named after car.TelemetryName) and writes the header with the lap
// fields zero. *message: "Output : Started lap", "Output : Could not open file" or
// "Output : Could not find car's driver" (the car has no slot in the record).
bool RafOpen(Car& car, const RaceRecord& record, const RafTrackInfo& track, std::string* message);
// One sample of the car (in the check mode only every 10th call writes).
void RafWriteStep(Car& car);
// Fills the record count, laps and the four times, renames the file into place. *message
// "Output : Finished"; false when nothing was open or a write failed.
bool RafClose(Car& car, std::string* message);
// Throws away the open laps of cars that are no longer in the record with a lap being written
// (removed mid-lap, or freed and their memory taken by another car); a lap thrown away never
// reaches its file. The number thrown away.
int RafDropStale(const RaceRecord& record);
// Whether the car has a lap being written.
bool RafRecording(const Car& car);
// Records written so far for the car.
int RafRecordCount(const Car& car);

// One 192-byte sample and the 1024-byte header's car part, as written (for the file and tests).
void RafSample(const Car& car, uint8_t out[RAF_RECORD_BYTES]);

// Writes "data\raf\<car code>_info.bin". *message "Car info output to RAF folder" or
// "Output : Could not open file".
bool WriteCarInfo(const Car& car, std::string* message);
// The 880 bytes of the car information file.
void CarInfoBytes(const Car& car, uint8_t out[CARINFO_BYTES]);
