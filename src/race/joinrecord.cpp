/*
 * Builds the join records and car looks of this machine's own players, lists the skins in use and
 * looks slots up by name. Each record or look starts blank, is filled from the settings, and has
 * its names terminated and cleaned before they are compared. SendCarInfo ties the parts together:
 * the Join.Type already in the slot decides which look is built, so the join record has to be in
 * place first. An AI look is a player look with changed choices, to which values of the racing
 * line for the loaded world's path may then be added.
 */
#include "race/joinrecord.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/cartable.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/strings.h"
#include "physics/carfile.h"
#include "physics/setup.h"
#include "race/aidriver.h"
#include "race/ainames.h"
#include "race/racingline.h"
#include "track/world.h"

namespace {

// A wheel or stick gets no steering bits, whatever SteerKb holds, and neither does a SteerKb
// outside 0 to 2.
uint16_t SteeringBits(const JoinSettings& s)
{
    if (s.ControlType != 0)
        return 0;
    switch (s.SteerKb) {
    case 0: return PLAYER_STEER_MOUSE;
    case 1: return PLAYER_STEER_KB;
    case 2: return PLAYER_STEER_KB_STABLE;
    default: return 0;
    }
}

void SetHelmet(PlayerJoin& join, const JoinSettings& s)
{
    CopyTextField(join.HelmetName, s.Helmet, 16);
    SanitiseSkinName(join.HelmetName);
    // Tested after the cleaning, so the flag describes the name as it is stored.
    join.HelmetPresent = s.HelmetPresent && !EqualNoCase(join.HelmetName, "DEFAULT") ? 1 : 0;
}

bool Same(NameEqual equal, const char* a, const char* b)
{
    return equal ? equal(a, b) : EqualNoCase(a, b);
}

// An empty skin or a full list adds nothing. When a name is already listed, the first entry stays
// and its Present flag is not updated.
void AddSkin(SkinInUse* list, int& count, const char* prefix, const char* skin, int present)
{
    if (count >= SKIN_LIST_SIZE || !skin[0])
        return;
    char name[20] = {};  // the list entry is copied whole: zeros after the name
    // The skin is cut to 15 characters: with a three-character prefix such as HEL that makes 3 + 1
    // + 15 = 19, and the closing zero just fills the 20 bytes.
    std::snprintf(name, sizeof name, "%s_%.15s", prefix, skin);
    for (int i = 0; i < count; ++i)
        if (EqualNoCase(list[i].Name, name))
            return;
    std::memcpy(list[count].Name, name, sizeof name);
    list[count].Present = present;
    ++count;
}

}  // namespace

void JoinRecordPitOptions(PlayerJoin& join, const JoinSettings& settings)
{
    std::memcpy(join.PitOptions, settings.PitOptions, 4);
}

void LocalJoinRecord(PlayerJoin& join, const JoinSettings& settings)
{
    join = PlayerJoin{};
    join.Type = PLAYER_LOCAL_HUMAN;
    join.Flags = uint16_t(settings.ControlFlags | (settings.DriverLeft ? PLAYER_DRIVER_LEFT : 0) |
                          SteeringBits(settings));
    join.Conn = uint8_t(LocalConnIndex);
    std::memcpy(join.Name, LocalPlayer.name, 24);
    // All 24 bytes were copied whatever they held, so the last is forced to zero to end the name.
    join.Name[23] = 0;
    std::memcpy(join.Plate, LocalPlayer.plate, 8);
    join.DriverModel = settings.DriverModel;
    SetHelmet(join, settings);
    JoinRecordPitOptions(join, settings);
}

// The pit options of the settings are not used here, only the helmet and the driver's side; the
// options come from fuelPercent alone.
void AiJoinRecord(PlayerJoin& join, const AiNameRecord& ai, const JoinSettings& settings,
                  int driverModel, int fuelPercent)
{
    join = PlayerJoin{};
    join.Type = PLAYER_LOCAL_AI;
    join.Flags = uint16_t(PLAYER_AI_FLAGS | (settings.DriverLeft ? PLAYER_DRIVER_LEFT : 0));
    join.Conn = uint8_t(LocalConnIndex);
    std::memcpy(join.Name, ai.Name, 24);
    join.Name[23] = 0;
    std::memcpy(join.Plate, ai.Plate, 8);
    // Clamped before the cast, which would otherwise wrap: 300 becomes 255 instead of 44, and -1
    // becomes 0.
    join.DriverModel = uint8_t(driverModel < 0 ? 0 : driverModel > 255 ? 255 : driverModel);
    SetHelmet(join, settings);
    // Zero is a real fuel value and gives 0, 0, 30, 1; 130 is cut to 100. A negative value leaves
    // the four bytes as the blank record has them.
    if (fuelPercent >= 0) {
        const uint8_t fuel = uint8_t(fuelPercent > 100 ? 100 : fuelPercent);
        join.PitOptions[0] = fuel;
        join.PitOptions[1] = fuel;
        join.PitOptions[2] = 30;
        join.PitOptions[3] = 1;
    }
}

// The file records go in first and the built-in lists then overwrite them. A car without a
// definition, or with an empty list, therefore keeps the file record even when the index is not
// -1.
void PlayerCarLook(CarLook& look, const char* carName, const CarDefinition* def, LookChoice& choice)
{
    look = CarLook{};
    CopyTextField(look.CarName, carName ? carName : "", 32);
    if (choice.FileSetup)
        std::memcpy(look.Setup, choice.FileSetup, SETUP_BYTES);
    if (choice.FileColour)
        look.Colour = *choice.FileColour;
    if (def && choice.SetupIndex != -1 && !def->setups.empty()) {
        if (choice.SetupIndex < 0 || choice.SetupIndex >= int(def->setups.size()))
            choice.SetupIndex = 0;
        SetupToBytes(def->setups[size_t(choice.SetupIndex)].setup, look.Setup);
    }
    if (def && choice.ColourIndex != -1 && !def->colours.empty()) {
        const int n = int(def->colours.size());
        // The remainder of a negative number is negative in C++, hence the second step. With 5
        // colours, 7 gives 2, and -2 gives -2, then 3.
        choice.ColourIndex = ((choice.ColourIndex % n) + n) % n;
        look.Colour = def->colours[size_t(choice.ColourIndex)];
    }
    // The skin may come straight from a loaded record, so it is ended here before the string
    // functions below read it.
    look.Colour.skin[15] = 0;
    SanitiseSkinName(look.Colour.skin);
    look.SkinPresent = choice.SkinPresent && !EqualNoCase(look.Colour.skin, "DEFAULT") ? 1 : 0;
}

bool AiCarLook(CarLook& look, int aiNameIndex, const char* carName, const CarDefinition* def,
               const AiLookSettings& s)
{
    const bool adjustSetup = !(s.PlayersCar && s.UsePlayerSetup);
    const bool colourByIndex = !(s.PlayersCar && s.UsePlayerColours);
    // PlayerCarLook writes corrected indices back, so it gets a copy and the player's own choice
    // stays unchanged.
    LookChoice choice = s.Player;
    if (adjustSetup) {
        // On a rallycross track a car with a single built-in setup falls back from 1 to 0 in
        // PlayerCarLook. Clearing FileSetup keeps the player's setup out of the look when the car
        // has no built-in ones.
        choice.SetupIndex = s.Rallycross ? 1 : 0;
        choice.FileSetup = nullptr;
    }
    if (s.NamedColour) {
        // An index of -1 makes PlayerCarLook leave the named file's colours in place.
        choice.ColourIndex = -1;
        choice.FileColour = s.NamedColour;
    } else if (colourByIndex) {
        // A negative name index becomes 0, because -1 would select the file colours. Large ones
        // wrap later: name 12 with 5 colours takes colour 2.
        choice.ColourIndex = aiNameIndex < 0 ? 0 : aiNameIndex;
    }
    PlayerCarLook(look, carName, def, choice);
    const Path* path = WorldPath();
    // An AI that keeps the player's setup must not have it altered by the line, and without a
    // timing path there is no line to load. Both count as success.
    if (!adjustSetup || !TrackWorld || !TrackWorld->TimingPath || !path || path->NodeCount <= 0)
        return true;
    std::string file, code;
    if (!AiPathCarName(file, code, carName))
        return true;  // no car code: no line to race on (the look keeps its setup)
    AiPath line;
    if (!AiPathLoad(line, file.c_str(), path->NodeCount)) {
        AddMessage(("Could not load AI path info : " + file).c_str(), MSG_COLOUR_ERROR);
        return false;
    }
    // An empty setup block means the car's own first setup: the line's values go only into a
    // setup the look holds, never into zeros that would then read as a setup of their own.
    bool any = false;
    for (uint8_t b : look.Setup)
        any = any || b != 0;
    if (any) {
        CarSetup setup;
        SetupFromBytes(setup, look.Setup);
        AiPathSetupInto(line, setup);
        SetupToBytes(setup, look.Setup);
    }
    AiPathFree(line);
    return true;
}

// Every type other than the local human is treated as an AI. The result of AiCarLook is ignored,
// so a look whose racing line failed to load is still sent.
void SendCarInfo(PlayerSlot& slot, int aiNameIndex, const char* carName, const CarDefinition* def,
                 const AiLookSettings& settings)
{
    if (slot.Join.Type == PLAYER_LOCAL_HUMAN) {
        LookChoice choice = settings.Player;
        PlayerCarLook(slot.Look, carName, def, choice);
    } else {
        AiCarLook(slot.Look, aiNameIndex, carName, def, settings);
    }
    SendSlotCarInfo(slot);
}

int SkinsInUse(const RaceRecord& record, SkinInUse list[SKIN_LIST_SIZE])
{
    int count = 0;
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i) {
        const PlayerSlot& slot = record.Slots[i];
        const char* code = slot.Look.CarName[0] ? CarCodeByName(slot.Look.CarName) : nullptr;
        if (code && SkinNameIsSafe(slot.Look.Colour.skin))
            AddSkin(list, count, code, slot.Look.Colour.skin, slot.Look.SkinPresent);
        if (slot.Join.HelmetName[0] && SkinNameIsSafe(slot.Join.HelmetName))
            AddSkin(list, count, "HEL", slot.Join.HelmetName, slot.Join.HelmetPresent);
    }
    // Entries past the count are blanked, so nothing from an earlier use of the list remains.
    for (int i = count; i < SKIN_LIST_SIZE; ++i)
        list[i] = SkinInUse{};
    return count;
}

PlayerSlot* FindPlayerByName(RaceRecord& record, const char* name, bool includeAll, NameEqual equal)
{
    PlayerSlot* found = nullptr;
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i) {
        PlayerSlot& slot = record.Slots[i];
        if (!includeAll && slot.Join.Type != PLAYER_LOCAL_HUMAN &&
            slot.Join.Type != PLAYER_LOCAL_AI)
            continue;
        if (!Same(equal, slot.Join.Name, name))
            continue;
        // A second match makes the name ambiguous, and no slot is better than a guess between two.
        if (found)
            return nullptr;
        found = &slot;
    }
    return found;
}

// Unlike FindPlayerByName, this takes the first match in slot order and accepts duplicates.
PlayerSlot* FindResultPlayer(RaceRecord& record, const char* name)
{
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i)
        if (EqualNoCase(record.Slots[i].Join.Name, name))
            return &record.Slots[i];
    return nullptr;
}

// The nickname must match exactly, case included, because one connection can own several slots,
// such as a human and the AI drivers added there.
PlayerSlot* FindConnPlayer(RaceRecord& record, int conn, int connCount, const char* nickname)
{
    if (conn < 0 || conn >= connCount || !nickname)
        return nullptr;
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i) {
        PlayerSlot& slot = record.Slots[i];
        if (slot.Join.Conn == conn && std::strcmp(slot.Join.Name, nickname) == 0)
            return &slot;
    }
    return nullptr;
}

bool NameUsedByOther(const RaceRecord& record, const char* name, int conn, NameEqual equal)
{
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i) {
        const PlayerSlot& slot = record.Slots[i];
        if (slot.Join.Conn != conn && Same(equal, slot.Join.Name, name))
            return true;
    }
    return false;
}

// The slot carrying the nickname is the player being renamed, so it cannot clash with itself, and
// a change of case alone is allowed. With a null nickname every slot of the connection counts. The
// equal function is used only for the other connections.
bool PlayerNameUsed(const RaceRecord& record, const char* name, int conn, const char* nickname,
                    NameEqual equal)
{
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i) {
        const PlayerSlot& slot = record.Slots[i];
        if (slot.Join.Conn == conn && !(nickname && std::strcmp(slot.Join.Name, nickname) == 0) &&
            EqualNoCase(slot.Join.Name, name))
            return true;
    }
    return NameUsedByOther(record, name, conn, equal);
}
