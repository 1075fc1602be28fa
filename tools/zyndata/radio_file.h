// The jukebox's default lists (data/ogg/radio.rad): the setup channel and three racing
// channels over the generated songs. Field map: RADIO.md.
#pragma once

#include <string>

struct JukeboxTableSet;

// The lists a new user gets: channel 0 "Setup" for the menus, then "Calm", "Fast" and "All"
// (channel 3, the "Music Channel " a new configuration starts with), with every generated song
// weighted in at least the setup channel and "All".
void DefaultRadioTables(JukeboxTableSet* tables);

// Writes the default lists into <folder>/ogg/radio.rad with the program's own writer.
bool WriteDefaultRadioFile(const char* folder, std::string* error);

// Writes the lists as a file of an older version (before 232 the song names are 24-byte
// fields), as files of earlier releases hold them; the program itself writes only the newest.
bool WriteRadioFileVersion(const char* path, const JukeboxTableSet& tables, int version,
                           std::string* error);
