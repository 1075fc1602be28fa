// Debug log, fatal messages and the program's version text.
#pragma once

#include <ctime>

// Release numbers that make the version text ("%d.%d%c%d", e.g. 0.1A1).
inline constexpr int VERSION_MAJOR = 0;
inline constexpr int VERSION_MINOR = 1;
inline constexpr char VERSION_LETTER = 'A';
inline constexpr int VERSION_PATCH = 1;

inline constexpr int LOG_STAMP_LENGTH = 16;  // "Jan  1 12:34:56 "
inline constexpr int LOG_TEXT_MAX = 128;     // characters of text kept per line
inline constexpr int LOG_PRINTF_SIZE = 256;  // LogPrintf buffer, terminator included
inline constexpr int LOG_PATH_SIZE = 512;

extern char VersionText[16];

// Formats VersionText from the release numbers; first thing at start-up.
void VersionTextInit();

// The folder that holds "deb.log" (the program folder; the current folder by default).
// Also points the log at that file. False, changing nothing, for a path that does not fit.
bool SetLogFolder(const char* folder);
// Sends the lines to another file (the "log" command-line option). The caller deletes that
// file when it takes the option. False, changing nothing, for an empty or too long path.
bool SetLogPath(const char* path);
const char* LogPath();
// The folder of "deb.log" (the program folder), with its trailing separator; "" for the
// current folder. The "log" option names a file only there.
const char* LogFolder();
// Lines go nowhere until SetLogPath names a file (a run beside a running copy keeps that
// copy's log alone). StartLog then deletes nothing.
void SetLogNowhere();

// Sets the logging-on flag and deletes "deb.log" in the log folder.
void StartLog();
// Clears the logging-on flag; FatalMessage then writes to the log no more.
void StopLog();
bool LogIsOn();

// Logs "ZYN : " and the version text.
void LogVersion();
// Appends one line: time stamp, the text without colour codes cut to LOG_TEXT_MAX, "\n".
// A log that cannot be opened or written is ignored.
void LogText(const char* text);
// Formats into LOG_PRINTF_SIZE bytes, cutting a longer result, then LogText.
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs the text while logging is on, then shows it in an error box. Does not end the
// program: callers return.
void FatalMessage(const char* text);

// The 16-character stamp of a log line: characters 4 to 19 of the C asctime text of t
// (month, day, time, one blank), always in English month names. out holds 17 bytes.
void FormatLogStamp(char* out, const std::tm& t);
