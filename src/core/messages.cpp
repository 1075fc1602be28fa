// The message list: the current and previous lists, adding a line with its filters, name
// prefix, relay and log copy, expiry, recall, and the wrappers every subsystem prints with.
#include "core/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "platform/os/clock.h"

MessageLine CurrentMessages[MESSAGE_LINES];
MessageLine PreviousMessages[MESSAGE_LINES];
int CurrentMessageCount = 0;
int MessageSequence = 0;
int MessageFilter = 0;
int MessageDisplay = 0;
int MessagesChanged = 0;
int NetworkDebug = 0;
uint8_t MessageLogOn = 0;
MessageHookTable MessageHooks;

namespace {

constexpr int kMaxText = MESSAGE_TEXT_SIZE - 1;
constexpr int kNicknameSize = 32;  // a connection's nickname field

// Copies at most kMaxText characters of text into the line's text, zero-filled.
void StoreText(MessageLine& line, const char* text)
{
    std::memset(line.text, 0, sizeof line.text);
    size_t n = text ? strnlen(text, kMaxText) : 0;
    std::memcpy(line.text, text ? text : "", n);
}

int ConnectionCount()
{
    return MessageHooks.connectionCount ? MessageHooks.connectionCount() : 0;
}

// The connection's nickname as a terminated string of at most 32 characters.
void Nickname(int conn, char out[kNicknameSize + 1])
{
    const char* nick =
        MessageHooks.connectionNickname ? MessageHooks.connectionNickname(conn) : nullptr;
    size_t n = nick ? strnlen(nick, kNicknameSize) : 0;
    if (n)
        std::memcpy(out, nick, n);
    out[n] = 0;
}

// "^7", the nickname with its ^9 codes written as ^7 (a ^ at its very end dropped, so that it
// cannot take the blank after it as a code), then " ^7: ^8": the name is drawn in white and
// the text after it in the line's own colour. Pairs are taken whole, so an escaped "^^9"
// stays as it is.
int BuildNamePrefix(const char* nick, char* out, int size)
{
    int n = std::snprintf(out, size_t(size), "^7");
    for (int i = 0; nick[i] && n < size - 3; i++) {
        if (nick[i] != '^') {
            out[n++] = nick[i];
            continue;
        }
        if (!nick[i + 1])
            break;
        out[n++] = '^';
        out[n++] = nick[i + 1] == '9' ? '7' : nick[i + 1];
        i++;
    }
    out[n] = 0;
    n += std::snprintf(out + n, size_t(size - n), " ^7: ^8");
    return n < size ? n : size - 1;
}

// A chat line "/me text" in either case: the action text, else null.
const char* ActionText(const char* text)
{
    if (text[0] != '/' || (text[1] != 'M' && text[1] != 'm') ||
        (text[2] != 'E' && text[2] != 'e') || text[3] != ' ')
        return nullptr;
    return text + 4;
}

bool Empty(const MessageLine& line)
{
    return line.text[0] == 0;
}

// Hands the filled line to ZoRud (unless it is hidden by its index or the caller switched the
// relay off) and to the log.
void RelayAndLog(const MessageLine& line, int index, bool relay)
{
    const bool open = MessageHooks.zoRudOpen && MessageHooks.zoRudOpen();
    if (relay && index != MSG_HIDDEN && open && MessageHooks.sendZoRudMsgOut) {
        if (index < 0) {
            MessageHooks.sendZoRudMsgOut(0, 0, 0, 0, line.text);
        } else {
            int id = MessageHooks.connectionId ? MessageHooks.connectionId(index) : 0;
            int player =
                MessageHooks.connectionPlayerId ? MessageHooks.connectionPlayerId(index) : 0;
            int userType = (line.flags & MSGLINE_HIDDEN) ? 2 : 1;
            MessageHooks.sendZoRudMsgOut(id, player, userType, line.prefixLength, line.text);
        }
    }
    if (MessageLogOn)
        LogText(line.text);
}

void AddLine(const char* text, int colour, int index, bool relay)
{
    if (!text)
        text = "";
    if (MessageFilter == 2 || (MessageFilter == 1 && index >= 0))
        return;
    if (index >= ConnectionCount())
        return;
    if (MessageHooks.replaySeeking && MessageHooks.replaySeeking())
        return;
    if (MessageHooks.interfaceHidden && MessageHooks.interfaceHidden())
        return;

    // The whole line is made before a slot is taken: a refused chat line must not push an
    // older line out.
    MessageLine made;
    made.colour = colour;
    if (index < 0) {
        StoreText(made, text);
        if (index == MSG_SYSTEM && MessageHooks.languageCodePage)
            made.codePage = uint8_t(MessageHooks.languageCodePage());
    } else {
        char nick[kNicknameSize + 1];
        Nickname(index, nick);
        char buffer[MESSAGE_FORMAT_SIZE];
        if (text[0] == '/') {
            const char* action = ActionText(text);
            if (!action)
                return;
            std::snprintf(buffer, sizeof buffer, "%s ^8%s", nick, action);
            made.colour = MSG_COLOUR_ACTION;
        } else {
            int prefix = BuildNamePrefix(nick, buffer, sizeof buffer);
            std::snprintf(buffer + prefix, sizeof buffer - size_t(prefix), "%s", text);
            made.prefixLength = uint8_t(prefix < kMaxText ? prefix : kMaxText);
            if (MessageHooks.isZoRudPrefix && MessageHooks.isZoRudPrefix((unsigned char)text[0]))
                made.flags |= MSGLINE_HIDDEN;
        }
        StoreText(made, buffer);
    }
    if (index == MSG_HIDDEN)
        made.flags |= MSGLINE_HIDDEN;

    RelayAndLog(made, index, relay);

    if (CurrentMessageCount >= MESSAGE_LINES)
        RemoveMessage(0);
    MessageLine& line = CurrentMessages[CurrentMessageCount];
    line = made;
    line.time = TimeMs();
    line.sequence = uint8_t(MessageSequence);
    MessageSequence++;
    CurrentMessageCount++;
    MessagesChanged = 1;
}

// Lines of both lists in the order they were added: previous list, then current list.
const MessageLine* Stored(int k)
{
    return k < MESSAGE_LINES ? &PreviousMessages[k] : &CurrentMessages[k - MESSAGE_LINES];
}
constexpr int kStored = 2 * MESSAGE_LINES;

// Position in that order of the non-empty line with the sequence; -1 when none has it.
int FindSequence(int sequence)
{
    for (int k = kStored - 1; k >= 0; k--) {
        const MessageLine* l = Stored(k);
        if (!Empty(*l) && l->sequence == sequence)
            return k;
    }
    return -1;
}

int NewestLine()
{
    for (int k = kStored - 1; k >= 0; k--)
        if (!Empty(*Stored(k)))
            return k;
    return -1;
}

// The recalled text without the name prefix, at most size - 1 characters, zero-filled.
int CopyRecalled(const MessageLine& line, char* out, int size, int* codePage)
{
    if (out && size > 0) {
        size_t textLength = strnlen(line.text, sizeof line.text);
        size_t skip = line.prefixLength < textLength ? line.prefixLength : textLength;
        std::memset(out, 0, size_t(size));
        size_t n = textLength - skip;
        if (n > size_t(size - 1))
            n = size_t(size - 1);
        std::memcpy(out, line.text + skip, n);
    }
    if (codePage)
        *codePage = line.codePage;
    return line.sequence;
}

void Formatted(int colour, int index, bool relay, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void Formatted(int colour, int index, bool relay, const char* format, ...)
{
    char text[MESSAGE_FORMAT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    AddLine(text, colour, index, relay);
}

// A translated "%s : %s" must take exactly two texts: a language file is outside input, and
// any other conversion would read arguments that were never passed.
bool TwoTextFormat(const char* format)
{
    int texts = 0;
    for (const char* p = format; *p; p++) {
        if (*p != '%')
            continue;
        if (p[1] == '%') {
            p++;
        } else if (p[1] == 's') {
            texts++;
            p++;
        } else {
            return false;
        }
    }
    return texts == 2;
}

}  // namespace

void AddMessageTo(const char* text, int colour, int index)
{
    AddLine(text, colour, index, true);
}

void RemoveMessage(int i)
{
    if (i < 0 || i >= CurrentMessageCount)
        return;
    std::memmove(&PreviousMessages[0], &PreviousMessages[1],
                 sizeof(MessageLine) * (MESSAGE_LINES - 1));
    PreviousMessages[MESSAGE_LINES - 1] = CurrentMessages[i];
    std::memmove(&CurrentMessages[i], &CurrentMessages[i + 1],
                 sizeof(MessageLine) * size_t(MESSAGE_LINES - 1 - i));
    CurrentMessages[MESSAGE_LINES - 1] = MessageLine{};
    CurrentMessageCount--;
    MessagesChanged = 1;
}

void ClearMessages()
{
    while (CurrentMessageCount > 0)
        RemoveMessage(0);
}

void ExpireMessages()
{
    const uint32_t now = TimeMs();
    for (int i = 0; i < CurrentMessageCount;) {
        if (now - CurrentMessages[i].time > uint32_t(MESSAGE_LIFE_MS))
            RemoveMessage(i);
        else
            i++;
    }
}

void ToggleMessageHistory()
{
    MessageDisplay ^= 1;
}

int RecallOlderMessage(char* out, int sequence, int size, int* codePage)
{
    int k = sequence == -1 ? -1 : FindSequence(sequence);
    if (k < 0) {
        k = NewestLine();
        if (k < 0)
            return -1;
        return CopyRecalled(*Stored(k), out, size, codePage);
    }
    for (k--; k >= 0; k--)
        if (!Empty(*Stored(k)))
            return CopyRecalled(*Stored(k), out, size, codePage);
    return sequence;
}

int RecallNewerMessage(char* out, int sequence, int size, int* codePage)
{
    if (sequence == -1)
        return -1;
    int k = FindSequence(sequence);
    if (k >= 0)
        for (k++; k < kStored; k++)
            if (!Empty(*Stored(k)))
                return CopyRecalled(*Stored(k), out, size, codePage);
    if (out && size > 0)
        std::memset(out, 0, size_t(size));
    if (codePage)
        *codePage = MessageHooks.keyboardCodePage ? MessageHooks.keyboardCodePage() : 0;
    return -1;
}

int ShownMessageLines(const MessageLine* out[2 * MESSAGE_LINES])
{
    int n = 0;
    if (MessageDisplay < 0)
        return 0;
    auto take = [&](const MessageLine* list) {
        for (int i = 0; i < MESSAGE_LINES; i++)
            if (!Empty(list[i]) && !(list[i].flags & MSGLINE_HIDDEN))
                out[n++] = &list[i];
    };
    if (MessageDisplay == 1)
        take(PreviousMessages);
    take(CurrentMessages);
    return n;
}

void AddMessage(const char* text, int colour)
{
    AddLine(text, colour, MSG_SYSTEM, true);
}

void AddMessageNoRelay(const char* text, int colour)
{
    AddLine(text, colour, MSG_HIDDEN, true);
}

void AddMessageLatin(const char* text, int colour)
{
    AddLine(text, colour, MSG_LATIN, true);
}

void AddChatMessage(const uint8_t* record, int size, int conn)
{
    // The text after the 4-byte header, up to its zero or the record's end.
    if (!record || size <= 4 || conn < 0)
        return;
    char text[MESSAGE_TEXT_SIZE];
    size_t n = strnlen(reinterpret_cast<const char*>(record + 4), size_t(size - 4));
    if (n > sizeof text - 1)
        n = sizeof text - 1;
    std::memcpy(text, record + 4, n);
    text[n] = 0;
    AddLine(text, MSG_COLOUR_CHAT, conn, true);
}

void AddDebugMessage(const char* text, int colour)
{
    if (NetworkDebug)
        AddLine(text, colour, MSG_LATIN, false);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void AddDebugMessageInt(const char* format, int value, int colour)
{
    if (NetworkDebug)
        Formatted(colour, MSG_LATIN, false, format ? format : "%d", value);
}
#pragma GCC diagnostic pop

void AddDebugMessagePair(const char* a, const char* b, int colour)
{
    if (NetworkDebug)
        Formatted(colour, MSG_LATIN, false, "%s %s", a ? a : "", b ? b : "");
}

void AddMessagePair(const char* a, const char* b, int colour)
{
    Formatted(colour, MSG_SYSTEM, true, "%s %s", a ? a : "", b ? b : "");
}

void AddMessageLabel(const char* label, const char* value, int colour)
{
    if (!label)
        label = "";
    if (!value)
        value = "";
    // A label of one character is tested on that character, a longer one on its last.
    size_t n = std::strlen(label);
    if (n > 0 && label[n - 1] == ':') {
        Formatted(colour, MSG_SYSTEM, true, "%s %s", label, value);
        return;
    }
    const char* format = MessageHooks.labelFormat ? MessageHooks.labelFormat() : nullptr;
    if (!format || !TwoTextFormat(format))
        format = "%s : %s";
    char text[MESSAGE_FORMAT_SIZE];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, format, label, value);
#pragma GCC diagnostic pop
    AddLine(text, colour, MSG_SYSTEM, true);
}

void AddMessageName(const char* text, const char* name, int colour)
{
    Formatted(colour, MSG_SYSTEM, true, "%s ^L%s", text ? text : "", name ? name : "");
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void AddMessageInt(const char* format, int value, int colour)
{
    Formatted(colour, MSG_SYSTEM, true, format ? format : "%d", value);
}

void AddMessageFloat(const char* format, float value, int colour)
{
    Formatted(colour, MSG_SYSTEM, true, format ? format : "%f", double(value));
}
#pragma GCC diagnostic pop

void MessageF(const char* format, ...)
{
    char text[MESSAGE_FORMAT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    AddLine(text, MSG_COLOUR_NORMAL, MSG_SYSTEM, true);
}

void InfoMessage(const char* text)
{
    AddLine(text, MSG_COLOUR_NORMAL, MSG_SYSTEM, true);
    if (MessageHooks.playUiSample)
        MessageHooks.playUiSample(2);
}

void ErrorMessage(const char* text)
{
    AddLine(text, MSG_COLOUR_ERROR, MSG_SYSTEM, true);
    if (MessageHooks.playUiSample)
        MessageHooks.playUiSample(4);
}

int MessageLineCount()
{
    return CurrentMessageCount;
}

const char* MessageLineText(int index)
{
    if (index < 0 || index >= CurrentMessageCount)
        return nullptr;
    return CurrentMessages[index].text;
}
