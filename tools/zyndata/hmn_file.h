// Writers of the driver model file "data\hmn\hmn.hmn" (KDHSYS) and of the animation files
// "data\move\<name>_<set><_F>.ban" (KDANIM), and the default drivers and track figure the data
// build writes. Field maps: HMNFILE.md and ANIMFILE.md beside this file.
#pragma once

#include <string>
#include <vector>

#include "render/humans.h"

struct DataFile;

// One channel with keysPerFrame keys a frame (the frames' own keys, cut or padded with
// identity keys).
void WriteAnimChannel(DataFile& f, const AnimChannel& channel, int keysPerFrame);
void WriteAnimRecord(DataFile& f, const AnimRecord& record, int keysPerFrame);
// A body definition; the links are written only for 31 counted points or more, as the reader
// takes them. Channels and records are written with the counted points as keys a frame.
void WriteBodyDefinition(DataFile& f, const BodyDefinition& def);
// The records after the header: parts (flags, body, value, object model with part names),
// then the body definitions.
void WriteHumanModelBody(DataFile& f, const std::vector<HumanPart>& parts,
                         const std::vector<BodyDefinition>& bodies, int version);
bool WriteHmnFile(const char* path, const std::vector<HumanPart>& parts,
                  const std::vector<BodyDefinition>& bodies, int version = HUMAN_FILE_VERSION,
                  std::string* error = nullptr);
bool WriteBanFile(const char* path, const AnimChannel& channel, int keysPerFrame,
                  int version = ANIM_FILE_VERSION, std::string* error = nullptr);

// Counted points of a definition (a mirrored pair counts twice).
int CountedPoints(const BodyDefinition& def);

// --- The default figures ---

// The seated driver's head centre in the seat frame (x right, y forward, z up from the hip
// point; m), and the eye the in-car view takes from it: the program sits the view 0.02 m below
// the head bone. Cockpits are laid out for this eye.
constexpr float DRIVER_HEAD_CENTRE[3] = {0.0f, -0.08f, 0.75f};
constexpr float DRIVER_EYE_IN_SEAT[3] = {DRIVER_HEAD_CENTRE[0], DRIVER_HEAD_CENTRE[1],
                                         DRIVER_HEAD_CENTRE[2] - 0.02f};

// The seated driver (body 0) and the standing track figure (body 1), 31 counted points each.
void DefaultDriverBody(BodyDefinition& def);
void DefaultStandingBody(BodyDefinition& def);
// Their part models: boxes bound to the points, four levels of detail; the standing figure
// in two clothing rows.
void DefaultDriverModel(const BodyDefinition& def, ObjectModel& model);
void DefaultStandingModel(const BodyDefinition& def, ObjectModel& model);
// The steering animation: keys frames across the lock, full left (steering +lock) first,
// hands on the wheel rim turned by up to wheelTurn rad.
void DefaultSteerChannel(AnimChannel& channel, int keys, float wheelTurn);
// A passenger: hands on the thighs.
void DefaultPassengerChannel(AnimChannel& channel);
// Writes data/hmn/hmn.hmn and data/move/*.ban into the folder.
bool WriteDefaultHumans(const char* folder, std::string* error);
