/*
 * Grows each tree from a seed as a binary tree of branches and draws it as flat ribbons with
 * crossed leaf cards. A branch stores only an index pair into SwaySphere, a direction table that
 * all trees share, so wind is simulated per table point and not per branch. BuildSwaySphere fills
 * the table, UpdateSwaySphere moves it, and PrepareSwaySphereView must turn it into view space
 * before a batch is built. Draw runs TreeBranching, TreePlaceNodes and the batch builders;
 * ComputeBounds runs the first two in world space. No shape is kept: the same fields rebuild the
 * same tree each time.
 */
#include "track/tree.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/datafile.h"
#include "core/detmath.h"
#include "core/random.h"
#include "track/meshentity.h"
#include "track/trees.h"
#include "track/world.h"

WindDrawFrame WindFrame;
SwayPoint SwaySphere[SWAY_RINGS][SWAY_POINTS];
// Zero means the view-space vectors of SwaySphere are out of date; Draw then has them rebuilt
// before it uses them.
int SwaySphereViewReady = 0;
TreeRenderTable TreeRender;

namespace {

// Must agree with the 10 ms divisor in SwaySphereSteps, or the sway runs faster or slower than
// game time.
constexpr float STEP = 0.01f;            // seconds
constexpr int32_t HALF_ROOT2 = 46341;    // 0.7071 in 16.16
constexpr float WIDTH_SHRINK = 0.7071f;  // branch half width per level
constexpr float LEAF_SHRINK = 0.7937f;   // leaf cards of the deeper tip level
// Draws of a second sibling's direction before the last one is taken even if it lies next to
// the first sibling's (with a spread of 0 every draw is the parent's direction).
constexpr int SIBLING_DRAWS = 64;

constexpr float MAX_LENGTH = 100.0f;
constexpr float MAX_RADIUS = 10.0f;
constexpr float MAX_FACTOR = 1.5f;
// A 16.16 value in 32 bits ends just below 32768 m, so this leaves some room for the tree above
// its base.
constexpr float MAX_HEIGHT = 32000.0f;
constexpr int32_t MAX_SPREAD = 16;  // keeps a drawn ring within -16..31, which one fold mends

// Shared by ComputeBounds and Draw, which each rebuild the nodes from scratch, so the two must not
// run at the same time.
TreeNode scratchNodes[TREE_MAX_NODES];
TreeBatch scratchBatch;

// Goes through unsigned arithmetic because signed overflow is undefined in C++; a sum past the
// range wraps instead.
int32_t WrapAdd(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

int32_t WrapSub(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}

// a x b >> 16 with the products exact in 64 bits.
int32_t FxMul(int32_t a, int32_t b)
{
    return int32_t((int64_t(a) * b) >> 16);
}

FxVector Scaled(int32_t s, const FxVector& v)
{
    return {FxMul(s, v.x), FxMul(s, v.y), FxMul(s, v.z)};
}

FxVector Add(const FxVector& a, const FxVector& b)
{
    return {WrapAdd(a.x, b.x), WrapAdd(a.y, b.y), WrapAdd(a.z, b.z)};
}

FxVector Sub(const FxVector& a, const FxVector& b)
{
    return {WrapSub(a.x, b.x), WrapSub(a.y, b.y), WrapSub(a.z, b.z)};
}

// Called on direction vectors of about unit length, far from INT32_MIN, whose negation would
// overflow.
FxVector Negated(const FxVector& v)
{
    return {-v.x, -v.y, -v.z};
}

// a x b in 16.16, each component's difference of products exact in 64 bits, then shifted.
FxVector Cross(const FxVector& a, const FxVector& b)
{
    return {int32_t((int64_t(a.y) * b.z - int64_t(a.z) * b.y) >> 16),
            int32_t((int64_t(a.z) * b.x - int64_t(a.x) * b.z) >> 16),
            int32_t((int64_t(a.x) * b.y - int64_t(a.y) * b.x) >> 16)};
}

// The offset length x direction, length in metres and the direction 16.16.
FxVector Along(float length, const FxVector& dir)
{
    return {RoundToInt(length * float(dir.x)), RoundToInt(length * float(dir.y)),
            RoundToInt(length * float(dir.z))};
}

// A full-period generator on 16 bits: it visits all 65536 states before repeating. It is separate
// from FrameRandom, so growing a tree does not disturb other random draws.
int NextG(int g)
{
    return (g * 5 + 1) & 0xFFFF;
}

// Takes the point on the ring first and the ring second, while the table is indexed ring first.
// The view form is valid only after PrepareSwaySphereView.
const FxVector& Direction(int a, int r, bool view)
{
    const SwayPoint& p = SwaySphere[r][a];
    return view ? p.D : p.UnitDir;
}

// Depth in the heap layout, where node j has children 2j + 1 and 2j + 2: node 0 is level 0, nodes
// 1 and 2 level 1, nodes 3 to 6 level 2.
int LevelOf(int node)
{
    int level = 0;
    while (((2 << level) - 1) <= node)
        ++level;
    return level;
}

}  // namespace

int NextFrameRandom()
{
    return NextRandom(&FrameRandom);
}

// --- The sway sphere ---

void BuildSwaySphere()
{
    // Rings run from straight up at r = 0 to straight down at r = 15, 12 degrees apart, with
    // points 15 degrees apart around each. All points of ring 0 are the same direction.
    const double pi = 3.14159265358979323846;
    for (int r = 0; r < SWAY_RINGS; ++r) {
        const double phi = r * pi / 15.0;
        for (int a = 0; a < SWAY_POINTS; ++a) {
            const double theta = a * 2.0 * pi / 24.0;
            SwayPoint& p = SwaySphere[r][a];
            // Clears the velocity too, so a rebuilt sphere starts at rest.
            p = SwayPoint();
            p.RestDir = {int32_t(std::lround(DetSinD(phi) * DetCosD(theta) * 65536.0)),
                         int32_t(std::lround(DetSinD(phi) * DetSinD(theta) * 65536.0)),
                         int32_t(std::lround(DetCosD(phi) * 65536.0))};
            p.CurDir = p.UnitDir = p.RestDir;
        }
    }
    SwaySphereViewReady = 0;
}

int SwaySphereSteps(int32_t frameGameMs)
{
    // Whole 10 ms steps, with the remainder dropped: 37 ms asks for 3 steps. A frame under 20 ms
    // still gets one step, and the cap keeps a long frame from costing ever more work.
    const int32_t n = frameGameMs / 10;
    return n < 1 ? 1 : n > WIND_CATCH_UP_STEPS ? WIND_CATCH_UP_STEPS : int(n);
}

// One step of a damped spring per table point: a pull of 2 per unit of offset back to RestDir, a
// drag of 0.5 per unit of velocity, and the wind push.
void SwaySphereStep(float windX, float windY)
{
    for (auto& ring : SwaySphere) {
        for (SwayPoint& p : ring) {
            const float ux = float(p.UnitDir.x) / 65536.0f;
            const float uy = float(p.UnitDir.y) / 65536.0f;
            float f[3] = {2.0f * float(WrapSub(p.RestDir.x, p.CurDir.x)) / 65536.0f,
                          2.0f * float(WrapSub(p.RestDir.y, p.CurDir.y)) / 65536.0f,
                          2.0f * float(WrapSub(p.RestDir.z, p.CurDir.z)) / 65536.0f};
            // This factor is linear in the wind and is multiplied by the wind again below, so the
            // push grows with the square of the wind speed. It is zero for a vertical direction,
            // which is why the trunk, on ring 0, stays upright.
            const float s = std::fabs(uy * windX + ux * windY) * 0.003f;
            f[0] += s * windX;
            f[1] += s * windY;
            for (int i = 0; i < 3; ++i) {
                f[i] -= 0.5f * p.Velocity[i];
                // The velocity is updated before the position that uses it, which keeps the spring
                // steadier than the reverse order would.
                p.Velocity[i] += STEP * f[i];
            }
            p.CurDir.x = WrapAdd(p.CurDir.x, RoundToInt(STEP * p.Velocity[0] * 65536.0f));
            p.CurDir.y = WrapAdd(p.CurDir.y, RoundToInt(STEP * p.Velocity[1] * 65536.0f));
            p.CurDir.z = WrapAdd(p.CurDir.z, RoundToInt(STEP * p.Velocity[2] * 65536.0f));
            // CurDir keeps whatever length the spring gives it; only the unit copy is used for
            // placing branches, so swaying does not stretch them.
            FxNormaliseTo(p.CurDir, p.UnitDir);
        }
    }
}

// Without a world the wind is zero and the points settle back to rest. SwaySphereViewReady is left
// alone, so view vectors already prepared keep the earlier sway until the flag is cleared.
void UpdateSwaySphere(int32_t frameGameMs)
{
    const float wx = TrackWorld ? TrackWorld->WindX : 0.0f;
    const float wy = TrackWorld ? TrackWorld->WindY : 0.0f;
    const int n = SwaySphereSteps(frameGameMs);
    for (int i = 0; i < n; ++i)
        SwaySphereStep(wx, wy);
}

void PrepareSwaySphereView(const FxMatrix& view)
{
    for (auto& ring : SwaySphere) {
        for (SwayPoint& p : ring) {
            const FxVector& u = p.UnitDir;
            FxMatrixApply(view, u, p.D);
            // At right angles to D in the screen plane and deliberately not normalised: its length
            // is that of D seen from the front, so a ribbon narrows as its branch turns towards
            // the viewer.
            p.S = {-p.D.y, p.D.x, 0};
            p.N = Cross(p.D, p.S);
            FxNormalise(p.N);
            // T starts as a horizontal vector of length 0.7071 at right angles to the direction. A
            // vertical direction has no such unique vector and would divide by zero, so it takes
            // the x axis.
            FxVector t = {HALF_ROOT2, 0, 0};
            const int64_t flat = IntLength2(u.x, u.y);
            if (flat != 0)
                t = {int32_t(-int64_t(u.y) * HALF_ROOT2 / flat),
                     int32_t(int64_t(u.x) * HALF_ROOT2 / flat), 0};
            FxVector T;
            FxMatrixApply(view, t, T);
            // A is at right angles to T and D and also 0.7071 long. The sum and difference of two
            // such vectors are at right angles to each other and have length 1 (0.5 + 0.5 under
            // the root), so A1 and A2 each span one leaf card and serve as the other card's
            // normal.
            const FxVector A = Cross(T, p.D);
            p.A1 = Add(T, A);
            p.A2 = Sub(A, T);
        }
    }
    SwaySphereViewReady = 1;
}

// --- Tree entities ---

TreeEntity* TreeEntityNew(int32_t x, int32_t y)
{
    TreeEntity* tree = NewEntityAt<TreeEntity>(x, y);
    // The low six bits, giving one of 64 seeds.
    tree->Seed = NextFrameRandom() & 63;
    return tree;
}

WorldEntity* NewTreeEntity(int32_t x, int32_t y, int32_t)
{
    return TreeEntityNew(x, y);
}

bool ReadTreeBody(TreeEntity& tree, DataFile& f, std::string* error)
{
    // Everything is read into a local tree and copied only after all checks pass, so a failed read
    // leaves the caller's tree unchanged.
    TreeEntity t;
    t.LeafTexture = ReadInt(f);
    t.ClusterRing = ReadInt(f);
    t.TrunkLength = ReadFloat(f);
    t.TrunkRadius = ReadFloat(f);
    t.LengthFactor = ReadFloat(f);
    t.Spread = ReadInt(f);
    t.Seed = ReadInt(f);
    t.TipCount = ReadInt(f);
    t.LeafWidth = ReadFloat(f);
    t.LeafHeight = ReadFloat(f);
    t.BaseHeight = ReadFloat(f);
    // Read and dropped, so that the fields after it are taken from the right place.
    ReadInt(f);
    t.TreeFlags = ReadInt(f);
    ReadBytes(f, t.TrunkColour, 4);
    ReadBytes(f, t.LeafColour, 4);
    auto fail = [&](const char* message) {
        if (error)
            *error = message;
        return false;
    };
    // Rejects NaN and infinity as well as large values. Negative values within the limit pass, so
    // the trunk radius gets its own sign test below.
    auto within = [](float v, float limit) { return std::isfinite(v) && std::fabs(v) <= limit; };
    // Tested before the ranges, so a short file is reported as such and not as a bad field.
    if (!DataFileOk(f))
        return fail("Tree past the end of the file");
    if (t.LeafTexture < 0 || t.LeafTexture >= TREE_LEAF_TEXTURES)
        return fail("Tree leaf texture out of range");
    // The ring indexes SwaySphere directly when leaves are built, so it has to be in range here.
    if (t.ClusterRing < 0 || t.ClusterRing >= SWAY_RINGS)
        return fail("Tree cluster ring out of range");
    if (t.Spread < 0 || t.Spread > MAX_SPREAD)
        return fail("Tree spread out of range");
    if (t.TipCount < 0 || t.TipCount > TREE_MAX_TIPS)
        return fail("Tree tip count out of range");
    if (!within(t.TrunkLength, MAX_LENGTH) || !within(t.LeafWidth, MAX_LENGTH) ||
        !within(t.LeafHeight, MAX_LENGTH) || !within(t.LengthFactor, MAX_FACTOR) ||
        !within(t.BaseHeight, MAX_HEIGHT) || !within(t.TrunkRadius, MAX_RADIUS) ||
        t.TrunkRadius < 0.0f)
        return fail("Tree size out of range");
    tree.LeafTexture = t.LeafTexture;
    tree.ClusterRing = t.ClusterRing;
    tree.TrunkLength = t.TrunkLength;
    tree.TrunkRadius = t.TrunkRadius;
    tree.LengthFactor = t.LengthFactor;
    tree.Spread = t.Spread;
    tree.Seed = t.Seed;
    tree.TipCount = t.TipCount;
    tree.LeafWidth = t.LeafWidth;
    tree.LeafHeight = t.LeafHeight;
    tree.BaseHeight = t.BaseHeight;
    tree.TreeFlags = t.TreeFlags;
    for (int i = 0; i < 4; ++i) {
        tree.TrunkColour[i] = t.TrunkColour[i];
        tree.LeafColour[i] = t.LeafColour[i];
    }
    return true;
}

void TreeEntity::Read(DataFile& file, int)
{
    // Static, so the text behind the pointer outlives this call; the next failure overwrites it.
    static std::string why;
    if (!ReadTreeBody(*this, file, &why))
        EntityReadFail(why.c_str());
}

void TreeEntity::GetPosition(FxVector& position, uint32_t& heading)
{
    position = {X, Y, 0};
    heading = 0;
}

// Moves only the foot; the box, Centre and Radius keep the old place until ComputeBounds runs
// again. Height and heading are ignored.
void TreeEntity::SetPosition(const FxVector& xy, uint32_t)
{
    X = xy.x;
    Y = xy.y;
}

// A binary tree in which every inner node has two children has 2 x tips - 1 nodes. Fewer than two
// tips means a bare trunk, a single node.
int TreeNodeCount(const TreeEntity& tree)
{
    if (tree.TipCount < 2)
        return 1;
    const int tips = tree.TipCount > TREE_MAX_TIPS ? TREE_MAX_TIPS : tree.TipCount;
    return 2 * tips - 1;
}

// Brings a ring that ran past a pole back into 0..15 and turns the point half way round, 12 of 24.
// For input -16..31: -3 becomes 3, 17 becomes 14, and -16 becomes 16 and then 15.
void TreeFoldDirection(int& a, int& r)
{
    if (r < 0) {
        r = -r;
        if (r > 15)
            r = 31 - r;
        a = (a + 12) % 24;
    } else if (r > 15) {
        r = 31 - r;
        a = (a + 12) % 24;
    }
}

// Gives each node its length, direction index and tip kind, without positions. The draws form one
// sequence, so adding, removing or reordering one changes every later branch of existing trees.
int TreeBranching(const TreeEntity& tree, TreeNode* nodes)
{
    const int count = TreeNodeCount(tree);
    const int tips = count > 1 ? (count + 1) / 2 : 0;
    // Tips are the last nodes of the heap and can lie on two levels. With 5 tips there are 9
    // nodes: tips 4 to 6 are on level 2 (kind 1), and tips 7 and 8 on level 3 (kind 2, smaller
    // leaves).
    const int firstTip = count - tips;
    const int firstTipLevel = LevelOf(firstTip);
    const int spread = tree.Spread < 0 ? 0 : tree.Spread > MAX_SPREAD ? MAX_SPREAD : tree.Spread;
    const int span = 2 * spread + 1;
    int g = tree.Seed & 0xFFFF;

    nodes[0] = TreeNode();
    nodes[0].Length = tree.TrunkLength;
    float b = tree.TrunkLength;
    int level = 0;
    for (int j = 1; j < count; ++j) {
        TreeNode& n = nodes[j];
        n = TreeNode();
        const TreeNode& p = nodes[(j - 1) / 2];
        if (LevelOf(j) != level) {
            level = LevelOf(j);
            // Scaled once per level and not from the parent's own length, so the random shortening
            // below does not add up along a branch.
            b *= tree.LengthFactor;
        }
        n.Level = uint8_t(level);
        n.Length = b;
        if (tree.TreeFlags & TREE_RANDOM_LENGTH) {
            g = NextG(g);
            // 7/14 to 14/14 of the level's length.
            n.Length = float((g & 7) + 7) * b * 0.071428575f;
        }
        // Even nodes are second siblings, and the first sibling is always the node just before.
        const bool second = (j & 1) == 0;
        int a = 0, r = 0;
        for (int draw = 0; draw < SIBLING_DRAWS; ++draw) {
            g = NextG(g);
            // An even choice of offsets from -spread to +spread around the parent. With the spread
            // at most 16 the result lies in -16..39, so one turn of 24 is enough to wrap it.
            a = g % span + p.A - spread;
            if (a < 0)
                a += 24;
            else if (a > 23)
                a -= 24;
            g = NextG(g);
            r = g % span + p.R - spread;
            TreeFoldDirection(a, r);
            if (!second)
                break;
            const TreeNode& first = nodes[j - 1];
            const int dr = std::abs(r - first.R), da = std::abs(a - first.A);
            // Too close means within one ring and one point of the first sibling; a difference of
            // 23 is points 0 and 23, which are neighbours across the wrap.
            if (!(dr < 2 && (da < 2 || da == 23)))
                break;
        }
        n.A = uint8_t(a);
        n.R = uint8_t(r);
        if (j >= firstTip)
            n.Tip = level == firstTipLevel ? 1 : 2;
    }
    return count;
}

// Parents come before their children in the heap, so one forward pass finds each parent's end
// already set. The foot must be in the same space, world or view, that the view flag selects.
void TreePlaceNodes(const TreeEntity& tree, TreeNode* nodes, int count, const FxVector& foot,
                    bool view)
{
    (void)tree;
    nodes[0].End = Add(foot, Along(nodes[0].Length, Direction(0, 0, view)));
    for (int j = 1; j < count; ++j)
        nodes[j].End = Add(nodes[(j - 1) / 2].End,
                           Along(nodes[j].Length, Direction(nodes[j].A, nodes[j].R, view)));
}

// The length runs along the leaf direction and the half span to each side of it. The factor 32768
// is half of 65536: a LeafHeight of 2 m gives 65536, a half span of 1 m.
void TreeLeafSize(const TreeEntity& tree, int tipKind, int32_t& length, int32_t& halfSpan)
{
    length = FxFromFloat(tree.LeafWidth);
    halfSpan = RoundToInt(tree.LeafHeight * 32768.0f);
    if (tipKind == 2) {
        length = RoundToInt(float(length) * LEAF_SHRINK);
        halfSpan = RoundToInt(float(halfSpan) * LEAF_SHRINK);
    }
}

// The box is just the foot point, while Centre and Radius enclose the leaves and serve the clip
// test in Draw. The sway directions of the moment are used.
void TreeEntity::ComputeBounds()
{
    MinX = MaxX = X;
    MinY = MaxY = Y;
    DepthLevels = 0;
    // Counts halvings, the rounded-down base 2 logarithm: 5 tips give 2 levels.
    for (int t = TipCount; t > 1; t /= 2)
        ++DepthLevels;
    // PostSize acts as a switch as well as a size: zero stays zero, and anything else is replaced
    // by the radius, so 0.25 m gives 25 and 2.55 m or more gives 255.
    if (PostSize != 0) {
        // The trunk is the round post the physics objects meet (0.01 m units in a byte).
        const int32_t size = RoundToInt(TrunkRadius * 100.0f);
        PostSize = uint8_t(size < 0 ? 0 : size > 255 ? 255 : size);
    }

    TreeNode* nodes = scratchNodes;
    const int count = TreeBranching(*this, nodes);
    const FxVector foot = {X, Y, FxFromFloat(BaseHeight)};
    TreePlaceNodes(*this, nodes, count, foot, false);

    // Each tip's leaves reach at most card length plus half span from its end.
    int64_t lo[3], hi[3];
    bool any = false;
    auto take = [&](const FxVector& p, int64_t reach) {
        const int64_t v[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) {
            if (!any || v[i] - reach < lo[i])
                lo[i] = v[i] - reach;
            if (!any || v[i] + reach > hi[i])
                hi[i] = v[i] + reach;
        }
        any = true;
    };
    auto reachOf = [&](const TreeNode& n) {
        int32_t l = 0, s = 0;
        TreeLeafSize(*this, n.Tip, l, s);
        // Leaf sizes may be negative, so their magnitudes are used.
        return int64_t(std::abs(int64_t(l))) + std::abs(int64_t(s));
    };
    for (int j = 0; j < count; ++j)
        if (nodes[j].Tip)
            take(nodes[j].End, reachOf(nodes[j]));
    if (!any) {
        // The trunk alone: its foot and top.
        take(foot, 0);
        take(nodes[0].End, 0);
    }
    // The middle of the box around all reaches; the second pass then measures the radius from it.
    // A branching tree is measured at its tips alone, a bare trunk at its foot and top.
    Centre = {int32_t((lo[0] + hi[0]) / 2), int32_t((lo[1] + hi[1]) / 2),
              int32_t((lo[2] + hi[2]) / 2)};
    int64_t radius = 0;
    for (int j = 0; j < count; ++j) {
        if (count > 1 && !nodes[j].Tip)
            continue;
        const FxVector d = Sub(nodes[j].End, Centre);
        const int64_t reach = IntLength3(d.x, d.y, d.z) + (nodes[j].Tip ? reachOf(nodes[j]) : 0);
        if (reach > radius)
            radius = reach;
    }
    if (count == 1) {
        const FxVector d = Sub(foot, Centre);
        radius = std::max<int64_t>(radius, IntLength3(d.x, d.y, d.z));
    }
    Radius = int32_t(radius > INT32_MAX ? INT32_MAX : radius);
}

// Builds ribbons in which each branch starts from the vertex pair at its parent's end, so joints
// have no gaps. Five tips give 15 vertices and 13 triangles. Positions must be in view space.
void TreeTrunkBatch(const TreeEntity& tree, const TreeNode* nodes, int count,
                    const FxVector& footView, TreeBatch& batch)
{
    batch.VertexCount = 0;
    batch.TriangleCount = 0;
    for (int i = 0; i < 4; ++i)
        batch.Colour[i] = tree.TrunkColour[i];
    auto vertex = [&](const FxVector& pos, const FxVector& normal) {
        TreeVertex& v = batch.Vertices[batch.VertexCount];
        v.Pos = pos;
        v.Normal = normal;
        v.U = v.V = 0.0f;
        return uint16_t(batch.VertexCount++);
    };
    auto triangle = [&](uint16_t a, uint16_t b, uint16_t c) {
        uint16_t* t = batch.Triangles[batch.TriangleCount++];
        t[0] = a;
        t[1] = b;
        t[2] = c;
    };
    // Side vertex pairs (+ then -) of every branch node, by node.
    static uint16_t sides[TREE_MAX_NODES];
    const SwayPoint& top = SwaySphere[0][0];
    int32_t h = FxFromFloat(tree.TrunkRadius);
    const FxVector side0 = Scaled(h, top.S);
    const uint16_t footPlus = vertex(Add(footView, side0), top.S);
    const uint16_t footMinus = vertex(Sub(footView, side0), Negated(top.S));
    const uint16_t endPlus = vertex(Add(nodes[0].End, side0), top.S);
    // The minus vertex must directly follow its plus vertex, because children find it as parent +
    // 1.
    vertex(Sub(nodes[0].End, side0), Negated(top.S));
    triangle(footPlus, footMinus, endPlus);
    triangle(footMinus, uint16_t(endPlus + 1), endPlus);
    sides[0] = endPlus;
    int level = 0;
    for (int j = 1; j < count; ++j) {
        const TreeNode& n = nodes[j];
        const SwayPoint& sp = SwaySphere[n.R][n.A];
        if (n.Level != level) {
            level = n.Level;
            // 0.7071 squared is about one half, so two child branches together keep about the
            // cross-section of their parent.
            h = RoundToInt(float(h) * WIDTH_SHRINK);
        }
        const uint16_t parent = sides[(j - 1) / 2];
        // A tip closes to a point with one triangle. It has no children, so its entry in sides is
        // never read.
        if (n.Tip) {
            const uint16_t tip = vertex(n.End, sp.N);
            triangle(parent, uint16_t(parent + 1), tip);
            continue;
        }
        const FxVector offset = Scaled(h, sp.S);
        const uint16_t plus = vertex(Add(n.End, offset), sp.S);
        vertex(Sub(n.End, offset), Negated(sp.S));
        triangle(parent, uint16_t(parent + 1), plus);
        triangle(uint16_t(parent + 1), uint16_t(plus + 1), plus);
        sides[j] = plus;
    }
}

// Gives every tip two crossed cards standing on its end: 8 vertices and 4 triangles each, so 40
// and 20 for five tips.
void TreeLeafBatch(const TreeEntity& tree, const TreeNode* nodes, int count, TreeBatch& batch)
{
    batch.VertexCount = 0;
    batch.TriangleCount = 0;
    for (int i = 0; i < 4; ++i)
        batch.Colour[i] = tree.LeafColour[i];
    for (int j = 0; j < count; ++j) {
        const TreeNode& n = nodes[j];
        if (!n.Tip)
            continue;
        int32_t l = 0, s = 0;
        TreeLeafSize(tree, n.Tip, l, s);
        // With the cluster flag all leaves lean at one ring's angle, whatever their branch does,
        // but still turn with the branch's own point around the ring.
        const int ring = (tree.TreeFlags & TREE_CLUSTER) ? tree.ClusterRing : n.R;
        const SwayPoint& sp = SwaySphere[ring][n.A];
        const FxVector& P = n.End;
        const FxVector reach = Scaled(l, sp.D);
        for (int card = 0; card < 2; ++card) {
            const FxVector& across = card == 0 ? sp.A1 : sp.A2;
            FxVector normal = card == 0 ? sp.A2 : sp.A1;
            // Turned to face the viewer, who sits at the view-space origin.
            const int64_t facing =
                int64_t(P.x) * normal.x + int64_t(P.y) * normal.y + int64_t(P.z) * normal.z;
            // P is also the vector from the viewer to the card, so a product of zero or more means
            // the normal points away. The normal is then negated and the triangle order reversed
            // with it, to keep the two in agreement.
            const bool flipped = facing >= 0;
            if (flipped)
                normal = Negated(normal);
            const FxVector half = Scaled(s, across);
            const FxVector corners[4] = {Sub(P, half), Add(P, half), Add(Sub(P, half), reach),
                                         Add(Add(P, half), reach)};
            const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
            const uint16_t base = uint16_t(batch.VertexCount);
            for (int c = 0; c < 4; ++c) {
                TreeVertex& v = batch.Vertices[batch.VertexCount++];
                v.Pos = corners[c];
                v.Normal = normal;
                v.U = uv[c][0];
                v.V = uv[c][1];
            }
            const uint16_t order[2][6] = {{0, 1, 2, 1, 3, 2}, {0, 2, 1, 1, 2, 3}};
            for (int t = 0; t < 2; ++t) {
                uint16_t* tri = batch.Triangles[batch.TriangleCount++];
                for (int k = 0; k < 3; ++k)
                    tri[k] = uint16_t(base + order[flipped ? 1 : 0][3 * t + k]);
            }
        }
    }
}

void TreeEntity::Draw()
{
    if (WindFrame.HideTrees)
        return;
    if (MeshRender.ClipTest && MeshRender.ClipTest(Centre, Radius) == 256)
        return;
    if (!TreeRender.View || !TreeRender.DrawBatch)
        return;
    FxMatrix view;
    FxVector camera;
    if (!TreeRender.View(view, camera))
        return;
    FxVector footView;
    FxMatrixApply(view, Sub(FxVector{X, Y, FxFromFloat(BaseHeight)}, camera), footView);
    // The first tree drawn after the flag is cleared prepares the table for all the others, so the
    // cost is paid once and not per tree.
    if (!SwaySphereViewReady)
        PrepareSwaySphereView(view);
    TreeNode* nodes = scratchNodes;
    const int count = TreeBranching(*this, nodes);
    TreePlaceNodes(*this, nodes, count, footView, true);
    TreeTrunkBatch(*this, nodes, count, footView, scratchBatch);
    // The same batch is refilled for the leaves, so the renderer must be finished with the trunk
    // when this returns. Texture -1 marks the trunk, which has no leaf texture.
    TreeRender.DrawBatch(scratchBatch, -1);
    // Skips leaves of 1 cm or less, negative sizes included, and a bare trunk, which has no tips
    // to carry them.
    if (LeafWidth > 0.01f && LeafHeight > 0.01f && count > 1) {
        TreeLeafBatch(*this, nodes, count, scratchBatch);
        TreeRender.DrawBatch(scratchBatch, LeafTexture);
    }
}
