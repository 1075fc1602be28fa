// Race screen services: loading players' cars, the session's name, the path knowledge saved
// at the end, the race record's deletion and the multiplayer skin gate.
#pragma once

// Builds the car of the player slot (nothing without a car name).
void LoadPlayerCar(int slotIndex);
// "practice session", "qualifying" or "race".
const char* RaceTypeName();
void SaveCarKnowledge();
void RaceRecordDelete();
// 1 when skins may be reloaded: no local human's car moves or came to rest lately.
int AllLocalCarsReady();
