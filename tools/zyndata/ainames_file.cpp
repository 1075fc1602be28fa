/*
 * Writes small KDAINM fixtures in two layouts: a four-byte count header followed by 36-byte
 * records, or a bare run of 64-byte strings with no count. The caller's version goes into the
 * header unchecked, and each writer returns false when creating or closing the file fails.
 */
#include "zyndata/ainames_file.h"

#include <cstring>

#include "core/datafile.h"

bool WriteAiNamesFile(const char* path, int version, int count,
                      const std::vector<AiNameFixture>& records)
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, "KDAINM", version))
        return false;
    WriteByte(f, count);
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteByte(f, 0);
    for (const AiNameFixture& r : records) {
        // Zeroed first, so a short name is padded: "Bob" gives three letters and 21 zero bytes.
        char name[24] = {};
        char plate[8] = {};
        std::memcpy(name, r.name.data(), r.name.size() < 24 ? r.name.size() : 24);
        std::memcpy(plate, r.plate.data(), r.plate.size() < 8 ? r.plate.size() : 8);
        WriteBlock(f, name, 24);
        WriteBlock(f, plate, 8);
        WriteByte(f, r.woman);
        WriteByte(f, 0);
        WriteByte(f, 0);
        WriteByte(f, 0);
    }
    return CloseDataFile(f);
}

bool WriteFkeysFile(const char* path, int version, const std::vector<std::string>& slots)
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, "KDAINM", version))
        return false;
    for (const std::string& text : slots)
        WriteString(f, text.c_str(), 64);
    return CloseDataFile(f);
}
