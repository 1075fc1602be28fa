// The outside-program interface (ZoRud) as the rest of the program sees it.
#pragma once

// Port the ZoRud sockets open on; 0 none.
extern int ZoRudPort;
// Opens the ZoRud sockets on ZoRudPort.
void ZoRudStart();
// The "MP Speedup Opt " value the user had before a ZoRud client overrode it during this run;
// -1 while no override happened.
extern int ZoRudSavedSpeedupOpt;
// Set while a ZoRud program has stopped game time.
extern int ZoRudTimeStopped;
// Closes ZoRud and every ZoRud client.
void ZoRudStop();

// ZoRud as the race screen drives it.
// The user's keys that clear or request the buttons of ZoRud programs: the local program's
// (Shift+B) and the host's (Shift+I).
void ZoRudLocalButtonsKey();
void ZoRudHostButtonsKey();
int ZoRudConnected();
void ZoRudIntervalSend();
void ZoRudSendRaceLeft();
// Session events for a connected ZoRud program: the layout and race start, a decided vote,
// and a connection's vote (0 withdrawn).
void SendZoRudRaceStart();
void SendZoRudVoteAction(int vote);
void SendZoRudVoteNotify(int conn, int vote);
// Answers the program that asked for a replay position, when one waits, with the result code
// and the replay's position, length, name and pause state; then forgets it.
void SendZoRudReplayInfo(int code);

// The message list's relay: true when the character is the message prefix of a connected
// ZoRud program (a chat line starting with it is addressed to that program), and the sending
// of one message line to the ZoRud programs (connection id, player id, user type 0 system,
// 1 chat, 2 chat for a program, the text's start after the sender's name).
bool IsZoRudPrefix(int character);
void SendZoRudMsgOut(int connId, int playerId, int userType, int textStart, const char* text);
