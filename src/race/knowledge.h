// Path knowledge: the rubbered line the cars lay on a closed timing ring (the Offset and
// Level of the three lane samples of every node), kept per track, configuration and
// direction in data/knw/<venue><config>[R].trs (magic KDTRST, version 246).
#pragma once

#include <string>

struct DataFile;
struct Path;

inline constexpr int KNOWLEDGE_VERSION = 246;

// "data/knw/" + venue code + configuration + "R" when reversed + ".trs"; false (no path)
// for a venue code that is not two or three letters or digits.
bool PathKnowledgeName(const char* venueCode, int config, int reversed, std::string& path);

// Offsets -1, 0 and 1 m and levels 0 on every node.
void SetDefaultKnowledge(Path& path);

enum KnowledgeRead {
    KNOWLEDGE_LOADED = 0,
    KNOWLEDGE_NO_FILE = 1,  // missing, foreign or newer: defaults, silently
    KNOWLEDGE_CHANGED = 2,  // another node count or a short file: "Path info changed", defaults
};
// Reads the body of an opened file into the path's nodes; defaults unless it was loaded.
KnowledgeRead ReadKnowledgeBody(Path& path, DataFile& file);
// Loads the file into the path, or the defaults; "Path info changed" goes to the message
// list for a file of another node count.
KnowledgeRead ReadPathKnowledge(Path& path, const char* file);
// Writes the path's knowledge; false (and the path as an error line) when it cannot.
bool WritePathKnowledge(const Path& path, const char* file);

// The knowledge of the loaded world's venue, configuration and direction into the path, or
// the defaults without a world or with a venue code that names no file.
void ReadWorldPathKnowledge(Path& path);
// Fills the knowledge entry of the track world's race table; once at start-up.
void RaceInstallTrackHooks();
