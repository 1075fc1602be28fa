// The flood limit of chat lines and commands, and the word splitter of the command parsers.
#include "ui/chat.h"

#include <cstdint>

#include "core/messages.h"
#include "core/session.h"
#include "core/strings.h"
#include "platform/os/clock.h"

namespace {

constexpr uint32_t kFloodGapMs = 500;  // a line is refused up to this many ms after the last
constexpr int kSampleInvalidKey = 3;

uint32_t LastChatMs = 0;
uint32_t LastCommandMs = 0;

// The stored time moves only when the line is accepted, so that a user who keeps trying is
// not kept out for longer than the gap after the last line that went.
int RateOk(uint32_t& last)
{
    const uint32_t now = TimeMs();
    if (now - last <= kFloodGapMs) {
        if (MessageHooks.playUiSample)
            MessageHooks.playUiSample(kSampleInvalidKey);
        return 0;
    }
    last = now;
    return 1;
}

bool IsBlank(char c)
{
    return c == ' ';
}

}  // namespace

int ChatRateOk()
{
    return RateOk(LastChatMs);
}

int CommandRateOk()
{
    if (IsHost)
        return 1;
    return RateOk(LastCommandMs);
}

int ChatLineAllowed(const char* line, int exempt)
{
    if (!line)
        return 1;
    if (line[0] == '/') {
        char word[16];
        CopyWord(sizeof word, word, line);
        if (!EqualNoCase(word, "me"))
            return ChatCommandKind(word) != 0 ? ChatRateOk() : 1;
    }
    // Chat text and action lines.
    return exempt ? 1 : ChatRateOk();
}

const char* CopyWord(int length, char* destination, const char* line)
{
    if (length <= 0 || !destination)
        return line;
    destination[0] = 0;
    if (!line || !line[0])
        return line ? line : "";
    const char* p = line + 1;
    int n = 0;
    while (*p && !IsBlank(*p) && *p != '=' && n < length - 1)
        destination[n++] = *p++;
    destination[n] = 0;
    if (*p) {
        ++p;  // the stop character, or the first character that did not fit
        while (IsBlank(*p))
            ++p;
    }
    return p;
}

int ChatCommandKind(const char* word)
{
    static const char* const kWords[] = {"m", "find", "w", "ws", "i"};
    for (int i = 0; i < 5; i++)
        if (EqualNoCase(word, kWords[i]))
            return i + 1;
    return 0;
}

int HostOptionKind(const char* word)
{
    static const char* const kWords[] = {"qual", "laps", "hours", "wind"};
    for (int i = 0; i < 4; i++)
        if (EqualNoCase(word, kWords[i]))
            return i + 1;
    return 0;
}
