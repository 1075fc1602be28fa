// The flood limit of chat lines and commands, and the word splitter of the command parsers.
#pragma once

// 1 when a chat line may go now (500 ms since the last one); else plays "InvalidKey", 0.
int ChatRateOk();
// The same for typed commands; always 1 on the host.
int CommandRateOk();
// 1 when the line may be sent now (chat, action lines and limited commands count); exempt
// lets plain chat through without the limit.
int ChatLineAllowed(const char* line, int exempt = 0);
// Copies the word after the line's first character (up to NUL, blank or '=', at most
// length - 1 characters) and returns the rest of the line after the stop and its blanks.
const char* CopyWord(int length, char* destination, const char* line);
// "m" 1, "find" 2, "w" 3, "ws" 4, "i" 5, else 0 (ignoring case).
int ChatCommandKind(const char* word);
// "qual" 1, "laps" 2, "hours" 3, "wind" 4, else 0 (ignoring case).
int HostOptionKind(const char* word);
