// Feeds arbitrary bytes to the path-knowledge reader as a whole file image, for a path whose
// node count comes from the first byte.
#include <cstddef>
#include <cstdint>

#include "core/datafile.h"
#include "race/knowledge.h"
#include "track/path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Path path;
    const int n = size > 8 ? data[8] : 0;
    path.Nodes = n ? new PathNode[size_t(n)] : nullptr;
    path.NodeCount = n;
    DataFile f;
    int version = 0;
    SetMemoryImage(f, data, size, &version);
    ReadKnowledgeBody(path, f);
    return 0;
}
