// Services of higher layers that the physics starts at its own moments: the game packets a
// car sends in a multiplayer session and the car sound's 10 ms block at the end of a world
// step. The shell fills the table at start-up; an empty entry does nothing, so a run or a
// test without sound and network steps the same cars.
#pragma once

#include <cstdint>

struct PhysList;

struct PhysicsServiceTable {
    // Non-zero unless the lag check is on and the measured lag is 200 ms or more.
    int (*lagOk)() = nullptr;
    // Appends a game packet to the outgoing per-tick bundle.
    void (*queueGamePacket)(const uint8_t* bytes, int length) = nullptr;
    // Hands a packet to the host (handled locally on the host itself).
    void (*sendToHost)(const uint8_t* bytes, int length) = nullptr;
    // Renders this step's block of car sound (more blocks to catch up when frameLast is set).
    void (*streamSoundBlock)(PhysList* list, int frameLast) = nullptr;
    // 1 while the car sound stream runs (gear changes are counted for it).
    int (*carSoundRunning)() = nullptr;
    // The player's engine sound name for a car model (its three-letter code): the profile's
    // 32-byte field, which the caller may clear; null when the code is unknown.
    char* (*playerEngineName)(const char* code) = nullptr;
};

extern PhysicsServiceTable PhysicsServices;

// Callers' forms of the entries: an empty entry gives "lag fine", "no sound" and sends or
// renders nothing.
int PhysLagOk();
void PhysQueueGamePacket(const uint8_t* bytes, int length);
void PhysSendToHost(const uint8_t* bytes, int length);
void PhysStreamSoundBlock(PhysList* list, int frameLast);
int PhysCarSoundRunning();
// Null when the entry is empty: no player's choice, every car sounds as its default engine.
char* PhysPlayerEngineName(const char* code);
