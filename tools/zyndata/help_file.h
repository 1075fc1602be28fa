// Writer of the help files (data/language/help.txt and its translations help_<language>.txt):
// pages of text, each after a line "\<page key>". Field map: HELPFILE.md.
#pragma once

#include <string>
#include <vector>

struct HelpPageText {
    std::string key;   // no blanks, line ends or backslashes
    std::string text;  // lines joined by '\n'; no line may begin with a backslash
};

// The pages of the English help file: one per help key that the program's rows use.
std::vector<HelpPageText> DefaultHelpPages();

// The file's text: a comment line, then each page's key line and its lines. False (with a
// message) when a key or a line would end or break a page.
bool HelpFileText(const std::vector<HelpPageText>& pages, std::string* out, std::string* error);
// Writes the pages to path through a temporary file.
bool WriteHelpFile(const char* path, const std::vector<HelpPageText>& pages, std::string* error);
// Writes folder/language/help.txt with the default pages (the folder exists).
bool WriteDefaultHelpFile(const char* folder, std::string* error);
