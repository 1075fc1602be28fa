/*
 * Forwards calls from the physics to the function pointers of one shared table, testing each
 * pointer at the moment of the call, so an entry may be filled or cleared between calls.
 */
#include "physics/services.h"

// Entries stay null until the table is filled; earlier calls take the fallbacks.
PhysicsServiceTable PhysicsServices;

int PhysLagOk()
{
    return PhysicsServices.lagOk ? PhysicsServices.lagOk() : 1;
}

void PhysQueueGamePacket(const uint8_t* bytes, int length)
{
    if (PhysicsServices.queueGamePacket)
        PhysicsServices.queueGamePacket(bytes, length);
}

void PhysSendToHost(const uint8_t* bytes, int length)
{
    if (PhysicsServices.sendToHost)
        PhysicsServices.sendToHost(bytes, length);
}

void PhysStreamSoundBlock(PhysList* list, int frameLast)
{
    if (PhysicsServices.streamSoundBlock)
        PhysicsServices.streamSoundBlock(list, frameLast);
}

int PhysCarSoundRunning()
{
    return PhysicsServices.carSoundRunning ? PhysicsServices.carSoundRunning() : 0;
}

char* PhysPlayerEngineName(const char* code)
{
    return PhysicsServices.playerEngineName ? PhysicsServices.playerEngineName(code) : nullptr;
}
