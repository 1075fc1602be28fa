// The keyboard and mouse steering settings file: the eight cfg.txt values that shape steering
// by keys and mouse, saved under a name and loaded back from "data\misc\<name>.kbs".
//
// File: the data-file frame (core/datafile.h) with magic "ZYNKBS" and version 0, then the
// eight values as 32-bit floats in KB_SETTING_ order (40 bytes in all).
#pragma once

// The values in file order, with their cfg.txt keys.
enum KbSetting {
    KB_SETTING_THR_BRK_RATE,     // "Thr Brk Rate ": pedal buttons move a pedal rate x 0.01 per step
    KB_SETTING_STEER_RATE,       // "KB Steer Rate "
    KB_SETTING_RETURN_RATE,      // "KB Return Rate "
    KB_SETTING_FAST_MUL,         // "KB Fast Mul "
    KB_SETTING_SLOW_MUL,         // "KB Slow Mul "
    KB_SETTING_LIMIT_MUL,        // "KB Limit Mul "
    KB_SETTING_SPEED_REDUCTION,  // "Speed Steer Reduction KB "
    KB_SETTING_HALF_REDUCE_SPEED,  // "Half Reduce Speed m/s KB ", m/s
    KB_SETTING_COUNT
};

inline constexpr const char* KB_SETTINGS_MAGIC = "ZYNKBS";
inline constexpr int KB_SETTINGS_VERSION = 0;

// Where the values live: start-up points each at its cfg.txt setting. While any is null the
// file can be neither saved nor loaded.
extern float* KbSettingValues[KB_SETTING_COUNT];

// Writes the current values (through a temporary file, so a failed write keeps the old
// file): 1 written, 0 not (with a message).
int SaveKbSettings(const char* name);
// Reads the values and bounds four of them as cfg.txt does; the other four are taken as
// stored. 1 read; 0 not read, with a message, and no value changed: a name that is not a
// plain file name, a missing, foreign, later or short file, or one holding a value that is
// not a number.
int LoadKbSettings(const char* name);
