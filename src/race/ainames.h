// AI driver names and the function-key messages.
#pragma once

// The 32 function-key messages: F1..F8, Ctrl+F1..F12, Alt+F1..F12, 64 bytes each.
extern char FkeyMessages[32][64];

void ReadAiNames();
void ReadFkeys();
