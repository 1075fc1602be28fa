// Writers of AI-name and function-key message files ("KDAINM") in the older versions the
// program still reads, for test fixtures.
#pragma once

#include <string>
#include <vector>

struct AiNameFixture {
    std::string name;   // up to 24 bytes are written, with no terminator when 24 long
    std::string plate;  // up to 8 bytes
    int woman = 0;
};

// A names file of version with count in its count byte and the given records (which may be
// fewer than count, to make a short file).
bool WriteAiNamesFile(const char* path, int version, int count,
                      const std::vector<AiNameFixture>& records);
// A message file of version holding the given texts as 64-byte fields (up to 63 characters).
bool WriteFkeysFile(const char* path, int version, const std::vector<std::string>& slots);
