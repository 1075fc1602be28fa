#include "core/log.h"

#include "core/strings.h"
#include "platform/os/msgbox.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

char VersionText[16];

namespace {

constexpr const char* DEB_LOG_NAME = "deb.log";

char DebLogPath[LOG_PATH_SIZE] = "deb.log";      // the file StartLog deletes
char CurrentLogPath[LOG_PATH_SIZE] = "deb.log";  // where lines go; empty: nowhere
char DebLogFolder[LOG_PATH_SIZE] = "";           // DebLogPath's folder, separator included
std::atomic<bool> LoggingOn{false};

// Network threads log too; one line is built whole and written under the lock so lines from
// two threads never interleave and the path never changes half way through a write.
std::mutex LogLock;

}  // namespace

void VersionTextInit()
{
    std::snprintf(VersionText, sizeof VersionText, "%d.%d%c%d", VERSION_MAJOR, VERSION_MINOR,
                  VERSION_LETTER, VERSION_PATCH);
}

bool SetLogFolder(const char* folder)
{
    if (!folder)
        return false;
    const size_t len = std::strlen(folder);
    const char* sep = (len == 0 || folder[len - 1] == '/') ? "" : "/";
    char path[LOG_PATH_SIZE];
    const int written = std::snprintf(path, sizeof path, "%s%s%s", folder, sep, DEB_LOG_NAME);
    if (written < 0 || written >= LOG_PATH_SIZE)
        return false;
    std::lock_guard<std::mutex> hold(LogLock);
    std::memcpy(DebLogPath, path, sizeof path);
    std::memcpy(CurrentLogPath, path, sizeof path);
    std::snprintf(DebLogFolder, sizeof DebLogFolder, "%s%s", folder, sep);
    return true;
}

const char* LogFolder()
{
    return DebLogFolder;
}

void SetLogNowhere()
{
    std::lock_guard<std::mutex> hold(LogLock);
    CurrentLogPath[0] = 0;
}

bool SetLogPath(const char* path)
{
    if (!path || !path[0] || std::strlen(path) >= LOG_PATH_SIZE)
        return false;
    std::lock_guard<std::mutex> hold(LogLock);
    std::snprintf(CurrentLogPath, sizeof CurrentLogPath, "%s", path);
    return true;
}

const char* LogPath()
{
    return CurrentLogPath;
}

void StartLog()
{
    std::lock_guard<std::mutex> hold(LogLock);
    LoggingOn = true;
    std::remove(DebLogPath);
}

void StopLog()
{
    LoggingOn = false;
}

bool LogIsOn()
{
    return LoggingOn;
}

void LogVersion()
{
    char line[32];
    std::snprintf(line, sizeof line, "ZYN : %s", VersionText);
    LogText(line);
}

void FormatLogStamp(char* out, const std::tm& t)
{
    // Month names are fixed: the log reads the same whatever the user's locale.
    static const char MONTHS[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int month = (t.tm_mon >= 0 && t.tm_mon < 12) ? t.tm_mon : 0;
    // Each field is reduced to its printed width so the stamp is always 16 characters.
    const int day = (t.tm_mday >= 0 && t.tm_mday <= 99) ? t.tm_mday : 0;
    const int hour = (t.tm_hour >= 0 && t.tm_hour <= 99) ? t.tm_hour : 0;
    const int minute = (t.tm_min >= 0 && t.tm_min <= 99) ? t.tm_min : 0;
    const int second = (t.tm_sec >= 0 && t.tm_sec <= 99) ? t.tm_sec : 0;
    std::snprintf(out, LOG_STAMP_LENGTH + 1, "%.3s%3d %.2d:%.2d:%.2d ", MONTHS[month], day, hour,
                  minute, second);
}

void LogText(const char* text)
{
    if (!text)
        text = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);

    char line[LOG_STAMP_LENGTH + LOG_TEXT_MAX + 2];
    FormatLogStamp(line, local);
    char* body = line + LOG_STAMP_LENGTH;
    // StripColourCodes zero-fills up to LOG_TEXT_MAX but leaves no terminator when the text
    // fills the whole width.
    StripColourCodes(body, text, LOG_TEXT_MAX, 0);
    body[LOG_TEXT_MAX] = 0;
    const size_t len = LOG_STAMP_LENGTH + std::strlen(body);
    line[len] = '\n';

    std::lock_guard<std::mutex> hold(LogLock);
    if (!CurrentLogPath[0])
        return;
    std::FILE* file = std::fopen(CurrentLogPath, "ab");
    if (!file)
        return;
    std::fwrite(line, 1, len + 1, file);
    std::fclose(file);
}

void LogPrintf(const char* format, ...)
{
    char text[LOG_PRINTF_SIZE];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    if (written < 0)
        return;
    // vsnprintf has already cut a longer result at LOG_PRINTF_SIZE - 1 characters.
    LogText(text);
}

void FatalMessage(const char* text)
{
    if (LoggingOn)
        LogText(text);
    ShowErrorBox(text);
}
