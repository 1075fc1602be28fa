// Session state that other subsystems read.
#pragma once

enum GameModeValue { GAME_MODE_NONE = 1, GAME_MODE_LIVE = 2, GAME_MODE_REPLAY = 3 };

// 1 no session, 2 a live session, 3 a single-player replay plays.
extern int GameMode;
