/*
 * Reads, writes and edits the nodes that make up a path. PathRead empties the path, fills it
 * section by section in file order and smooths the main nodes' limits on the way; a failure in any
 * section ends in PathInit, which releases what was already built. PathWrite emits the same
 * sections in the same order, so a change to one layout needs the matching change in the other.
 * The remaining functions work on bare nodes: reversing, smoothing, blending, offsetting and
 * copying them. Nodes own their toggle lists and cannot be copied by assignment, hence the
 * field-by-field swap and copy.
 */
#include "track/path.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/datafile.h"

// The smallest node record in the file: kind, 3 spare bytes, position, seven floats, spare
// word and three empty toggle lists.
static constexpr size_t kMinNodeBytes = 4 + 12 + 28 + 4 + 12;

Path::~Path()
{
    PathFree(*this);
}

void PathNodeInit(PathNode& node)
{
    // The old toggle lists are released here, so the node must be a constructed one, not raw
    // memory.
    PathNodeFree(node);
    node.Kind = 0;
    node.Pos = {0, 0, 0};
    node.DirX = node.DirY = node.DirZ = 0;
    node.Left = node.Right = node.SmoothLeft = node.SmoothRight = 0;
    node.Distance = 0;
    for (LaneSample& lane : node.Lanes)
        lane = LaneSample();
    std::memset(node.Light, 0, sizeof node.Light);
    node.Spare = 0;
}

void PathNodeFree(PathNode& node)
{
    for (IdList& list : node.Toggles)
        IdListFree(list);
}

static void FreeLightMaps(Path& path)
{
    // PathLightMap has no destructor, unlike PathNode, so the two arrays of each map must go
    // before the array that holds their pointers.
    for (int i = 0; i < path.LightMapCount; ++i) {
        delete[] path.LightMaps[i].Colours;
        delete[] path.LightMaps[i].Cells;
    }
    delete[] path.LightMaps;
    path.LightMaps = nullptr;
    path.LightMapCount = 0;
}

// Releases the owned arrays and lists and nulls the array pointers and counts, so a second call,
// such as the destructor's after an explicit free, finds nothing to delete. Flags, centre, finish
// node and checkpoints keep their values; PathInit resets those as well.
void PathFree(Path& path)
{
    delete[] path.Nodes;  // each node's destructor frees its toggle lists
    path.Nodes = nullptr;
    path.NodeCount = 0;
    delete[] path.SecondNodes;
    path.SecondNodes = nullptr;
    path.SecondNodeCount = 0;
    for (IdList& list : path.VisLists)
        IdListFree(list);
    FreeLightMaps(path);
}

void PathInit(Path& path)
{
    PathFree(path);
    path.Flags = 0;
    path.Centre = {0, 0, 0};
    path.Radius = 0;
    path.OnRoadFraction = 0.0f;
    path.FinishNode = -1;
    for (int32_t& n : path.CheckpointNode)
        n = -1;
}

// The fields are read without a check each; a file that ran out is caught by the closing
// DataFileOk. The version argument is not used.
bool PathNodeRead(PathNode& node, DataFile& file, int, bool withLight)
{
    node.Kind = static_cast<uint8_t>(ReadByte(file));
    ReadByte(file);
    ReadByte(file);
    ReadByte(file);
    node.Pos.x = ReadInt(file);
    node.Pos.y = ReadInt(file);
    node.Pos.z = ReadInt(file);
    node.DirX = ReadFloat(file);
    node.DirY = ReadFloat(file);
    node.DirZ = ReadFloat(file);
    node.Left = ReadFloat(file);
    node.Right = ReadFloat(file);
    node.SmoothLeft = ReadFloat(file);
    node.SmoothRight = ReadFloat(file);
    // The lane offsets are not in the record, so they are set here; Distance is not stored either
    // and is left as it was.
    node.Lanes[0].Offset = -1.0f;
    node.Lanes[1].Offset = 0.0f;
    node.Lanes[2].Offset = 1.0f;
    if (withLight)
        ReadBytes(file, node.Light, PATH_LIGHT_BYTES);
    node.Spare = ReadInt(file);
    for (IdList& list : node.Toggles)
        if (!ReadIntArray(list, file))
            return false;
    return DataFileOk(file);
}

// The array is stored through the reference before its nodes are read, so after a failure halfway
// the path already owns it and PathInit can free it.
static bool ReadNodes(PathNode*& nodes, int count, DataFile& file, int version, bool withLight)
{
    // A node takes at least 60 bytes, or 188 with light. Dividing the remaining bytes by that
    // rejects an impossible count before anything is allocated: 1000 bytes left allow 16 plain
    // nodes but only 5 lit ones.
    size_t least = kMinNodeBytes + (withLight ? PATH_LIGHT_BYTES : 0);
    if (static_cast<size_t>(count) > DataFileRemaining(file) / least)
        return false;
    if (count == 0)
        return true;
    nodes = new PathNode[count];
    for (int i = 0; i < count; ++i)
        if (!PathNodeRead(nodes[i], file, version, withLight))
            return false;
    return true;
}

bool PathRead(Path& path, DataFile& file, int version, const char** error)
{
    const char* dummy = nullptr;
    // Bound to the caller's pointer or to a dummy, so the failure branches can assign a reason
    // without testing error each time.
    const char*& why = error ? *error : dummy;
    why = nullptr;
    PathInit(path);
    path.Flags = ReadInt(file);
    ReadInt(file);
    // The mask keeps a count above 32767 positive should the word come back sign-extended; counts
    // run from 0 to 65535.
    int nodeCount = ReadWord(file) & 0xFFFF;
    int secondCount = ReadWord(file) & 0xFFFF;
    bool ok = DataFileOk(file);
    if (ok) {
        path.NodeCount = nodeCount;
        ok = ReadNodes(path.Nodes, nodeCount, file, version, (path.Flags & PATH_LIGHT) != 0);
        if (!ok)
            why = "Path nodes are damaged or cut short";
    }
    if (ok) {
        // Only the main nodes are smoothed; the second nodes keep their limits as read. The
        // smoothed values replace the file's, so a later PathWrite stores them.
        PathSmoothLimits(path.Nodes, path.NodeCount, 1.0f);
        path.SecondNodeCount = secondCount;
        ok = ReadNodes(path.SecondNodes, secondCount, file, version, false);
        if (!ok)
            why = "Second path nodes are damaged or cut short";
    }
    for (int i = 0; ok && i < 3; ++i)
        if (!ReadIntArray(path.VisLists[i], file)) {
            ok = false;
            why = "Path visibility list is damaged or cut short";
        }
    if (ok) {
        int32_t maps = ReadInt(file);
        // Each map needs at least its two size words, 8 bytes, which bounds the array allocated
        // below.
        if (!DataFileOk(file) || maps < 0 ||
            static_cast<size_t>(maps) > DataFileRemaining(file) / 8) {
            ok = false;
            why = "Path light map count is out of range";
        } else if (maps > 0) {
            path.LightMaps = new PathLightMap[maps];
            // Set before the maps are filled: their pointers start null, so cleanup after a
            // failure partway can walk all of them.
            path.LightMapCount = maps;
            for (int i = 0; ok && i < maps; ++i) {
                PathLightMap& map = path.LightMaps[i];
                int32_t w = ReadInt(file);
                int32_t h = ReadInt(file);
                // The product is taken in 64 bits so that two large sizes cannot overflow before
                // the check. A cell costs 12 bytes, 4 of colour and 8 of cell data, so a 2 x 3 map
                // needs 72.
                int64_t cells = static_cast<int64_t>(w) * h;
                if (!DataFileOk(file) || w < 0 || h < 0 ||
                    cells > static_cast<int64_t>(DataFileRemaining(file) / 12)) {
                    ok = false;
                    why = "Path light map size is out of range";
                    break;
                }
                // An empty map keeps W and H at 0 even if one of them was not; a 0 x 5 map is
                // written back as 0 x 0.
                if (cells == 0)
                    continue;
                map.W = w;
                map.H = h;
                map.Colours = new uint32_t[cells];
                map.Cells = new uint8_t[cells * 8];
                for (int64_t c = 0; c < cells; ++c)
                    map.Colours[c] = static_cast<uint32_t>(ReadInt(file));
                ReadBytes(file, map.Cells, static_cast<int>(cells * 8));
            }
        }
    }
    if (ok && !DataFileOk(file)) {
        ok = false;
        why = "Path is cut short";
    }
    if (!ok) {
        // Reached without a reason when the flags or the counts themselves could not be read.
        if (!why)
            why = "Path is cut short";
        PathInit(path);
        return false;
    }
    return true;
}

void PathNodeWrite(const PathNode& node, DataFile& file, bool withLight)
{
    WriteByte(file, node.Kind);
    WriteByte(file, 0);
    WriteByte(file, 0);
    WriteByte(file, 0);
    WriteInt(file, node.Pos.x);
    WriteInt(file, node.Pos.y);
    WriteInt(file, node.Pos.z);
    WriteFloat(file, node.DirX);
    WriteFloat(file, node.DirY);
    WriteFloat(file, node.DirZ);
    WriteFloat(file, node.Left);
    WriteFloat(file, node.Right);
    WriteFloat(file, node.SmoothLeft);
    WriteFloat(file, node.SmoothRight);
    if (withLight)
        WriteBlock(file, node.Light, PATH_LIGHT_BYTES);
    WriteInt(file, node.Spare);
    for (const IdList& list : node.Toggles)
        WriteIntArray(list, file);
}

void PathWrite(const Path& path, DataFile& file)
{
    WriteInt(file, path.Flags);
    // Fills the word that PathRead skips after the flags.
    WriteInt(file, 0);
    WriteWord(file, path.NodeCount);
    WriteWord(file, path.SecondNodeCount);
    // Light goes out under the same flag that PathRead tests; it must agree with the flags written
    // above or the reader loses its place. Second nodes never carry light.
    for (int i = 0; i < path.NodeCount; ++i)
        PathNodeWrite(path.Nodes[i], file, (path.Flags & PATH_LIGHT) != 0);
    for (int i = 0; i < path.SecondNodeCount; ++i)
        PathNodeWrite(path.SecondNodes[i], file, false);
    for (const IdList& list : path.VisLists)
        WriteIntArray(list, file);
    WriteInt(file, path.LightMapCount);
    for (int i = 0; i < path.LightMapCount; ++i) {
        const PathLightMap& map = path.LightMaps[i];
        WriteInt(file, map.W);
        WriteInt(file, map.H);
        int64_t cells = static_cast<int64_t>(map.W) * map.H;
        for (int64_t c = 0; c < cells; ++c)
            WriteInt(file, static_cast<int32_t>(map.Colours[c]));
        if (cells)
            WriteBlock(file, map.Cells, static_cast<int>(cells * 8));
    }
}

static void SwapNodes(PathNode& a, PathNode& b)
{
    // Whole records, the toggle lists' arrays included.
    std::swap(a.Kind, b.Kind);
    std::swap(a.Pos, b.Pos);
    std::swap(a.DirX, b.DirX);
    std::swap(a.DirY, b.DirY);
    std::swap(a.DirZ, b.DirZ);
    std::swap(a.Left, b.Left);
    std::swap(a.Right, b.Right);
    std::swap(a.SmoothLeft, b.SmoothLeft);
    std::swap(a.SmoothRight, b.SmoothRight);
    std::swap(a.Distance, b.Distance);
    std::swap(a.Lanes, b.Lanes);
    std::swap(a.Light, b.Light);
    std::swap(a.Spare, b.Spare);
    // Swapping count and entries hands each array to the other node, so every array keeps exactly
    // one owner and nothing is allocated.
    for (int k = 0; k < 3; ++k) {
        std::swap(a.Toggles[k].Count, b.Toggles[k].Count);
        std::swap(a.Toggles[k].Entries, b.Toggles[k].Entries);
    }
}

// Works on the nodes alone: Distance and the lane samples travel with their node unchanged, and
// node indices kept in a Path, such as FinishNode, are not remapped.
void PathReverse(PathNode* nodes, int count)
{
    for (int i = 0; i < count / 2; ++i)
        SwapNodes(nodes[i], nodes[count - 1 - i]);
    // A separate pass over all nodes, because the middle node of an odd count is never swapped but
    // must still be turned.
    for (int i = 0; i < count; ++i) {
        PathNode& n = nodes[i];
        n.DirX = -n.DirX;
        n.DirY = -n.DirY;
        n.DirZ = -n.DirZ;
        // Seen the other way, the right edge becomes the left one with its sign flipped: limits -4
        // and 6 become -6 and 4.
        float left = n.Left;
        n.Left = -n.Right;
        n.Right = -left;
        float smoothLeft = n.SmoothLeft;
        n.SmoothLeft = -n.SmoothRight;
        n.SmoothRight = -smoothLeft;
        // Built in a scratch buffer since source and target rows overlap. Row 0 takes row 7 with
        // its halves exchanged, so new byte 0 is old byte 120.
        uint8_t rows[PATH_LIGHT_BYTES];
        for (int r = 0; r < 8; ++r) {
            const uint8_t* src = n.Light + (7 - r) * 16;
            std::memcpy(rows + r * 16, src + 8, 8);
            std::memcpy(rows + r * 16 + 8, src, 8);
        }
        std::memcpy(n.Light, rows, sizeof rows);
        for (IdList& list : n.Toggles)
            ReverseEntryBits(list);
    }
}

void PathSmoothLimits(PathNode* nodes, int count, float step)
{
    if (count <= 0)
        return;
    // Each change only raises a left limit or lowers a right one toward a bound, so the passes
    // end; a NaN compares false and changes nothing.
    bool changed = true;
    while (changed) {
        changed = false;
        // Node 0 comes last. A narrow limit spreads forward through many nodes in one pass but
        // backward by one node per pass, so passes repeat until one changes nothing.
        for (int k = 1; k <= count; ++k) {
            const PathNode& n = nodes[k % count];
            int neighbours[2] = {(k - 1) % count, (k + 1) % count};
            for (int j : neighbours) {
                PathNode& m = nodes[j];
                if (m.SmoothLeft < n.SmoothLeft - step) {
                    // With step 1, a left limit of -8 beside one of -3 becomes -3.999. The extra
                    // 0.001 lands just inside the bound, so rounding does not trigger the same
                    // change again.
                    m.SmoothLeft = n.SmoothLeft - step + 0.001f;
                    changed = true;
                }
                if (m.SmoothRight > n.SmoothRight + step) {
                    m.SmoothRight = n.SmoothRight + step - 0.001f;
                    changed = true;
                }
            }
        }
    }
}

float PathNodeInterpolate(PathNode& out, const PathNode& a, const PathNode& b, float t,
                          bool withLight)
{
    // Clears out before a and b are read, so out must be neither of them. Kind, Distance and the
    // toggle lists stay at their empty values.
    PathNodeInit(out);
    // The difference is taken in 64 bits to avoid overflow, then rounded to the nearest 16.16
    // unit.
    auto mixFx = [t](int32_t p, int32_t q) {
        return p + static_cast<int32_t>(
                       std::lround(static_cast<float>(static_cast<int64_t>(q) - p) * t));
    };
    auto mix = [t](float p, float q) { return p + (q - p) * t; };
    out.Pos.x = mixFx(a.Pos.x, b.Pos.x);
    out.Pos.y = mixFx(a.Pos.y, b.Pos.y);
    out.Pos.z = mixFx(a.Pos.z, b.Pos.z);
    // The blended direction is not brought back to unit length; between two nodes of a bend it
    // comes out shorter than 1.
    out.DirX = mix(a.DirX, b.DirX);
    out.DirY = mix(a.DirY, b.DirY);
    out.DirZ = mix(a.DirZ, b.DirZ);
    out.Left = mix(a.Left, b.Left);
    out.Right = mix(a.Right, b.Right);
    out.SmoothLeft = mix(a.SmoothLeft, b.SmoothLeft);
    out.SmoothRight = mix(a.SmoothRight, b.SmoothRight);
    if (withLight) {
        out.Lanes[0].Offset = -1.0f;
        out.Lanes[1].Offset = 0.0f;
        out.Lanes[2].Offset = 1.0f;
        out.Spare = -1;
        for (int i = 0; i < PATH_LIGHT_BYTES; ++i)
            out.Light[i] = static_cast<uint8_t>(
                std::lround(a.Light[i] + t * (static_cast<float>(b.Light[i]) - a.Light[i])));
    }
    // Height is left out of the projection. Two nodes 2 m apart on a level straight give 10.
    float dx = static_cast<float>(FxWrapSub(b.Pos.x, a.Pos.x)) / 65536.0f;
    float dy = static_cast<float>(FxWrapSub(b.Pos.y, a.Pos.y)) / 65536.0f;
    return 5.0f * (dy * out.DirY + dx * out.DirX);
}

FxVector PathNodeOffset(const PathNode& node, float margin, float lateral)
{
    // Limits -5 and 5 with margin 1 allow -3 to 3. On a road too narrow for the margins lo exceeds
    // hi: a lateral below lo becomes lo, any other becomes hi.
    float lo = node.SmoothLeft + margin + 1.0f;
    float hi = node.SmoothRight - margin - 1.0f;
    if (lateral < lo)
        lateral = lo;
    else if (lateral > hi)
        lateral = hi;
    FxVector p = node.Pos;
    // Right is (DirY, -DirX), so heading along +y a positive lateral moves the point toward +x.
    p.x = FxWrapAdd(p.x, FxFromFloat(lateral * node.DirY));
    p.y = FxWrapAdd(p.y, FxFromFloat(-lateral * node.DirX));
    return p;
}

void PathNodeCopy(PathNode& dst, const PathNode& src)
{
    // The target's lists are released first, so dst and src must be different nodes; otherwise the
    // source's toggles would be gone before the copy.
    PathNodeFree(dst);
    dst.Kind = src.Kind;
    dst.Pos = src.Pos;
    dst.DirX = src.DirX;
    dst.DirY = src.DirY;
    dst.DirZ = src.DirZ;
    dst.Left = src.Left;
    dst.Right = src.Right;
    dst.SmoothLeft = src.SmoothLeft;
    dst.SmoothRight = src.SmoothRight;
    dst.Distance = src.Distance;
    for (int i = 0; i < 3; ++i)
        dst.Lanes[i] = src.Lanes[i];
    std::memcpy(dst.Light, src.Light, sizeof dst.Light);
    dst.Spare = src.Spare;
    for (int i = 0; i < 3; ++i)
        IdListCopy(dst.Toggles[i], src.Toggles[i]);
}
