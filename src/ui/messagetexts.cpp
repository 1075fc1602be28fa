// The file failure lines: numbered messages, so that each language shows its own text.
#include "ui/messagetexts.h"

#include <cstdio>

#include "core/messages.h"
#include "ui/language.h"

namespace {

constexpr int kLoadFailCode = 53;
constexpr int kSaveFailCode = 54;

void FileFailMessage(int code, const char* name)
{
    char line[MESSAGE_FORMAT_SIZE];
    std::snprintf(line, sizeof line, "%s : ^L%s", MessageByCode(code), name ? name : "");
    AddMessage(line, MSG_COLOUR_ERROR);
}

}  // namespace

void LoadFailMessage(const char* name)
{
    FileFailMessage(kLoadFailCode, name);
}

void SaveFailMessage(const char* name)
{
    FileFailMessage(kSaveFailCode, name);
}
