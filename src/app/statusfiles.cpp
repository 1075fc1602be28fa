/*
 * Publishes the program's network state as a small text file of key=value lines. CurrentStatusInfo
 * copies the globals into a StatusInfo, and StatusFileName and StatusFileText work from that copy
 * alone. WriteStatusFile and DeleteStatusFile both derive the name from the current state, so a
 * delete finds the written file only while the hosting flag and port are unchanged. During replay
 * playback neither touches the disk.
 */
#include "app/statusfiles.h"

#include <cstdio>

#include "app/config.h"
#include "core/log.h"
#include "net/hostsetup.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "race/session.h"
#include "replay/replaystate.h"

namespace {

const char* const UseMasterWords[] = {"no", "yes", "hidden"};

// Drops control bytes, so a line break inside a name cannot start a new key=value line. The
// unsigned cast keeps bytes from 128 up, which would be negative where char is signed.
std::string Printable(const std::string& s)
{
    std::string out;
    for (char c : s)
        if ((unsigned char)c >= 32 && c != 127)
            out += c;
    return out;
}

void AddLine(std::string& text, const char* key, const std::string& value)
{
    text += key;
    text += '=';
    text += Printable(value);
    text += '\n';
}

}  // namespace

StatusInfo CurrentStatusInfo()
{
    StatusInfo info;
    info.hosting = IsHost != 0;
    info.multiplayerOn = MpModeOn != 0;
    info.sessionLive = GameMode == GAME_MODE_LIVE;
    info.joinedHost = Cfg.serverName;
    info.port = Cfg.gamePort;
    info.connections = ConnCount();
    info.maxConns = Cfg.maxConns;
    info.hostName = Cfg.gameName;
    info.useMaster = Cfg.connToMaster;
    char code[8] = {};
    TrackCodeText(code);
    info.trackCode = code;
    info.carsAllowed = HostCarsAllowed;
    info.qualMinutes = HostQualMinutes;
    info.lapsCode = HostLapsCode;
    for (int i = 0; i < info.connections; i++)
        info.nicknames.push_back(ConnNickname(i));
    return info;
}

// Leaves the name unset on failure. Digits alone are accepted, so the port cannot bring a path
// separator into the file name; "1234" gives host1234.txt.
bool StatusFileName(const StatusInfo& info, std::string* name)
{
    if (!info.hosting) {
        *name = "guest.txt";
        return true;
    }
    if (info.port.empty() || info.port.size() > 5)
        return false;
    for (char c : info.port)
        if (c < '0' || c > '9')
            return false;
    *name = "host" + info.port + ".txt";
    return true;
}

std::string StatusFileText(const StatusInfo& info)
{
    std::string text;
    AddLine(text, "zyn", VersionText);
    const char* status = info.sessionLive ? "ingame" : "online";
    if (!info.hosting) {
        AddLine(text, "status", status);
        AddLine(text, "joined", info.joinedHost);
        return text;
    }
    if (!info.multiplayerOn) {
        AddLine(text, "status", "offline");
        return text;
    }
    AddLine(text, "status", status);
    // One connection is left out of both counts, yet the conn lines list every one: 3 connections
    // give guests=2 and three conn lines.
    AddLine(text, "guests", std::to_string(info.connections - 1));
    AddLine(text, "maxguests", std::to_string(info.maxConns - 1));
    AddLine(text, "host", info.hostName);
    // A value outside the word table falls back to "no" instead of indexing past its end.
    int master = info.useMaster >= 0 && info.useMaster <= 2 ? info.useMaster : 0;
    AddLine(text, "usemaster", UseMasterWords[master]);
    AddLine(text, "trackcfg", info.trackCode);
    std::string cars;
    // Lowest bit first: a mask of 5 gives "101" followed by 17 zeros.
    for (int i = 0; i < 20; i++)
        cars += (info.carsAllowed >> i) & 1 ? '1' : '0';
    AddLine(text, "cars", cars);
    AddLine(text, "qual", std::to_string(info.qualMinutes));
    // Race length: laps up to 100, tens of laps up to code 190, hours above.
    int code = info.lapsCode;
    if (code > 190) {
        AddLine(text, "hours", std::to_string(code - 190));
    } else {
        // Code 101 gives 110 laps and 190 gives 1000; above that, 191 means 1 hour.
        int laps = code <= 100 ? code : code * 10 - 900;
        AddLine(text, "laps", std::to_string(laps));
    }
    for (const std::string& nick : info.nicknames)
        AddLine(text, "conn", nick);
    return text;
}

bool WriteStatusFile()
{
    if (MprPlaybackOn)
        return true;
    StatusInfo info = CurrentStatusInfo();
    std::string name;
    if (!StatusFileName(info, &name)) {
        LogPrintf("Status file not written : port \"%s\" is not a number", Cfg.gamePort);
        return false;
    }
    std::string text = StatusFileText(info);
    std::string error;
    if (!WriteFileAtomic(name.c_str(), text.data(), text.size(), &error)) {
        LogPrintf("%s", error.c_str());
        return false;
    }
    return true;
}

void DeleteStatusFile()
{
    if (MprPlaybackOn)
        return;
    std::string name;
    if (StatusFileName(CurrentStatusInfo(), &name))
        std::remove(ResolvePath(name.c_str()).c_str());
}
