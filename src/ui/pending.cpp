// Stand-ins for services of the interface toolkit that is not built yet. Each does the least
// that lets its callers run; the issue that builds the toolkit replaces this file.
#include <cstdio>

#include "app/log.h"
#include "ui/dialog.h"
#include "ui/message.h"

void ShowDialogMessagePair(Screen*, const char* a, const char* b)
{
    std::fprintf(stderr, "%s %s\n", a ? a : "", b ? b : "");
}

// The message list: the latest lines, each logged as it arrives.
namespace {
constexpr int kKeptLines = 16;
constexpr int kLineSize = 128;
char keptLines[kKeptLines][kLineSize];
int keptCount = 0;  // lines held, up to kKeptLines
int keptFirst = 0;  // ring index of the oldest line
}  // namespace

void ErrorMessage(const char* text)
{
    if (!text) text = "";
    LogText(text);
    int slot = (keptFirst + keptCount) % kKeptLines;
    if (keptCount == kKeptLines) {
        keptFirst = (keptFirst + 1) % kKeptLines;
    } else {
        ++keptCount;
    }
    std::snprintf(keptLines[slot], kLineSize, "%s", text);
}

void ClearMessages()
{
    keptCount = 0;
    keptFirst = 0;
}

int MessageLineCount() { return keptCount; }

const char* MessageLineText(int index)
{
    if (index < 0 || index >= keptCount) return nullptr;
    return keptLines[(keptFirst + index) % kKeptLines];
}
