// Feeds arbitrary bytes to the data-file reader as a memory image and as a cipher stream and
// reads them in every width, as format readers do.
#include <cstddef>
#include <cstdint>

#include "core/datafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DataFile f;
    int version = 0;
    SetMemoryImage(f, data, size, &version);
    uint8_t block[64];
    PairList list;
    for (int i = 0; i < 64 && DataFileOk(f); i++) {
        int op = ReadByte(f);
        switch (op & 7) {
        case 0: ReadWord(f); break;
        case 1: ReadInt(f); break;
        case 2: ReadFloatClamped(f, -1.0f, 1.0f); break;
        case 3: ReadBlock(f, block, (op >> 3) & 63); break;
        case 4: ReadBytes(f, block, (op >> 3) & 63); break;
        case 5: PairListRead(list, f); break;
        default: ReadByte(f); break;
        }
    }
    PairListFree(list);

    static const uint32_t key[4] = {1, 2, 3, 4};
    OpenCipherStream(f, data, size, key);
    while (DataFileOk(f))
        ReadBlock(f, block, 12);
    return 0;
}
