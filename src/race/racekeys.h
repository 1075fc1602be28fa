// Keys of the race screen.
#pragma once

// The keys that act while no race screen has them; once per frame.
void PollKeysOutsideRace();
