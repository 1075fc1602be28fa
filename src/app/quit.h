// Ending the program or the session from anywhere.
#pragma once

// 0 quits the program (a multiplayer host first closes its connections), 1 returns to the
// entry screen.
void RequestQuit(int toEntry);
