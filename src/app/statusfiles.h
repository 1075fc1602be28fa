// Status files: small text files in the program folder that tell outside programs what a
// running copy does in multiplayer. A guest writes "guest.txt", a host "host<port>.txt".
// Each starts with "zyn=" and the version text; the host's file never holds a password.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a status file describes.
struct StatusInfo {
    bool hosting = false;
    bool multiplayerOn = false;
    bool sessionLive = false;  // a race or qualifying session runs
    std::string joinedHost;    // guest: the host joined
    std::string port;          // host: the "Game Port " text
    int connections = 0;       // host: connections, the local one included
    int maxConns = 0;          // "Max Conns "
    std::string hostName;      // "Game Name "
    int useMaster = 0;         // 0 no, 1 yes, 2 hidden
    std::string trackCode;     // e.g. "TA2R"
    uint32_t carsAllowed = 0;  // bit = car-table index
    int qualMinutes = 0;
    int lapsCode = 0;                    // race-length code
    std::vector<std::string> nicknames;  // local first
};

// The state of this copy as a status file describes it.
StatusInfo CurrentStatusInfo();

// The file name ("guest.txt" or "host<port>.txt"); false when the port is not 1 to 5 digits
// (the name would not be a plain file name).
bool StatusFileName(const StatusInfo& info, std::string* name);
// The file's text. Characters below 32 in names are left out, so a name cannot add lines.
std::string StatusFileText(const StatusInfo& info);

// Writes the file of this copy (through a temporary file); nothing while a multiplayer replay
// plays. False when it could not be written.
bool WriteStatusFile();
// Deletes the file this copy would write; nothing while a multiplayer replay plays.
void DeleteStatusFile();
