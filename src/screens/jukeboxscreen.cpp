// The music channels screen.
#include "screens/jukeboxscreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/strings.h"
#include "platform/window/window.h"
#include "sound/jukebox.h"
#include "sound/music.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/filelist.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/uisettings.h"

// Edits the music channels, the songs and the weight each song has in each channel. Clicks change
// the shared JukeboxTables directly and set the record's changed flag; saving writes the tables
// out, and undo loads them again. JukeboxScreenUpdate adds the buttons anew on each pass that is
// not busy, and each list button carries an index or step that comes back as the last argument of
// its callback. Counts can change between drawing and a click or a dialog's answer, so the
// handlers check indexes again before using them.
JukeboxScreenRecord JukeboxScreen;

namespace {

// Layout in interface units: the channel list at the left, the songs with one weight column a
// channel at the right, rows 0.05 high.
constexpr float kRow = 0.05f;
constexpr float kListTop = -0.8f;
constexpr float kChannelX1 = -0.95f, kChannelX2 = -0.45f;
constexpr float kSongX1 = -0.4f, kSongX2 = 0.2f;
// Columns are 0.09 apart and 0.085 wide, leaving a gap of 0.005: channel 2 covers 0.40 to 0.485.
constexpr float kCellX = 0.22f, kCellStep = 0.09f, kCellWidth = 0.085f, kArrowWidth = 0.025f;
// Both button rows are placed below the largest possible list, so they do not move as entries come
// and go.
constexpr float kSongButtonsY = kListTop + kRow * JUKEBOX_PAGE_ROWS + 0.05f;
constexpr float kChannelButtonsY = kListTop + kRow * JUKEBOX_CHANNELS + 0.05f;
constexpr char kLower[] = "\x8B";
constexpr char kRaise[] = "\x9B";
const char* const kWeightText[JUKEBOX_WEIGHT_MAX + 1] = {"-", "1", "2", "3"};
const char* const kChannelNumbers[JUKEBOX_CHANNELS] = {"0", "1", "2", "3", "4", "5", "6", "7"};

JukeboxTableSet& Tables()
{
    return JukeboxTables;
}

int PageCount()
{
    // Rounds up, and gives at least one page so that an empty list still has a valid page 0. With
    // 20 rows a page, 41 songs give (41 + 19) / 20 = 3 pages.
    return std::max(1, (Tables().songCount + JUKEBOX_PAGE_ROWS - 1) / JUKEBOX_PAGE_ROWS);
}

void ShowSongPage(JukeboxScreenRecord& s, int song)
{
    if (song >= 0)
        s.page = song / JUKEBOX_PAGE_ROWS;
}

void ResetSelections(JukeboxScreenRecord& s)
{
    // Reloaded tables can hold different entries, so old indexes are dropped; -1 means that no
    // song is selected.
    s.channel = 0;
    s.song = -1;
    s.page = 0;
}

JukeboxScreenRecord& Record(Screen* owner)
{
    return *static_cast<JukeboxScreenRecord*>(owner);
}

// ---- closing ----

void CloseAnswered(Screen* owner, int, int)
{
    ScreenClose(owner);
}

void RequestClose(Screen* self)
{
    // The back button and the closing keys all come through here, so unsaved changes are asked
    // about whichever way the user leaves.
    if (Record(self).changed)
        QuestionDialog(self, CloseAnswered, Msg(M_3a_chmblost), Msg(M_3a_exitnosv), 0, 0,
                       QUESTION_YES_NO);
    else
        ScreenClose(self);
}

int BackClick(Screen* owner, intptr_t, intptr_t)
{
    RequestClose(owner);
    return 0;
}

// ---- channels ----

int ChannelClick(Screen* owner, intptr_t, intptr_t channel)
{
    // An index outside the current list leaves the selection alone.
    if (channel >= 0 && channel < Tables().channelCount)
        Record(owner).channel = int(channel);
    return 0;
}

int NewChannelClick(Screen* owner, intptr_t, intptr_t)
{
    JukeboxTableSet& t = Tables();
    // A full table ignores the click, which keeps the new index within the arrays.
    if (t.channelCount >= JUKEBOX_CHANNELS)
        return 0;
    // c is the old count and so the index of the new channel, while its default name shows c + 1:
    // the channel at index 1 is numbered 2.
    const int c = t.channelCount++;
    char name[JUKEBOX_CHANNEL_NAME * 2];
    std::snprintf(name, sizeof name, Msg(M_3a_chanlnum), c + 1);
    CopyTextField(t.channelNames[c], name, JUKEBOX_CHANNEL_NAME);
    // Clears the column in every song slot, used or not, so no song starts with a weight in the
    // new channel.
    for (int i = 0; i < JUKEBOX_SONGS; i++)
        t.songs[i].weights[c] = 0;
    Record(owner).channel = c;
    Record(owner).changed = 1;
    return 0;
}

void DeleteChannelAnswered(Screen* owner, int channel, int)
{
    JukeboxTableSet& t = Tables();
    // Channel 0 is the setup channel and is never deleted; the upper bound is checked again
    // because the index has been through a dialog.
    if (channel <= 0 || channel >= t.channelCount)
        return;
    // The last channel moves into the freed slot: its name and every song's weight for it.
    const int last = --t.channelCount;
    // Moving only the last channel leaves the other indexes unchanged: of five channels, deleting
    // 2 puts channel 4 in slot 2, and channel 3 stays where it is.
    std::memcpy(t.channelNames[channel], t.channelNames[last], JUKEBOX_CHANNEL_NAME);
    std::memset(t.channelNames[last], 0, JUKEBOX_CHANNEL_NAME);
    for (JukeboxSong& song : t.songs) {
        song.weights[channel] = song.weights[last];
        song.weights[last] = 0;
    }
    JukeboxScreenRecord& s = Record(owner);
    // The selection stays on the same slot unless that slot is gone: deleting channel 4 of five
    // selects 3.
    s.channel = std::min(s.channel, t.channelCount - 1);
    s.changed = 1;
}

// The selected channel for del and name; the setup channel is refused with its text (-1).
int EditableChannel(Screen* owner, const char* refusal)
{
    const int c = Record(owner).channel;
    // Only the setup channel gets the message; any other index out of range gives -1 silently.
    if (c == 0)
        ShowDialogMessage(owner, refusal);
    return c > 0 && c < Tables().channelCount ? c : -1;
}

int DeleteChannelClick(Screen* owner, intptr_t, intptr_t)
{
    const int c = EditableChannel(owner, Msg(M_3a_nodelstp));
    // Nothing is deleted yet; c travels through the dialog and comes back as the channel argument
    // of DeleteChannelAnswered.
    if (c > 0)
        QuestionDialog(owner, DeleteChannelAnswered, Msg(M_3a_delchnlq), nullptr, c, 0,
                       QUESTION_YES_NO);
    return 0;
}

void ChannelNamed(Screen* owner, const char* text, int channel)
{
    // A null text leaves the old name and the changed flag untouched.
    if (channel <= 0 || channel >= Tables().channelCount || !text)
        return;
    CopyTextField(Tables().channelNames[channel], text, JUKEBOX_CHANNEL_NAME);
    Record(owner).changed = 1;
}

int NameChannelClick(Screen* owner, intptr_t, intptr_t)
{
    const int c = EditableChannel(owner, Msg(M_3a_norenstp));
    // The limit is one less than the field size, to leave room for the terminating zero. The
    // current name is passed in, and c comes back to ChannelNamed.
    if (c > 0)
        TextEntryDialog(owner, ChannelNamed, Msg(M_3a_newnmchn), JUKEBOX_CHANNEL_NAME - 1, c,
                        Tables().channelNames[c], 0, ENTRY_TEXT, nullptr);
    return 0;
}

// ---- songs ----

int SongClick(Screen* owner, intptr_t, intptr_t song)
{
    if (song >= 0 && song < Tables().songCount)
        Record(owner).song = int(song);
    return 0;
}

int NewSongClick(Screen* owner, intptr_t, intptr_t)
{
    JukeboxTableSet& t = Tables();
    if (t.songCount >= JUKEBOX_SONGS)
        return 0;
    const int n = t.songCount++;
    JukeboxSong& song = t.songs[n];
    // The slot is reset first, so nothing of an earlier entry is carried into the new song.
    song = JukeboxSong{};
    char name[JUKEBOX_SONG_NAME * 2];
    std::snprintf(name, sizeof name, Msg(M_3a_msctrnum), n + 1);
    CopyTextField(song.name, name, JUKEBOX_SONG_NAME);
    JukeboxScreenRecord& s = Record(owner);
    s.song = n;
    // Turns to the page that holds the new song: with 20 rows a page, index 40 is on page 2.
    ShowSongPage(s, n);
    s.changed = 1;
    return 0;
}

// A song index after the last song moved from `from` into slot `to`; -1 for the song deleted.
int MovedIndex(int index, int to, int from)
{
    // This test must come first. When the last song is itself deleted, to and from are equal, and
    // the index has to become -1 rather than stay. When song 3 of ten is deleted, 3 gives -1, 9
    // gives 3 and 5 stays 5.
    if (index == to)
        return -1;
    return index == from ? to : index;
}

int DeleteSongClick(Screen* owner, intptr_t, intptr_t)
{
    JukeboxTableSet& t = Tables();
    JukeboxScreenRecord& s = Record(owner);
    const int deleted = s.song;
    if (deleted < 0 || deleted >= t.songCount)
        return 0;
    const int last = --t.songCount;
    // The last song fills the gap, so songs stay contiguous but their order can change.
    t.songs[deleted] = t.songs[last];
    t.songs[last] = JukeboxSong{};
    // The playing song and the history keep naming the same songs: the moved song's index
    // changes with it, and the deleted one is no longer any song.
    t.current = MovedIndex(t.current, deleted, last);
    // Compacts the history in place. kept never runs ahead of i, so no entry is overwritten before
    // it is read: with 3 deleted and 9 moved, the history 9, 3, 5 becomes 3, 5.
    int kept = 0;
    for (int i = 0; i < JukeboxHistory.count; i++) {
        const int moved = MovedIndex(JukeboxHistory.songs[i], deleted, last);
        if (moved >= 0)
            JukeboxHistory.songs[kept++] = moved;
    }
    JukeboxHistory.count = kept;
    // Keeps the same slot selected, which now holds the moved song, or steps back when the last
    // one went: deleting 9 of ten selects 8. An empty list selects nothing.
    s.song = t.songCount > 0 ? std::min(deleted, t.songCount - 1) : -1;
    // Removing the only song on the last page makes that page vanish, so the view falls back to
    // the new last page.
    s.page = std::min(s.page, PageCount() - 1);
    s.changed = 1;
    return 0;
}

void SongChosen(Screen* owner, const char* name, int)
{
    JukeboxScreenRecord& s = Record(owner);
    const int song = s.namingSong;
    // Cleared before the checks, so a refused name does not leave a song waiting to be named.
    s.namingSong = -1;
    // A name that IsPlainFileName rejects, or a song index no longer in the table, changes
    // nothing.
    if (song < 0 || song >= Tables().songCount || !IsPlainFileName(name))
        return;
    CopyTextField(Tables().songs[song].name, name, JUKEBOX_SONG_NAME);
    s.changed = 1;
}

int NameSongClick(Screen* owner, intptr_t, intptr_t)
{
    JukeboxScreenRecord& s = Record(owner);
    if (s.song < 0 || s.song >= Tables().songCount)
        return 0;
    char pattern[64];
    const int n = std::snprintf(pattern, sizeof pattern, "%s\\*.ogg", MusicFolderName());
    // snprintf returns the length it needed, so 64 or more means the pattern was cut off; no
    // dialog is opened with a partial path.
    if (n < 0 || n >= int(sizeof pattern))
        return 0;
    // The song to name is remembered in the record, because SongChosen ignores its int argument
    // and reads namingSong instead.
    s.namingSong = s.song;
    FileDialogOpen(owner, SongChosen, Msg(M_3a_msc_sele), pattern, JUKEBOX_SONG_NAME,
                   Tables().songs[s.song].name, FILE_ORDER_NAME, nullptr);
    return 0;
}

int WeightStep(Screen* owner, int song, int step)
{
    JukeboxScreenRecord& s = Record(owner);
    // The button supplies only the song; the channel is the selected one, so both indexes are
    // checked before the weight is reached.
    if (song < 0 || song >= Tables().songCount || s.channel < 0 ||
        s.channel >= Tables().channelCount)
        return 0;
    uint8_t& w = Tables().songs[song].weights[s.channel];
    // Works in int so that lowering 0 gives -1 and is clamped to 0, where a uint8_t would wrap to
    // 255.
    const int next = std::clamp(int(w) + step, 0, JUKEBOX_WEIGHT_MAX);
    // A click at either limit changes nothing and so does not mark the tables as changed.
    if (next != w) {
        w = uint8_t(next);
        s.changed = 1;
    }
    return 0;
}

int LowerClick(Screen* owner, intptr_t, intptr_t song)
{
    return WeightStep(owner, int(song), -1);
}

int RaiseClick(Screen* owner, intptr_t, intptr_t song)
{
    return WeightStep(owner, int(song), 1);
}

void TurnPage(JukeboxScreenRecord& s, int step)
{
    // Shared by the page buttons and the page keys; stepping past either end stays on the first or
    // last page.
    s.page = std::clamp(s.page + step, 0, PageCount() - 1);
}

int PageClick(Screen* owner, intptr_t, intptr_t step)
{
    TurnPage(Record(owner), int(step));
    return 0;
}

// ---- save and undo ----

int SaveClick(Screen* owner, intptr_t, intptr_t)
{
    // If saving fails, changed stays set and leaving the screen still asks.
    if (JukeboxSave(owner)) {
        AddMessage(Msg(M_3a_savedrad), MSG_COLOUR_NORMAL);
        Record(owner).changed = 0;
    }
    return 0;
}

int UndoClick(Screen* owner, intptr_t, intptr_t)
{
    JukeboxScreenRecord& s = Record(owner);
    // The flag is cleared only when the reload worked, but the selections are reset either way.
    if (JukeboxLoad())
        s.changed = 0;
    ResetSelections(s);
    return 0;
}

// ---- drawing ----

void SmallButton(Screen* owner, float x1, float y, float x2, const char* text, intptr_t value,
                 ButtonCallback callback)
{
    AddButton(owner, x1, y, x2, y + kRow, value, PtrWord(text), 0, 0, BT_PUSH, &UiTextUnselected,
              callback);
}

void DrawChannels(JukeboxScreenRecord& s)
{
    const JukeboxTableSet& t = Tables();
    for (int c = 0; c < t.channelCount; c++) {
        const float y = kListTop + kRow * float(c);
        AddButton(&s, kChannelX1, y, kChannelX2, y + kRow, c, PtrWord(t.channelNames[c]), 0, 0,
                  BT_PUSH, c == s.channel ? &UiTextSelected : &UiTextUnselected, ChannelClick);
    }
    const float y = kChannelButtonsY;
    SmallButton(&s, -0.95f, y, -0.79f, Msg(M_3a_sml_newt), 0, NewChannelClick);
    SmallButton(&s, -0.78f, y, -0.62f, Msg(M_3a_sml_delt), 0, DeleteChannelClick);
    SmallButton(&s, -0.61f, y, -0.45f, Msg(M_3a_sml_name), 0, NameChannelClick);
}

void DrawWeightCell(JukeboxScreenRecord& s, int song, int channel, float y)
{
    const float x1 = kCellX + kCellStep * float(channel), x2 = x1 + kCellWidth;
    // The cap keeps a stored weight above 3 from reading past the end of the text table.
    const char* text = kWeightText[std::min<int>(Tables().songs[song].weights[channel], 3)];
    // Only the selected channel's column can be edited; the other cells have neither owner nor
    // callback and just show the weight.
    if (channel != s.channel) {
        AddButton(nullptr, x1, y, x2, y + kRow, 0, PtrWord(text), 0, 0, BT_PUSH, &UiTextUnselected,
                  nullptr);
        return;
    }
    // The two arrows take 0.025 each from the cell's 0.085, leaving 0.035 for the weight between
    // them. Both carry the song index for WeightStep.
    AddButtonLatin(&s, x1, y, x1 + kArrowWidth, y + kRow, song, PtrWord(kLower), 0, 0, BT_PUSH,
                   &UiTextUnselected, LowerClick);
    AddButton(nullptr, x1 + kArrowWidth, y, x2 - kArrowWidth, y + kRow, 0, PtrWord(text), 0, 0,
              BT_PUSH, &UiTextSelected, nullptr);
    AddButtonLatin(&s, x2 - kArrowWidth, y, x2, y + kRow, song, PtrWord(kRaise), 0, 0, BT_PUSH,
                   &UiTextUnselected, RaiseClick);
}

void DrawSongs(JukeboxScreenRecord& s)
{
    const JukeboxTableSet& t = Tables();
    const float top = kListTop - kRow;
    AddButton(nullptr, kSongX1, top, kSongX2, kListTop, 0, PtrWord(Msg(M_3a_msctrcks)), 0, 0,
              BT_LABEL, &UiTitleGrey, nullptr);
    for (int c = 0; c < t.channelCount; c++) {
        const float x1 = kCellX + kCellStep * float(c);
        AddButton(nullptr, x1, top, x1 + kCellWidth, kListTop, 0, PtrWord(kChannelNumbers[c]), 0, 0,
                  BT_LABEL, c == s.channel ? &UiTextSelected : &UiTitleGrey, nullptr);
    }
    // The song count may have changed since the page was set, so the page is brought into range
    // before the first row is worked out from it.
    s.page = std::clamp(s.page, 0, PageCount() - 1);
    const int first = s.page * JUKEBOX_PAGE_ROWS;
    // The last page may be partly filled: 45 songs at 20 a page make page 2 run from 40 up to, but
    // not including, 45.
    const int end = std::min(t.songCount, first + JUKEBOX_PAGE_ROWS);
    for (int i = first; i < end; i++) {
        const float y = kListTop + kRow * float(i - first);
        AddButtonLatin(&s, kSongX1, y, kSongX2, y + kRow, i, PtrWord(t.songs[i].name), 0, 0,
                       BT_PUSH, i == s.song ? &UiTextSelected : &UiTextUnselected, SongClick);
        for (int c = 0; c < t.channelCount; c++)
            DrawWeightCell(s, i, c, y);
    }
    const float y = kSongButtonsY;
    SmallButton(&s, -0.4f, y, -0.24f, Msg(M_3a_sml_newt), 0, NewSongClick);
    SmallButton(&s, -0.23f, y, -0.07f, Msg(M_3a_sml_delt), 0, DeleteSongClick);
    SmallButton(&s, -0.06f, y, 0.1f, Msg(M_3a_sml_name), 0, NameSongClick);
    // Static so that the text outlives this call, since the button is given a pointer to it.
    static char pageText[24];
    std::snprintf(pageText, sizeof pageText, "%d / %d", s.page + 1, PageCount());
    // The value -1 here, and 1 on the opposite button, reaches PageClick as the step.
    AddButtonLatin(&s, 0.5f, y, 0.56f, y + kRow, -1, PtrWord(kLower), 0, 0, BT_PUSH,
                   &UiTextUnselected, PageClick);
    AddButton(nullptr, 0.58f, y, 0.76f, y + kRow, 0, PtrWord(pageText), 0, 0, BT_PUSH,
              &UiTextUnselected, nullptr);
    AddButtonLatin(&s, 0.78f, y, 0.84f, y + kRow, 1, PtrWord(kRaise), 0, 0, BT_PUSH,
                   &UiTextUnselected, PageClick);
}

Screen* JukeboxScreenUpdate(Screen* self)
{
    // The child runs first because a dialog's answer can close this screen or alter the tables,
    // which is why open is tested only afterwards.
    ScreenRunChild(self);
    if (!self->open)
        return nullptr;
    // While the screen is busy it stays current, but none of its buttons are added.
    if (ScreenIsBusy(self))
        return self;
    JukeboxScreenRecord& s = Record(self);
    // The inner max keeps the upper bound at 0 when there are no channels, as std::clamp needs a
    // bound not below the lower one.
    s.channel = std::clamp(s.channel, 0, std::max(0, Tables().channelCount - 1));
    if (s.song >= Tables().songCount)
        s.song = -1;
    ScreenTitle(Msg(M_3a_channels), 0, 0);
    DrawChannels(s);
    DrawSongs(s);
    BackButton(self, 0, BackClick, nullptr);
    AddButton(self, 0.5f, 0.85f, 0.7f, 0.95f, 0, PtrWord(Msg(M_3a_sml_undo)), 0, 0, BT_PUSH,
              &UiTextUnselected, UndoClick);
    AddButton(self, 0.75f, 0.85f, 0.95f, 0.95f, 0, PtrWord(Msg(M_3a_sml_save)), 0, 0, BT_PUSH,
              &UiTextUnselected, SaveClick);
    return self;
}

void JukeboxScreenKey(Screen* self, int code)
{
    // The closing keys use RequestClose rather than ScreenClose, so they cannot bypass the
    // question about unsaved changes.
    switch (code) {
    case KEY_RETURN:
    case KEY_ESCAPE:
    case 'Q':
    case 'X': RequestClose(self); return;
    case EDIT_PAGEUP: TurnPage(Record(self), -1); return;
    case EDIT_PAGEDOWN: TurnPage(Record(self), 1); return;
    default: ScreenDefaultKeys(self, code); return;
    }
}

}  // namespace

Screen* JukeboxScreenNew(Screen* parent)
{
    // A parent that already has a child is returned as it is, so the record is not reset and no
    // second child is attached.
    if (parent && parent->child)
        return parent;
    JukeboxScreenRecord& s = JukeboxScreen;
    // The record is static and reused, so it is reset on each opening, before ScreenInit sets up
    // its Screen part.
    s = JukeboxScreenRecord();
    ScreenInit(&s, parent, JukeboxScreenUpdate, JukeboxScreenKey, ScreenDefaultMouse, nullptr, 1);
    if (parent)
        ScreenSetChild(parent, &s);
    SetActiveScreen(&s);
    return &s;
}
