/*
 * Keeps the small state that session actions share: the vote, the marks that make an action wait,
 * and the table of awaited skins. An action asks ShowActionRefusal, which prints the reason and
 * returns 1 when it has to wait. AddSkinName and SkinsInUseRefresh keep the table packed at the
 * front, so Count is both its length and the next free place.
 */
#include "net/sessionutil.h"

#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/strings.h"
#include "net/connrecord.h"
#include "race/racerecord.h"
#include "race/session.h"

int InRaceVoteKind = 0;
int GuestConnecting = 0;
int TrackChanging = 0;
AwaitedSkins SkinsAwaited = {};

bool VoteRunning()
{
    if (InRaceVoteKind != 0)
        return true;
    for (int i = 0; i < ConnRecordCount && i < MAX_CONNS; ++i)
        if (Conns[i].InRaceVote)
            return true;
    return false;
}

namespace {

// The format must hold exactly one %s. A refusal meant for another connection is dropped here.
void Refusal(const char* format, const char* action, int conn)
{
    if (conn != -1 && conn != LocalConnIndex)
        return;
    char text[128];
    std::snprintf(text, sizeof text, format, action ? action : "");
    AddMessage(text, MSG_COLOUR_NORMAL);
}

}  // namespace

void RefuseQualify(const char* text)
{
    Refusal("Can't qualify - %s", text, -1);
}

void RefuseGuestConnecting(const char* action, int conn)
{
    Refusal("Can't %s - a guest is connecting", action, conn);
}

void RefuseTrackChange(const char* action, int conn)
{
    Refusal("Can't %s - changing track", action, conn);
}

void RefuseCarOnTrack(const char* action, int conn)
{
    Refusal("Can't %s - car is on the track", action, conn);
}

int ShowActionRefusal(const char* action)
{
    if (GuestConnecting) {
        RefuseGuestConnecting(action, -1);
        return 1;
    }
    return ShowActionRefusal2(action);
}

// Tests the track change alone and lets the action pass while a guest is connecting.
int ShowActionRefusal2(const char* action)
{
    if (TrackChanging) {
        RefuseTrackChange(action, -1);
        return 1;
    }
    return 0;
}

void TimeToHmsc(uint32_t time, uint8_t out[5])
{
    // 372345 gives 1, 2, 3, 45. Hours stop at 255 while the smaller units keep running.
    const uint32_t hours = time / 360000u;
    out[0] = uint8_t(hours > 255 ? 255 : hours);
    out[1] = uint8_t(time / 6000u % 60u);
    out[2] = uint8_t(time / 100u % 60u);
    out[3] = uint8_t(time % 100u);
    out[4] = 0;
}

void TimeToMinSecHund(uint32_t time, uint8_t out[4])
{
    // Minutes are not wrapped into hours, so the limit keeps them within the byte: 360000 gives
    // 60, 0, 0.
    if (time > 360000u)
        time = 360000u;
    out[0] = uint8_t(time / 6000u);
    out[1] = uint8_t(time / 100u % 60u);
    out[2] = uint8_t(time % 100u);
    out[3] = 0;
}

void AddSkinName(const char* prefix, const char* name)
{
    if (!name || SkinsAwaited.Count >= AWAITED_SKINS)
        return;
    char skin[16];
    CopyTextField(skin, name, 16);
    if (!SkinNameIsSafe(skin))
        return;
    char entry[AWAITED_NAME];
    if (prefix)
        std::snprintf(entry, sizeof entry, "%s_%s", prefix, skin);
    else
        std::snprintf(entry, sizeof entry, "%s", skin);
    // The comparison uses the entry as stored, cut to 19 characters, so names that differ only
    // after the cut count as one.
    for (int i = 0; i < SkinsAwaited.Count; ++i)
        if (EqualNoCase(SkinsAwaited.Names[i], entry))
            return;
    std::memcpy(SkinsAwaited.Names[SkinsAwaited.Count], entry, AWAITED_NAME);
    SkinsAwaited.Marks[SkinsAwaited.Count] = 0;
    ++SkinsAwaited.Count;
}

void SkinsInUseClearMarks()
{
    for (uint8_t& mark : SkinsAwaited.Marks)
        mark = 0;
}

void SkinsInUseRefresh(bool (*present)(const char* name))
{
    SkinsAwaited.Missing = 0;
    for (int i = 0; i < SkinsAwaited.Count;) {
        if (!present || !present(SkinsAwaited.Names[i])) {
            ++SkinsAwaited.Missing;
            ++i;
            continue;
        }
        // The later entries move down by one and i stays, because the next entry to test is now at
        // i.
        for (int k = i; k + 1 < SkinsAwaited.Count; ++k) {
            std::memcpy(SkinsAwaited.Names[k], SkinsAwaited.Names[k + 1], AWAITED_NAME);
            SkinsAwaited.Marks[k] = SkinsAwaited.Marks[k + 1];
        }
        --SkinsAwaited.Count;
        std::memset(SkinsAwaited.Names[SkinsAwaited.Count], 0, AWAITED_NAME);
        SkinsAwaited.Marks[SkinsAwaited.Count] = 0;
    }
}
