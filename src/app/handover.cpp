#include "app/handover.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/window.h"
#include "core/log.h"
#include "core/strings.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "platform/os/instance.h"
#include "platform/window/window.h"

const HandOverKindInfo HandOverKinds[5] = {
    {"", "", ""},
    {"SPR", "ZYNSPR", "spr"},
    {"MPR", "ZYNMPR", "mpr"},
    {"SET", "KDSETT", "setups"},
    {"LYT", "ZYNLYT", "layout"},
};

namespace {

// How long a second copy waits for the running copy's answer, in ms. The running copy
// answers from its frame loop, so this covers a few slow frames.
constexpr int kReplyWaitMs = 5000;

// The request of a "kill" start to close the running copy; answered 1.
const uint8_t kCloseMessage[4] = {'Z', 'Y', 'C', 'L'};
// A setup or layout was copied into the data folder: "ZYRF" and the kind (3 or 4); the running
// copy reads its lists again. Answered 0.
const uint8_t kRefreshTag[4] = {'Z', 'Y', 'R', 'F'};

// The answers waiting on the socket that one frame takes at most: a client that connects
// without end must not keep the frame loop (and a Ctrl+C) waiting.
constexpr int kRequestsPerFrame = 4;

// A regular file of at most HANDOVER_FILE_MAX_BYTES: a fifo or device named as the argument
// would block or never end, and a huge file would be held whole in memory.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* data)
{
    std::string bytes;
    std::string error;
    data->clear();
    if (!ReadFileBounded(path.c_str(), HANDOVER_FILE_MAX_BYTES, &bytes, &error)) {
        if (PathExists(path.c_str()))
            std::fprintf(stderr, "zynorace: %s\n", error.c_str());  // there, but refused
        return false;
    }
    data->assign(bytes.begin(), bytes.end());
    return true;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void Fatal(const char* format, const char* arg)
{
    char text[320];
    std::snprintf(text, sizeof text, format, arg);
    FatalMessage(text);
}

}  // namespace

int HandOverKindOf(const char* argument)
{
    if (!argument || !*argument)
        return HANDOVER_NONE;
    std::string text;
    for (const char* s = argument; *s; s++)
        if (*s != '"')
            text += *s;
    char letters[4] = {};
    int found = 0;
    for (size_t i = text.size(); i > 0 && found < 3; i--) {
        char c = text[i - 1];
        if (IsAsciiLetter(c))
            letters[2 - found++] = char(std::toupper((unsigned char)c));
    }
    int kind = HANDOVER_NONE;
    if (found == 3)
        for (int k = HANDOVER_SPR; k <= HANDOVER_LYT; k++)
            if (std::strcmp(letters, HandOverKinds[k].extension) == 0)
                kind = k;
    // An absolute path starts with '/' like an option: it is a file only when one is there.
    if (text[0] == '/' && (kind == HANDOVER_NONE || !IsRegularFile(text.c_str())))
        return HANDOVER_NONE;
    return kind;
}

size_t EncodeHandOver(const HandOverMessage& message, uint8_t* out)
{
    size_t n = strnlen(message.name, sizeof message.name);
    if ((message.kind != HANDOVER_SPR && message.kind != HANDOVER_MPR) || n == 0 ||
        n >= sizeof message.name || !IsPlainFileName(message.name))
        return 0;
    std::memcpy(out, "ZYHO", 4);
    out[4] = 1;
    out[5] = uint8_t(message.kind);
    out[6] = uint8_t(n);
    std::memcpy(out + HANDOVER_HEADER_SIZE, message.name, n);
    return HANDOVER_HEADER_SIZE + n;
}

bool DecodeHandOver(const uint8_t* data, size_t length, HandOverMessage* message)
{
    if (!data || length < HANDOVER_HEADER_SIZE + 1 || std::memcmp(data, "ZYHO", 4) != 0 ||
        data[4] != 1)
        return false;
    int kind = data[5];
    size_t n = data[6];
    if ((kind != HANDOVER_SPR && kind != HANDOVER_MPR) || n == 0 || n >= sizeof message->name ||
        length != HANDOVER_HEADER_SIZE + n)
        return false;
    HandOverMessage m{};
    m.kind = kind;
    std::memcpy(m.name, data + HANDOVER_HEADER_SIZE, n);
    if (std::strlen(m.name) != n || !IsPlainFileName(m.name))
        return false;
    *message = m;
    return true;
}

const char* HandOverReplyText(int reply)
{
    switch (reply) {
    case HANDOVER_REPLY_BUSY:
    case HANDOVER_REPLY_BUSY_LOADING: return "ZYN is not in the entry screen";
    case HANDOVER_REPLY_BAD_MESSAGE: return "Atom error";
    default: return "Could not process message";
    }
}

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
    if (path.size() >= 256) {
        Fatal("%s file name is too long", info.extension);
        return -1;
    }
    std::vector<unsigned char> data;
    if (!ReadWholeFile(path, &data)) {
        Fatal("Could not open %s file", info.extension);
        return -1;
    }
    if (data.size() < 8) {
        Fatal("%s file is too short", info.extension);
        return -1;
    }
    if (std::memcmp(data.data(), info.magic, 6) != 0) {
        Fatal("%s file of unknown format", info.extension);
        return -1;
    }

    // The data folder is beside the program. A copy started from elsewhere (a file manager
    // opening the file) changes to the program's folder when the current one has no data
    // folder; the file itself was read above, so a relative path has done its work.
    if (!IsFolder("data")) {
        const std::string& folder = ProgramFolder();
        if (folder.empty()) {
            FatalMessage("ZYN folder error");
            return -1;
        }
        if (!ChangeFolder(folder.c_str())) {
            FatalMessage("Could not change to ZYN folder");
            return -1;
        }
    }

    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() >= 68) {
        Fatal("%s file name is too long", info.extension);
        return -1;
    }
    std::string target = std::string("data/") + info.folder + "/" + name;

    bool copy = true;
    std::vector<unsigned char> existing;
    if (PathExists(target.c_str())) {
        if (!ReadWholeFile(target, &existing)) {
            ShowMessageBox("Error checking files", "", MB_ICON_ERROR, MB_BUTTONS_OK);
            return -1;
        }
        if (existing == data) {
            if (kind == HANDOVER_SET || kind == HANDOVER_LYT) {
                ShowMessageBox("The same file already exists", "No need to save", MB_ICON_INFO,
                               MB_BUTTONS_OK);
                return 0;
            }
            copy = false;  // a replay goes on without copying
        } else if (ShowMessageBox("Overwrite the existing file?",
                                  "A different file with the same name already exists",
                                  MB_ICON_QUESTION, MB_BUTTONS_YES_NO) != MB_RESULT_YES) {
            return 0;
        }
    }
    // Through a temporary file: a failed copy never leaves half a file over the old one.
    if (copy && !WriteFileAtomic(target.c_str(), data.data(), data.size())) {
        FatalMessage("Error copying file");
        return -1;
    }

    if (kind == HANDOVER_SET || kind == HANDOVER_LYT) {
        if (runningCopy) {
            const uint8_t refresh[5] = {kRefreshTag[0], kRefreshTag[1], kRefreshTag[2],
                                        kRefreshTag[3], uint8_t(kind)};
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
    if (length == 0) {
        FatalMessage("Could not create atom");
        return -1;
    }
    int reply = InstanceSend(bytes, length, kReplyWaitMs);
    if (reply == HANDOVER_REPLY_OK)
        return 0;  // the running copy brings its window to the front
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
    for (int served = 0; served < kRequestsPerFrame && !QuitRequested && InstanceAccept(&request);
         served++) {
        HandOverMessage message{};
        int reply = HANDOVER_REPLY_BAD_MESSAGE;
        if (request.length == sizeof kCloseMessage &&
            std::memcmp(request.data, kCloseMessage, sizeof kCloseMessage) == 0) {
            RequestQuit(0);
            reply = 1;
        } else if (request.length == sizeof kRefreshTag + 1 &&
                   std::memcmp(request.data, kRefreshTag, sizeof kRefreshTag) == 0 &&
                   (request.data[4] == HANDOVER_SET || request.data[4] == HANDOVER_LYT)) {
            reply = OnAppMessage(request.data[4], nullptr);
        } else if (DecodeHandOver(request.data, request.length, &message)) {
            reply = OnAppMessage(message.kind, message.name);
        }
        InstanceReply(&request, uint8_t(reply));
        if (reply == HANDOVER_REPLY_OK)
            RaiseWindow();
    }
}
