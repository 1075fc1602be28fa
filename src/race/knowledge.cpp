/*
 * Loads and saves the lane samples of a path's nodes, one file for each track layout and
 * direction. A file body is the node count followed by an offset and a level for each of three
 * lanes, node by node, and the reader and writer must keep that same order. Whenever loading
 * fails, the path is given default values, so its lanes are set either way. The track world
 * reaches this code through the hook installed at the end.
 */
#include "race/knowledge.h"

#include <cctype>
#include <cstring>

#include "core/datafile.h"
#include "core/messages.h"
#include "track/path.h"
#include "track/world.h"
#include "track/worldload.h"

bool PathKnowledgeName(const char* venueCode, int config, int reversed, std::string& path)
{
    path.clear();
    const size_t n = venueCode ? std::strlen(venueCode) : 0;
    if (n < 2 || n > 3 || config < 0 || config > 99)
        return false;
    // Only letters and digits pass, so a code cannot bring a dot or path separator into the file
    // name. The cast is needed because isalnum is undefined for negative char values.
    for (size_t i = 0; i < n; ++i)
        if (!std::isalnum(static_cast<unsigned char>(venueCode[i])))
            return false;
    // Venue AB with configuration 3 gives data/knw/AB3.trs, or data/knw/AB3R.trs when reversed.
    path = std::string("data/knw/") + venueCode + std::to_string(config) + (reversed ? "R" : "") +
           ".trs";
    return true;
}

void SetDefaultKnowledge(Path& path)
{
    for (int i = 0; i < path.NodeCount; ++i)
        for (int s = 0; s < 3; ++s) {
            path.Nodes[i].Lanes[s].Offset = float(s - 1);
            path.Nodes[i].Lanes[s].Level = 0.0f;
        }
}

KnowledgeRead ReadKnowledgeBody(Path& path, DataFile& f)
{
    // A node takes 3 lanes of 2 four-byte floats, or 24 bytes, so 100 nodes need 2400 bytes after
    // this count.
    const int32_t count = ReadInt(f);
    // Every value is checked to be there before any node changes, so a short file leaves
    // nothing half-read.
    if (!DataFileOk(f) || count != path.NodeCount || DataFileRemaining(f) < size_t(count) * 24u) {
        SetDefaultKnowledge(path);
        return KNOWLEDGE_CHANGED;
    }
    for (int i = 0; i < path.NodeCount; ++i)
        for (int s = 0; s < 3; ++s) {
            path.Nodes[i].Lanes[s].Offset = ReadFloat(f);
            path.Nodes[i].Lanes[s].Level = ReadFloat(f);
        }
    return KNOWLEDGE_LOADED;
}

KnowledgeRead ReadPathKnowledge(Path& path, const char* file)
{
    DataFile f;
    int version = 0;
    if (!OpenDataFile(f, nullptr, file, "KDTRST", &version, KNOWLEDGE_VERSION, false)) {
        SetDefaultKnowledge(path);
        return KNOWLEDGE_NO_FILE;
    }
    const KnowledgeRead result = ReadKnowledgeBody(path, f);
    CloseDataFile(f);
    // A missing file stays silent; only one that opened but did not fit the path is reported.
    if (result == KNOWLEDGE_CHANGED)
        AddMessage("Path info changed", MSG_COLOUR_NORMAL);
    return result;
}

bool WritePathKnowledge(const Path& path, const char* file)
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, file, "KDTRST", KNOWLEDGE_VERSION)) {
        ErrorMessage(file);
        return false;
    }
    WriteInt(f, path.NodeCount);
    for (int i = 0; i < path.NodeCount; ++i)
        for (int s = 0; s < 3; ++s) {
            WriteFloat(f, path.Nodes[i].Lanes[s].Offset);
            WriteFloat(f, path.Nodes[i].Lanes[s].Level);
        }
    // The single writes are not checked one by one; the result of closing decides whether the save
    // succeeded.
    if (!CloseDataFile(f)) {
        ErrorMessage(file);
        return false;
    }
    return true;
}

// The read result is dropped, since the path holds either loaded values or defaults by then.
void ReadWorldPathKnowledge(Path& path)
{
    std::string file;
    if (!TrackWorld ||
        !PathKnowledgeName(TrackWorld->VenueCode, TrackWorld->Config, TrackWorld->Reversed, file)) {
        SetDefaultKnowledge(path);
        return;
    }
    ReadPathKnowledge(path, file.c_str());
}

void RaceInstallTrackHooks()
{
    WorldRaceHooks.ReadPathKnowledge = ReadWorldPathKnowledge;
}
