// Feeds arbitrary bytes to the racing line reader as a whole file image, then builds what it
// accepted over a ring path of the file's own node count (3..200, else 40 nodes), so the
// curves' node indexes and floats reach the builder as the reader let them through.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/datafile.h"
#include "race/racingline.h"
#include "track/path.h"

namespace {

void LayRing(Path& path, int count)
{
    path.Flags = PATH_CLOSED;
    path.NodeCount = count;
    path.Nodes = new PathNode[size_t(count)];
    for (int i = 0; i < count; ++i) {
        PathNode& n = path.Nodes[i];
        const double a = 6.283185307179586 * i / count;
        n.Pos = {FxFromFloat(float(200.0 * std::cos(a))), FxFromFloat(float(200.0 * std::sin(a))),
                 0};
        n.DirX = float(-std::sin(a));
        n.DirY = float(std::cos(a));
        n.Left = n.SmoothLeft = -6.0f;
        n.Right = n.SmoothRight = 6.0f;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int n = size > 33 ? int(int16_t(data[32] | (data[33] << 8))) : 40;
    if (n < 3 || n > 200)
        n = 40;
    Path path;
    LayRing(path, n);
    DataFile f;
    int version = 0;
    SetMemoryImage(f, data, size, &version);
    AiPath line;
    const char* why = nullptr;
    if (AiPathReadBody(line, f, n, &why) == AI_LINE_LOADED)
        AiPathBuild(line, path, 0.9f);
    return 0;
}
