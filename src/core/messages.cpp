// The message list's queue: the latest lines in a ring, each written to the log as it arrives.
// The interface toolkit draws these lines; until it does, the log is where they are seen.
#include "core/messages.h"

#include <cstdio>

#include "core/log.h"

int NetworkDebug = 0;

namespace {
constexpr int kKeptLines = 16;
constexpr int kLineSize = 128;  // bytes per line with the terminator; longer lines are cut
char keptLines[kKeptLines][kLineSize];
int keptCount = 0;  // lines held, up to kKeptLines
int keptFirst = 0;  // ring index of the oldest line

// Once the ring is full the oldest line gives way.
void KeepLine(const char* text)
{
    if (!text)
        text = "";
    LogText(text);
    int slot = (keptFirst + keptCount) % kKeptLines;
    if (keptCount == kKeptLines) {
        keptFirst = (keptFirst + 1) % kKeptLines;
    } else {
        ++keptCount;
    }
    std::snprintf(keptLines[slot], kLineSize, "%s", text);
}
}  // namespace

void AddMessage(const char* text, int)
{
    KeepLine(text);
}

void AddMessageInt(const char* format, int value, int)
{
    char text[128];
    std::snprintf(text, sizeof text, format ? format : "%d", value);
    KeepLine(text);
}

void ErrorMessage(const char* text)
{
    KeepLine(text);
}

void ClearMessages()
{
    keptCount = 0;
    keptFirst = 0;
}

int MessageLineCount()
{
    return keptCount;
}

const char* MessageLineText(int index)
{
    if (index < 0 || index >= keptCount)
        return nullptr;
    return keptLines[(keptFirst + index) % kKeptLines];
}
