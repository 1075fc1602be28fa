// File lists and the file-select screen.
#include "ui/filelist.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/strings.h"
#include "platform/os/folders.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/uisettings.h"

namespace {

// Zero and negative lengths become 1, which leaves room for the terminator only and so makes every
// name empty. Lengths above FILE_NAME_MAX are cut to it, because the names are written into arrays
// of that size.
int ClampLongest(int longest)
{
    return longest < 1 ? 1 : longest > FILE_NAME_MAX ? FILE_NAME_MAX : longest;
}

// Decides whether listed names keep their extension: "*" and "*.*" do, "*.eng" does not.
bool EndsInStar(const char* pattern)
{
    const size_t n = std::strlen(pattern);
    return n > 0 && pattern[n - 1] == '*';
}

// Skin names: a three-letter code, '_' and a name, 5 to 19 characters in all.
bool SkinNameOk(const char* name)
{
    const size_t n = std::strlen(name);
    // The length test must stay in front, since name[3] may only be read once the name is known to
    // be long enough.
    return n >= 5 && n <= 19 && name[3] == '_';
}

// Judges the name as FileNameCopy left it, already shortened. The skin order returns early, so
// excludedPrefix and asciiOnly have no effect on it.
bool NameAccepted(const char* name, int order, int longest, const char* excludedPrefix,
                  int asciiOnly)
{
    if (order == FILE_ORDER_SKIN)
        return SkinNameOk(name);
    if (excludedPrefix && *excludedPrefix && PrefixMatchNoCase(name, excludedPrefix))
        return false;
    if (asciiOnly) {
        // Without the cast, bytes from 128 up would be negative where char is signed and would
        // pass the test. Code 127 is refused too.
        for (int i = 0; i < longest - 1 && name[i]; i++)
            if (static_cast<unsigned char>(name[i]) > '~')
                return false;
    }
    return true;
}

// Smaller keys sort first: "English" gives 0, the table row i gives i + 1, and unknown names give
// LANGUAGE_KEY_OTHER.
uint8_t LanguageKey(const char* name)
{
    if (EqualNoCase(name, "English"))
        return 0;
    for (int i = 0; i < LANGUAGE_COUNT; i++)
        if (EqualNoCase(name, LanguageTable[i].name))
            return uint8_t(i + 1);
    return LANGUAGE_KEY_OTHER;
}

// One file that passed the name rules, before it is placed.
struct Candidate {
    // Points into a result vector of FileListBuild, which must stay alive and unchanged while
    // candidates are in use.
    const FoundFile* file;
    char name[FILE_NAME_MAX];
    uint8_t mark;
};

bool AlreadyListed(const std::vector<Candidate>& found, const char* name)
{
    for (const Candidate& c : found)
        if (EqualNoCase(c.name, name))
            return true;
    return false;
}

// Where a new entry goes among the first n entries.
int InsertPosition(const FileList& list, int n, const FoundFile& file, uint8_t key, int order)
{
    for (int i = 0; i < n; i++) {
        const FileEntry& e = list.entries[i];
        switch (order) {
        case FILE_ORDER_DATE:
        case FILE_ORDER_SKIN:
            // Newest first. An equal time also stops the search, so a new file lands in front of
            // those with the same time: with 30, 20, 10 listed, another 20 goes to index 1.
            if (e.writeTime <= file.writeTime)
                return i;
            break;
        case FILE_ORDER_LANGUAGE:
            if (e.languageKey >= key)
                return i;
            break;
        default:
            if (CompareNoCase(e.name, file.name.c_str()) >= 0)
                return i;
            break;
        }
    }
    return n;
}

// Lets the date, skin and language orders through unchanged; any other value becomes the name
// order.
int DateOrder(int order)
{
    return order == FILE_ORDER_DATE || order == FILE_ORDER_SKIN || order == FILE_ORDER_LANGUAGE
               ? order
               : FILE_ORDER_NAME;
}

}  // namespace

// With longest 5, "ab.cdefg.txt" is first cut to "ab.c"; its last dot is at 8, past the cut, so
// "ab.c" stays. With longest 64 the result is "ab.cdefg". The buffer must hold the clamped longest
// bytes, and a null file name gives an empty text.
void FileNameCopy(char* out, const char* fileName, int longest, int keepExtension)
{
    longest = ClampLongest(longest);
    std::snprintf(out, size_t(longest), "%s", fileName ? fileName : "");
    if (!keepExtension) {
        // The extension of the whole name: a dot beyond the cut does not count.
        const char* dot = fileName ? std::strrchr(fileName, '.') : nullptr;
        if (dot) {
            const size_t at = size_t(dot - fileName);
            if (at < std::strlen(out))
                out[at] = 0;
        }
    }
}

void FileTimeTexts(uint64_t fileTime, char timeText[12], char dateText[12])
{
    // File times count 100 ns units from 1601-01-01; 134774 days lie between that and 1970.
    const int64_t seconds = int64_t(fileTime / 10000000u);
    // Only whole days are subtracted, so the time of day can be taken from the unshifted seconds
    // below.
    int64_t days = seconds / 86400 - 134774;
    const int64_t rest = seconds % 86400;
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    days += 719468;
    // Days now count from 1 March of year 0. Starting years in March puts the leap day at the end
    // of the year, and 146097 days make one 400-year cycle. For 1970-01-01, days is 719468, which
    // gives era 4 and dayOfEra 135080.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // The divisions take out the leap days before dividing by 365. For dayOfEra 135080 this is
    // (135080 - 92 + 3 - 0) / 365 = 369, and dayOfYear then becomes 306.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months are counted from March (0) to February (11), and 153 is the length of five months in
    // a row from March. Day 306 gives mp 10, so month 1 and day 1. January and February belong to
    // the next calendar year, hence the 1 added to year: 369 + 1600 + 1 = 1970.
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // Formatted wide first: the compiler cannot see that the numbers are small.
    char text[48];
    std::snprintf(text, sizeof text, "%.2d:%.2d.%.2d", int(rest / 3600), int(rest / 60 % 60),
                  int(rest % 60));
    std::snprintf(timeText, 12, "%.11s", text);
    // Day and month are not padded but the year has two digits, as in "7/3/05".
    std::snprintf(text, sizeof text, "%d/%d/%.2d", day, month, int((year % 100 + 100) % 100));
    std::snprintf(dateText, 12, "%.11s", text);
}

// Overwrites the entries pointer without freeing it, so it is meant for a list that owns nothing
// yet. The longest field is left as it is.
void FileListInit(FileList* list)
{
    list->current = -1;
    list->count = 0;
    list->firstVisible = 0;
    list->entries = nullptr;
}

// May be called repeatedly, as deleting a null pointer does nothing. firstVisible and longest
// survive, so a rebuilt list keeps its scroll position until FileListRows clamps it.
void FileListFree(FileList* list)
{
    delete[] list->entries;
    list->entries = nullptr;
    list->current = -1;
    list->count = 0;
}

void FileListClear(FileList* list)
{
    FileListFree(list);
}

// Collects the accepted files of both patterns first, then allocates the exact number of entries
// and places them by insertion. The old entries are freed at the start, so pointers to their names
// become invalid and the selection is lost; callers select again afterwards.
int FileListBuild(FileList* list, const char* pattern, int order, int longest,
                  const char* excludedPrefix, int asciiOnly, const char* secondPattern,
                  int skipDuplicates)
{
    FileListFree(list);
    list->longest = ClampLongest(longest);
    if (order < 0 || order > FILE_ORDER_LANGUAGE)
        order = FILE_ORDER_NAME;
    order = DateOrder(order);

    // Both patterns are read once; a folder that cannot be read lists nothing.
    std::vector<FoundFile> files[2];
    const char* patterns[2] = {pattern, secondPattern};
    // Candidates point into files, which is why each pattern has its own vector: the second search
    // leaves the first one's elements in place.
    std::vector<Candidate> accepted;
    for (int pass = 0; pass < 2; pass++) {
        const char* p = patterns[pass];
        if (!p || !*p)
            continue;
        FindFiles(p, &files[pass]);
        // Decided for each pattern separately, so one list can mix names with and without
        // extensions.
        const int keepExtension = EndsInStar(p) ? 1 : 0;
        for (const FoundFile& f : files[pass]) {
            if (f.isFolder)
                continue;
            Candidate c{&f, {}, uint8_t(pass)};
            FileNameCopy(c.name, f.name.c_str(), list->longest, keepExtension);
            if (!NameAccepted(c.name, order, list->longest, excludedPrefix, asciiOnly))
                continue;
            // Compares the shortened names, so "a.bmp" and "a.jpg" count as duplicates when
            // extensions are dropped. Entries already accepted in this second pass count too,
            // while duplicates within the first pattern are kept.
            if (pass == 1 && skipDuplicates && AlreadyListed(accepted, c.name))
                continue;
            accepted.push_back(c);
        }
    }
    if (accepted.empty())
        return 0;

    list->entries = new FileEntry[accepted.size()];
    int n = 0;
    for (const Candidate& c : accepted) {
        const uint8_t key = order == FILE_ORDER_LANGUAGE ? LanguageKey(c.name) : 0;
        // list->count is still 0 during the sorting, so the number of placed entries is passed as
        // n. With n = 3 and at = 1, entries 2 and 1 move to 3 and 2, last one first so that
        // nothing is overwritten. n stays below the allocated size here.
        const int at = InsertPosition(*list, n, *c.file, key, order);
        for (int i = n; i > at; i--)
            list->entries[i] = list->entries[i - 1];
        FileEntry& e = list->entries[at];
        // The slot may still hold the data of the entry that was moved up, so it is reset before
        // being filled.
        e = FileEntry{};
        std::memcpy(e.name, c.name, sizeof e.name);
        e.writeTime = c.file->writeTime;
        FileTimeTexts(e.writeTime, e.timeText, e.dateText);
        e.mark = c.mark;
        e.languageKey = key;
        n++;
    }
    list->count = n;
    return n;
}

// The result is no valid index for an empty list; check count before using it.
int FileListNewest(const FileList* list)
{
    int best = 0;
    for (int i = 1; i < list->count; i++)
        if (list->entries[i].writeTime > list->entries[best].writeTime)
            best = i;
    return best;
}

void FileListMarkAll(FileList* list)
{
    for (int i = 0; i < list->count; i++)
        list->entries[i].mark = 1;
}

void FileListTidy(FileList* list)
{
    // Comes first so that the removed entry gets no display name. If this empties the list, count
    // is 0 and the loop does not run.
    FileListRemove(list, "max_len");
    for (int i = 0; i < list->count; i++) {
        FileEntry& e = list->entries[i];
        // Cleared beforehand so that an empty text afterwards shows that no display name was
        // written; the file name, cut to 31 characters, then takes its place.
        e.displayName[0] = 0;
        LanguageDisplayName(e.name, e.displayName, sizeof e.displayName);
        if (!e.displayName[0])
            std::snprintf(e.displayName, sizeof e.displayName, "%.31s", e.name);
    }
}

// Closes the gaps in place: kept never passes i, so no unread entry is overwritten and the order
// stays the same. The array is not reallocated.
void FileListRemove(FileList* list, const char* name)
{
    int kept = 0;
    for (int i = 0; i < list->count; i++)
        if (!EqualNoCase(list->entries[i].name, name))
            list->entries[kept++] = list->entries[i];
    list->count = kept;
    if (list->current >= kept)
        list->current = -1;
    // Keeps the rule that entries is null while the list is empty.
    if (kept == 0)
        FileListFree(list);
}

void FileListSelect(FileList* list, const char* name)
{
    char wanted[FILE_NAME_MAX];
    // Works on a copy because the text is cut at the dot below; null acts as an empty name.
    std::snprintf(wanted, sizeof wanted, "%s", name ? name : "");
    if (char* dot = std::strchr(wanted, '.'))
        *dot = 0;
    list->current = -1;
    for (int i = 0; i < list->count; i++)
        if (EqualNoCase(list->entries[i].name, wanted))
            list->current = i;
}

int FileListFindPrefix(const FileList* list, const char* text)
{
    if (!text || std::strlen(text) >= size_t(FILE_NAME_MAX))
        return -1;
    for (int i = 0; i < list->count; i++)
        if (PrefixMatchNoCase(list->entries[i].name, text))
            return i;
    return -1;
}

float FileListRows(FileList* list, Screen* owner, ButtonCallback callback, float x1, float nameX2,
                   float dateX2, float yTop, float rowHeight, int rows, int selected)
{
    const bool dated = dateX2 > nameX2;
    float right = dated ? dateX2 : nameX2;
    if (rows < 1)
        rows = 1;
    // The last page stays full: with 50 entries and 36 rows the first visible row is at most 14.
    if (list->count > rows) {
        if (list->firstVisible > list->count - rows)
            list->firstVisible = list->count - rows;
        if (list->firstVisible < 0)
            list->firstVisible = 0;
        ScrollBar(owner, x1, right - 0.025f, yTop, right, yTop + rowHeight * float(rows),
                  &list->firstVisible, rows, list->count);
        // Makes room for the scroll bar. With dates this narrows the date column, without them the
        // name column.
        right -= 0.025f;
    } else {
        list->firstVisible = 0;
    }
    const float nameRight = dated ? nameX2 : right;
    float y = yTop;
    for (int i = list->firstVisible; i < list->count && i < list->firstVisible + rows; i++) {
        const UiColour* colour = i == selected ? &UiTextSelected : &UiTextUnselected;
        // The button receives the address of the name, not a copy made here, so the entries must
        // outlive the buttons that refer to them.
        AddButtonLatin(owner, x1, y, nameRight, y + rowHeight, i, PtrWord(list->entries[i].name), 0,
                       0, BT_PUSH, colour, callback);
        if (dated)
            AddButton(owner, nameX2, y, right, y + rowHeight, 0, PtrWord(list->entries[i].dateText),
                      0, 0, BT_LABEL, colour, nullptr);
        y += rowHeight;
    }
    return y;
}

// Passing 0 as dateX2 turns the date column off as long as x2 is not negative, because
// FileListRows tests dateX2 > nameX2.
float FileListDraw(FileList* list, Screen* owner, ButtonCallback callback, float x1, float x2,
                   float yTop, float rowHeight, int rows, int selected)
{
    return FileListRows(list, owner, callback, x1, x2, 0.0f, yTop, rowHeight, rows, selected);
}

// ---- the file-select screen ----

namespace {

void FileSelectRebuild(FileSelectScreen* s)
{
    // A second pattern also switches on the skipping of duplicates, so a name found by both is
    // listed once, from the first pattern.
    const int second = s->secondPattern[0] != 0;
    FileListBuild(&s->list, s->pattern, s->order, s->longest, nullptr, 0,
                  second ? s->secondPattern : nullptr, second);
}

// The screen is one static object: after a chosen name it is already closed and no longer
// the owner's child, so the callback may open the next screen or dialog over the owner.
FileSelectScreen fileSelect;

int FileSelectRowClick(Screen* owner, intptr_t, intptr_t index)
{
    auto* s = static_cast<FileSelectScreen*>(owner);
    if (index < 0 || index >= s->list.count)
        return 0;
    // The callback gets this copy because it may open the file-select screen again, which frees
    // the list the name came from.
    char name[FILE_NAME_MAX];
    std::snprintf(name, sizeof name, "%s", s->list.entries[index].name);
    // A name that fills all longest - 1 characters may have been cut by FileNameCopy and might not
    // match its file. With longest 64, names of 63 characters are refused and the screen stays
    // open.
    if (int(std::strlen(name)) >= s->longest - 1) {
        ShowDialogMessage(s, Msg(M_3a_namelong));
        return 0;
    }
    Screen* parent = s->parent;
    ScreenClose(s);
    // Unlinked before the callback runs, since openers such as FileDialogOpen do nothing while the
    // owner has a child.
    if (parent && parent->child == s)
        parent->child = nullptr;
    if (s->callback)
        s->callback(parent, name, int(index));
    return 0;
}

// The value is that of the clicked heading: 1 for names, 2 for dates. Rebuilding reads the folder
// again and clears the selection.
int FileSelectOrderClick(Screen* owner, intptr_t, intptr_t order)
{
    auto* s = static_cast<FileSelectScreen*>(owner);
    s->order = order == 2 ? FILE_ORDER_DATE : FILE_ORDER_NAME;
    FileSelectRebuild(s);
    return 0;
}

// Leaves without an answer: the callback is not run, and FileSelectUpdate frees the list when it
// next finds the screen closed.
int FileSelectBack(Screen* owner, intptr_t, intptr_t)
{
    ScreenClose(owner);
    return 0;
}

Screen* FileSelectUpdate(Screen* self)
{
    auto* s = static_cast<FileSelectScreen*>(self);
    if (!s->open) {
        FileListFree(&s->list);
        return nullptr;
    }
    // The child, such as the message about a long name, runs first; while the screen counts as
    // busy it adds no buttons of its own.
    ScreenRunChild(s);
    if (ScreenIsBusy(s))
        return s;
    ScreenTitle(s->title, 0, 0);
    AddButton(s, 0.2f, -0.95f, 0.75f, -0.9f, 1, PtrWord(Msg(M_3a_namesort)), 0, 0, BT_PUSH,
              s->order == FILE_ORDER_NAME ? &UiTextSelected : &UiTextUnselected,
              FileSelectOrderClick);
    AddButton(s, 0.75f, -0.95f, 0.95f, -0.9f, 2, PtrWord(Msg(M_3a_datesort)), 0, 0, BT_PUSH,
              s->order == FILE_ORDER_DATE ? &UiTextSelected : &UiTextUnselected,
              FileSelectOrderClick);
    // 36 rows of 0.05 reach from -0.875 down to 0.925.
    FileListRows(&s->list, s, FileSelectRowClick, 0.2f, 0.75f, 0.95f, -0.875f, 0.05f,
                 FILE_SELECT_ROWS, s->list.current);
    BackButton(s, 0, FileSelectBack, nullptr);
    return s;
}

}  // namespace

FileSelectScreen* FileDialogOpen(Screen* owner, FileSelectCallback callback, const char* title,
                                 const char* pattern, int longest, const char* selectName,
                                 int order, const char* secondPattern)
{
    // There is only one screen object, so a second opening is refused even for a different owner
    // while it is in use.
    if (!owner || owner->child || !pattern || fileSelect.open)
        return nullptr;
    FileSelectScreen* s = &fileSelect;
    // The list of the last use is kept until now: its names may still be in the button table.
    FileListFree(&s->list);
    s->list.firstVisible = 0;
    std::snprintf(s->title, sizeof s->title, "%s", title ? title : "");
    std::snprintf(s->pattern, sizeof s->pattern, "%s", pattern);
    std::snprintf(s->secondPattern, sizeof s->secondPattern, "%s",
                  secondPattern ? secondPattern : "");
    s->longest = ClampLongest(longest);
    // The skin and language orders are not offered here and fall back to names.
    s->order = order == FILE_ORDER_DATE ? FILE_ORDER_DATE : FILE_ORDER_NAME;
    s->callback = callback;
    FileSelectRebuild(s);
    // Must follow the rebuild, which resets the selection to none.
    FileListSelect(&s->list, selectName);
    ScreenInit(s, owner, FileSelectUpdate, ScreenDefaultKeys, ScreenDefaultMouse, nullptr, 1);
    SetActiveScreen(s);
    ScreenSetChild(owner, s);
    return s;
}

// Works whether or not the screen is open. The parent's link is removed only if it still points
// here, so another child is left alone.
void FileDialogRelease()
{
    if (fileSelect.open) {
        if (fileSelect.parent && fileSelect.parent->child == &fileSelect)
            fileSelect.parent->child = nullptr;
        ScreenClose(&fileSelect);
    }
    FileListFree(&fileSelect.list);
}
