// Head tracking.
#pragma once

// 1 while head tracking runs.
extern int HeadTrackRunning;

// Starts head tracking; a missing tracker leaves it off without a message.
void TrackIrStart();
void TrackIrStop();
