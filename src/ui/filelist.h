// File lists: the sorted entries of a folder found through a wildcard pattern (optionally
// merged with a second pattern), with the last-write date and time of each file as text; the
// drawing of a list as rows of buttons with a scroll bar; and the file-select screen, a
// full-screen list with name and date columns that hands the chosen name to a callback.
#pragma once

#include <cstdint>

#include "ui/buttons.h"
#include "ui/screen.h"

constexpr int FILE_NAME_MAX = 64;  // bytes of a listed name, terminator included

struct FileEntry {
    char name[FILE_NAME_MAX] = {};  // without the extension unless the pattern ends in '*'
    char displayName[32] = {};      // language lists: the language's own name
    char timeText[12] = {};         // "hh:mm.ss"
    char dateText[12] = {};         // "d/m/yy"
    uint64_t writeTime = 0;         // file time: 100 ns units since 1601-01-01 UTC
    uint8_t mark = 0;               // 1: found through the second pattern (or FileListMarkAll)
    uint8_t languageKey = 0;        // language order only
};

struct FileList {
    int current = -1;  // -1 none
    int count = 0;
    int firstVisible = 0;
    int longest = FILE_NAME_MAX;   // names keep at most longest - 1 characters
    FileEntry* entries = nullptr;  // owned; null while empty
};

// Orders of FileListBuild; any other value sorts by name.
enum : int {
    FILE_ORDER_NAME = 0,
    FILE_ORDER_DATE = 1,
    FILE_ORDER_SKIN = 2,      // by date, skin names only
    FILE_ORDER_LANGUAGE = 3,  // "English", then the language table's order, others last
};
// Language key of names that are neither "English" nor in the language table.
constexpr uint8_t LANGUAGE_KEY_OTHER = 255;

void FileListInit(FileList* list);
void FileListClear(FileList* list);
void FileListFree(FileList* list);
// (Re)builds the list from the files matching pattern (a path with wildcards in its last
// part, '\' or '/' separators) and then secondPattern (null or empty: none). Names starting
// with excludedPrefix (ignoring case) are left out, so are names with a byte above '~' when
// asciiOnly is set, and with skipDuplicates a second-pattern name already listed. Returns the
// count.
int FileListBuild(FileList* list, const char* pattern, int order, int longest,
                  const char* excludedPrefix, int asciiOnly, const char* secondPattern,
                  int skipDuplicates);
// Index of the newest entry (the first on a tie); 0 for an empty list.
int FileListNewest(const FileList* list);
void FileListMarkAll(FileList* list);
// Language lists: drops "max_len" and fills the display names.
void FileListTidy(FileList* list);
// Removes every entry of that name (ignoring case); an emptied list is freed.
void FileListRemove(FileList* list, const char* name);
// current = the last entry whose name equals name cut at its first '.' (ignoring case); -1 none.
void FileListSelect(FileList* list, const char* name);
// Index of the first entry whose name starts with text (ignoring case); -1 when none or when
// the text is longer than any name can be.
int FileListFindPrefix(const FileList* list, const char* text);
// Adds the visible rows as code-page-L buttons (value = entry index, callback on a click) from
// yTop down, with a scroll bar at the right when the list holds more than rows entries.
// Returns the y below the last row.
float FileListDraw(FileList* list, Screen* owner, ButtonCallback callback, float x1, float x2,
                   float yTop, float rowHeight, int rows, int selected);

// The rows of a list with an optional date column (dateX2 > nameX2: dates from nameX2 to
// dateX2): clamps the first visible row, puts a scroll bar 0.025 wide at the right end when
// the list holds more than rows entries (the columns end where it begins), and adds the names
// as code-page-L buttons with the entry index as value. Returns the y below the last row.
float FileListRows(FileList* list, Screen* owner, ButtonCallback callback, float x1, float nameX2,
                   float dateX2, float yTop, float rowHeight, int rows, int selected);

// The name part of a file name: at most longest - 1 characters, cut at its last '.' unless
// keepExtension is set.
void FileNameCopy(char* out, const char* fileName, int longest, int keepExtension);
// "hh:mm.ss" and "d/m/yy" of a file time (UTC, no time-zone adjustment).
void FileTimeTexts(uint64_t fileTime, char timeText[12], char dateText[12]);

// The file-select screen.
using FileSelectCallback = void (*)(Screen* owner, const char* name, int index);
constexpr int FILE_SELECT_ROWS = 36;
struct FileSelectScreen : Screen {
    FileList list;
    char title[128] = {};
    char pattern[64] = {};
    char secondPattern[64] = {};
    int longest = FILE_NAME_MAX;
    int order = FILE_ORDER_NAME;  // 0 name, 1 date
    FileSelectCallback callback = nullptr;
};
// Unless the owner has a child: makes the file-select screen over the owner, lists the files
// and selects selectName (may be null). Returns the screen, or null when nothing opened.
FileSelectScreen* FileDialogOpen(Screen* owner, FileSelectCallback callback, const char* title,
                                 const char* pattern, int longest, const char* selectName,
                                 int order, const char* secondPattern);
// Closes the file-select screen and frees its list (at exit).
void FileDialogRelease();
