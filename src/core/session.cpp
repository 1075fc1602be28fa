/*
 * The start values describe a normal run that draws, with multiplayer off.
 */
#include "core/session.h"

int DedicatedLevel = 0;
int GraphicsWanted = 1;
int QuitRequested = 0;
int MpModeOn = 0;
int IsHost = 0;
int MprPlaybackOn = 0;

PlayerNameRecord LocalPlayer = {};

int StartMode = START_NORMAL;
char ReplayLoadName[REPLAY_NAME_SIZE];
int ReplayLoadKind = 0;
int QuitCode = 0;
