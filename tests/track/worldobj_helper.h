// Round trips through a world file on disk: the test writes records with the zyndata
// writers and reads them back with the readers under test.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/datafile.h"
#include "zyndata/worldobj_file.h"

// Writes a world file whose body is what write puts in it, then returns its bytes.
inline std::vector<uint8_t> WorldBytes(const std::function<void(DataFile&)>& write)
{
    TempDir dir("zynworld");
    const std::string path = dir / "test.wld";
    DataFile f;
    if (!CreateDataFile(f, nullptr, path.c_str(), WORLD_MAGIC, WORLD_VERSION))
        return {};
    write(f);
    if (!CloseDataFile(f))
        return {};
    return ReadFileBytes(path);
}

// Opens the bytes as a memory image positioned after the header.
inline int OpenWorldBytes(DataFile& f, const std::vector<uint8_t>& bytes, size_t length)
{
    int version = 0;
    SetMemoryImage(f, bytes.data(), length, &version);
    return version;
}
