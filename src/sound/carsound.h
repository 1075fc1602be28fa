// Car sound: engine, tyres, wind and gear whine mixed in 10 ms blocks.
//
// Declared so far: what the physics world step and the car step call.
#pragma once

struct PhysList;

// Renders this step's block of car sound (more blocks to catch up when frameLast is set).
// Reads nothing of the list.
void StreamSoundBlock(PhysList* list, int frameLast);

// 1 while the car sound stream is running (gear changes are counted for it).
int CarSoundRunning();
// Stops the car-sound stream (paused replay, a change of game speed).
void CarStreamStop();
