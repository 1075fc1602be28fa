/*
 * Holds the race's hook table and answers player questions through it, giving null or 0 for an
 * empty entry or a null player.
 */
#include "physics/racehooks.h"

CarRaceHookTable CarRaceHooks;

PlayerSlot* PhysFindPlayer(const Car* car)
{
    return CarRaceHooks.findPlayer ? CarRaceHooks.findPlayer(car) : nullptr;
}

uint8_t PhysPlayerId(const PlayerSlot* player)
{
    return player && CarRaceHooks.playerId ? CarRaceHooks.playerId(player) : 0;
}

int PhysPlayerLocalHuman(const PlayerSlot* player)
{
    return player && CarRaceHooks.localHuman ? CarRaceHooks.localHuman(player) : 0;
}
