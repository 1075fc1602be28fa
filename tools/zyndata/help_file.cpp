/*
 * Holds the wording of the default help pages and turns a list of pages into the text of a help
 * file. WriteDefaultHelpFile passes DefaultHelpPages to WriteHelpFile, which has HelpFileText
 * build and check the whole text in memory before WriteFileAtomic gets it. A page that fails a
 * check therefore stops the run before the file is touched. The checks guard the format: a
 * backslash at the start of a line marks a new page.
 */
#include "zyndata/help_file.h"

#include "platform/os/folders.h"
#include "screens/firststart.h"
#include "ui/helppage.h"

std::vector<HelpPageText> DefaultHelpPages()
{
    // At the help screen's text size a line of about 120 characters fills the panel; these
    // stay well below so that no line wraps.
    return {
        {HELP_PAGE_HELP,
         "Help pages explain the option next to which you pressed the question mark.\n"
         "\n"
         "Press OK, Enter or Escape to close the page and go back to the options.\n"
         "Q and X close the page as well; H shows or hides the earlier lines of the message "
         "list.\n"
         "\n"
         "Pages in your language are read from data/language/help_<language>.txt.\n"
         "A page that your language does not have yet is shown from the English file "
         "help.txt."},
        {HELP_PAGE_AGREEMENT,
         "Zynorace is free software, made by the Zynorace developers.\n"
         "\n"
         "You may use, copy and share it under the terms of its licence.\n"
         "It comes with NO WARRANTY of any kind, to the extent the law allows: you use it at "
         "your own risk.\n"
         "\n"
         "Racing on your computer is not racing on the road. Drive safely in real life.\n"
         "\n"
         "The libraries and fonts it uses keep their own licences; the credits name them.\n"
         "\n"
         "Press agree to go on, or exit to leave the program."},
    };
}

// On failure *out keeps its old value, because the text is built in a local string and moved out
// at the end. error is written without a test, so it must point to a string.
bool HelpFileText(const std::vector<HelpPageText>& pages, std::string* out, std::string* error)
{
    // The reader looks for the first backslash, so the comment before the first page holds
    // none.
    std::string text =
        "Zynorace help pages: each page follows a line of a backslash and its key.\n";
    for (const HelpPageText& page : pages) {
        if (page.key.empty() || page.key.find_first_of(" \t\r\n\\") != std::string::npos) {
            *error = "help page key \"" + page.key + "\" is empty or holds a blank or backslash";
            return false;
        }
        text += "\\" + page.key + "\n";
        size_t start = 0;
        // The test is <= so that the last piece after a '\n' counts as a line too. "a\n" gives "a"
        // and an empty line, and an empty page text still gives one empty line.
        while (start <= page.text.size()) {
            size_t end = page.text.find('\n', start);
            if (end == std::string::npos)
                end = page.text.size();
            std::string line = page.text.substr(start, end - start);
            if (!line.empty() && line[0] == '\\') {
                *error = "a line of help page " + page.key + " begins with a backslash";
                return false;
            }
            if (line.find('\r') != std::string::npos) {
                *error = "help page " + page.key + " holds a carriage return";
                return false;
            }
            text += line + "\n";
            start = end + 1;
        }
    }
    *out = std::move(text);
    return true;
}

// The path's folder must exist already, since no folder is made here.
bool WriteHelpFile(const char* path, const std::vector<HelpPageText>& pages, std::string* error)
{
    std::string text;
    if (!HelpFileText(pages, &text, error))
        return false;
    return WriteFileAtomic(path, text.data(), text.size(), error);
}

bool WriteDefaultHelpFile(const char* folder, std::string* error)
{
    std::string path = std::string(folder) + "/language/help.txt";
    return WriteHelpFile(path.c_str(), DefaultHelpPages(), error);
}
