#include "app/handover.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "core/log.h"
#include "app/window.h"
#include "platform/os/folders.h"
#include "platform/os/instance.h"
#include "platform/window/window.h"

namespace {

// How long a second copy waits for the running copy's answer, in ms. The running copy
// answers from its frame loop, so this covers a few slow frames.
constexpr int kReplyWaitMs = 5000;

// The request of a "kill" start to close the running copy; answered 1.
const uint8_t kCloseMessage[4] = {'Z', 'Y', 'C', 'L'};
// A setup or layout was copied into the data folder: "ZYRF" and the kind (3 or 4); the running
// copy reads its lists again. Answered 0.
const uint8_t kRefreshTag[4] = {'Z', 'Y', 'R', 'F'};

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* data)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    data->clear();
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        data->insert(data->end(), buffer, buffer + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void Fatal(const char* format, const char* arg)
{
    char text[320];
    std::snprintf(text, sizeof text, format, arg);
    FatalMessage(text);
}

} // namespace

int HandOverFile(int runningCopy, const char* argument)
{
    if (!argument || !*argument)
        return 1;
    int kind = HandOverKindOf(argument);
    if (kind == HANDOVER_NONE)
        return 1;
    const HandOverKindInfo& info = HandOverKinds[kind];

    std::string path;
    for (const char* s = argument; *s; s++)
        if (*s != '"')
            path += *s;
    if (path.size() >= 256)
    {
        Fatal("%s file name is too long", info.extension);
        return -1;
    }
    std::vector<unsigned char> data;
    if (!ReadWholeFile(path, &data))
    {
        Fatal("Could not open %s file", info.extension);
        return -1;
    }
    if (data.size() < 8)
    {
        Fatal("%s file is too short", info.extension);
        return -1;
    }
    if (std::memcmp(data.data(), info.magic, 6) != 0)
    {
        Fatal("%s file of unknown format", info.extension);
        return -1;
    }

    // The data folder is beside the program. A copy started from elsewhere (a file manager
    // opening the file) changes to the program's folder when the current one has no data
    // folder; the file itself was read above, so a relative path has done its work.
    if (!IsFolder("data"))
    {
        const std::string& folder = ProgramFolder();
        if (folder.empty())
        {
            FatalMessage("ZYN folder error");
            return -1;
        }
        if (chdir(folder.c_str()) != 0)
        {
            FatalMessage("Could not change to ZYN folder");
            return -1;
        }
    }

    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() >= 68)
    {
        Fatal("%s file name is too long", info.extension);
        return -1;
    }
    std::string target = std::string("data/") + info.folder + "/" + name;

    bool copy = true;
    std::vector<unsigned char> existing;
    struct stat st;
    if (stat(target.c_str(), &st) == 0)
    {
        if (!ReadWholeFile(target, &existing))
        {
            ShowMessageBox("Error checking files", "", MB_ICON_ERROR, MB_BUTTONS_OK);
            return -1;
        }
        if (existing == data)
        {
            if (kind == HANDOVER_SET || kind == HANDOVER_LYT)
            {
                ShowMessageBox("The same file already exists", "No need to save", MB_ICON_INFO,
                               MB_BUTTONS_OK);
                return 0;
            }
            copy = false; // a replay goes on without copying
        }
        else if (ShowMessageBox("Overwrite the existing file?",
                                "A different file with the same name already exists",
                                MB_ICON_QUESTION, MB_BUTTONS_YES_NO) != MB_RESULT_YES)
        {
            return 0;
        }
    }
    // Through a temporary file: a failed copy never leaves half a file over the old one.
    if (copy && !WriteFileAtomic(target.c_str(), data.data(), data.size()))
    {
        FatalMessage("Error copying file");
        return -1;
    }

    if (kind == HANDOVER_SET || kind == HANDOVER_LYT)
    {
        if (runningCopy)
        {
            const uint8_t refresh[5] = {kRefreshTag[0], kRefreshTag[1], kRefreshTag[2], kRefreshTag[3],
                                        uint8_t(kind)};
            InstanceSend(refresh, sizeof refresh, kReplyWaitMs);
        }
        ShowMessageBox(target.c_str(), "Copied file", MB_ICON_INFO, MB_BUTTONS_OK);
        return 0;
    }

    // A replay: its name without the extension.
    std::string stem = name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
    std::snprintf(ReplayLoadName, sizeof ReplayLoadName, "%s", stem.c_str());
    ReplayLoadKind = kind;
    if (!runningCopy)
        return 1;

    HandOverMessage message{};
    message.kind = kind;
    std::snprintf(message.name, sizeof message.name, "%s", stem.c_str());
    uint8_t bytes[HANDOVER_MESSAGE_MAX];
    size_t length = stem.size() < sizeof message.name ? EncodeHandOver(message, bytes) : 0;
    if (length == 0)
    {
        FatalMessage("Could not create atom");
        return -1;
    }
    int reply = InstanceSend(bytes, length, kReplyWaitMs);
    if (reply == HANDOVER_REPLY_OK)
        return 0; // the running copy brings its window to the front
    FatalMessage(HandOverReplyText(reply));
    return -1;
}

int CloseRunningCopy()
{
    int reply = InstanceSend(kCloseMessage, sizeof kCloseMessage, kReplyWaitMs);
    if (reply == -1)
        return 0;
    return reply == 1 ? 1 : -1;
}

void PollHandOver()
{
    InstanceRequest request;
    while (InstanceAccept(&request))
    {
        HandOverMessage message{};
        int reply = HANDOVER_REPLY_BAD_MESSAGE;
        if (request.length == sizeof kCloseMessage &&
            std::memcmp(request.data, kCloseMessage, sizeof kCloseMessage) == 0)
        {
            RequestQuit(0);
            reply = 1;
        }
        else if (request.length == sizeof kRefreshTag + 1 &&
                 std::memcmp(request.data, kRefreshTag, sizeof kRefreshTag) == 0 &&
                 (request.data[4] == HANDOVER_SET || request.data[4] == HANDOVER_LYT))
        {
            reply = OnAppMessage(request.data[4], nullptr);
        }
        else if (DecodeHandOver(request.data, request.length, &message))
        {
            reply = OnAppMessage(message.kind, message.name);
        }
        InstanceReply(&request, uint8_t(reply));
        if (reply == HANDOVER_REPLY_OK)
            RaiseWindow();
    }
}
