/*
 * Describes the packet types of the game stream and writes some of those packets as bytes.
 * StreamPacketType finds a type's entry in a constant table, while the builders fill a buffer the
 * caller provides, with the type in byte 0, and leave the queueing to the caller.
 */
#include "net/packets.h"

#include <cstring>

#include "core/byteorder.h"
#include "race/racerecord.h"

namespace {

struct Row {
    uint8_t type;
    StreamPacketInfo info;
};

constexpr uint8_t A = SENDER_ANY, H = SENDER_HOST, D = SENDER_ADMIN, O = SENDER_OWNER;

// Sizes of every stream type; the rule of each. Types missing here have no stream case.
const Row kStream[] = {
    {2, {56, O, 1, 1}},   {4, {68, A, 0, 1}},  {5, {212, O, 1, 1}}, {6, {36, A, 0, 0}},
    {8, {4, O, 1, 0}},    {9, {4, A, 0, 0}},   {10, {36, H, 0, 1}}, {11, {4, O, 2, 1}},
    {12, {4, H, 0, 1}},   {13, {4, A, 0, 1}},  {14, {4, A, 0, 1}},  {15, {36, D, 0, 0}},
    {17, {4, A, 0, 1}},   {18, {4, A, 0, 1}},  {20, {60, H, 0, 1}}, {23, {4, A, 0, 0}},
    {26, {4, O, 1, 0}},   {27, {4, D, 0, 1}},  {28, {4, D, 0, 1}},  {29, {4, D, 0, 1}},
    {30, {4, A, 0, 0}},   {31, {4, A, 0, 0}},  {32, {4, H, 0, 0}},  {33, {4, H, 0, 0}},
    {35, {4, A, 0, 0}},   {36, {8, H, 0, 1}},  {38, {8, O, 1, 1}},  {39, {12, O, 1, 1}},
    {40, {12, H, 0, 0}},  {42, {4, H, 0, 0}},  {45, {12, D, 0, 1}}, {46, {132, D, 0, 1}},
    {47, {20, A, 0, 1}},  {50, {4, O, 1, 1}},  {52, {4, D, 0, 1}},  {53, {8, H, 0, 0}},
    {54, {8, H, 0, 0}},   {55, {24, O, 1, 0}}, {56, {8, O, 1, 1}},  {57, {8, O, 1, 0}},
    {60, {4, O, 1, 1}},   {63, {4, H, 0, 0}},  {64, {4, A, 0, 0}},  {66, {4, O, 1, 1}},
    {67, {124, O, 1, 1}}, {69, {16, O, 1, 0}}, {70, {4, O, 1, 1}},  {71, {4, A, 0, 0}},
    {72, {4, H, 0, 0}},   {73, {68, H, 0, 0}}, {74, {20, O, 1, 1}}, {75, {12, O, 1, 1}},
    {76, {8, O, 1, 1}},   {77, {4, O, 1, 1}},  {78, {60, H, 0, 0}}, {79, {4, H, 0, 1}},
    {80, {24, H, 0, 1}},  {81, {4, O, 1, 0}},  {85, {52, H, 0, 0}}, {86, {4, O, 1, 1}},
};

// Clears the whole field first, so no stale bytes travel behind a short text, and copies at most n
// - 1 characters so that it ends in 0. A 30-character text in a field of 24 keeps its first 23; a
// null text gives an all-zero field.
void CopyText(uint8_t* out, const char* text, int n)
{
    std::memset(out, 0, size_t(n));
    for (int i = 0; text && i < n - 1 && text[i]; ++i)
        out[i] = uint8_t(text[i]);
}

}  // namespace

// The pointer leads into the constant table and stays valid; a type without a row gives null,
// which callers must test for.
const StreamPacketInfo* StreamPacketType(int type)
{
    for (const Row& row : kStream)
        if (row.type == type)
            return &row.info;
    return nullptr;
}

void BuildNewPlayerPacket(const PlayerJoin& join, uint8_t out[68])
{
    std::memset(out, 0, 4);
    out[0] = PKT_NEW_PLAYER;
    // The join data starts behind the 4-byte head, which leaves it 64 of the 68 bytes.
    JoinToBytes(join, out + 4);
}

// Each value keeps only its low 8 bits: 300 would arrive as 44, and -1 as 255.
void BuildFourBytePacket(int type, int b1, int b2, int b3, uint8_t out[4])
{
    out[0] = uint8_t(type);
    out[1] = uint8_t(b1);
    out[2] = uint8_t(b2);
    out[3] = uint8_t(b3);
}

void BuildLapsPacket(int laps, uint8_t out[4])
{
    out[0] = PKT_LAPS;
    out[1] = 0;
    // Two bytes, low one first, let the value pass 255: 300 is stored as 44 and 1.
    PutLe16(out + 2, uint32_t(laps));
}

void BuildTrackPacket(const char* track, int config, int reversed, int weather, uint8_t out[36])
{
    out[0] = PKT_TRACK;
    out[1] = uint8_t(config);
    out[2] = uint8_t(reversed);
    out[3] = uint8_t(weather);
    CopyText(out + 4, track, 32);
}

void BuildNewConnPacket(int ucid, int admin, const char* nickname, const char* userName,
                        uint8_t out[60])
{
    out[0] = PKT_NEW_CONN;
    out[1] = uint8_t(ucid);
    out[2] = uint8_t(admin);
    out[3] = 0;
    // The fields fill the packet exactly: 4 + 32 + 24 = 60, so changing one width moves the offset
    // of what follows.
    CopyText(out + 4, nickname, 32);
    CopyText(out + 36, userName, 24);
}
