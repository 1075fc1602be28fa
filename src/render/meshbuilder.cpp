/*
 * Builds a triangle mesh by sweeping a cross-section, a ring of points cut into segments, from one
 * ring to the next. Run checks the section, sorts its materials into slots and lays the first
 * ring; each Emit then adds a ring, or closes back to the first, and fills the band behind it.
 * Vertices hold position and texture coordinates, while variants hang the colours and normals on
 * them, so triangles of different colours can share a point. BuildLitMesh and BuildObject read the
 * finished lists without changing them and write them out slot by slot.
 */
#include "render/meshbuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "model/objectmodel.h"
#include "render/litmesh.h"
#include "render/submesh.h"

namespace {

// Each row turns a texture coordinate: u' = r0 u + r1 v + r4 and v' = r2 u + r3 v + r5. The first
// four are quarter turns and the last four mirrored ones, all keeping the unit square on itself.
// Row 1 takes (0.25, 0.5) to (0.5, 0.75).
constexpr float ORIENT[8][6] = {
    {1, 0, 0, 1, 0, 0},  {0, 1, -1, 0, 0, 1}, {-1, 0, 0, -1, 1, 1}, {0, -1, 1, 0, 1, 0},
    {-1, 0, 0, 1, 1, 0}, {0, 1, 1, 0, 0, 0},  {1, 0, 0, -1, 0, 1},  {0, -1, -1, 0, 1, 1},
};

// The fraction f is 16.16, so 65536 gives b and 32768 the middle. The difference is taken in 64
// bits, as two 32-bit coordinates can lie further apart than 32 bits hold; the shift rounds down,
// so -1.5 becomes -2.
FxVector Lerp(const FxVector& a, const FxVector& b, int32_t f)
{
    auto one = [f](int32_t x, int32_t y) {
        return int32_t(int64_t(x) + ((int64_t(y) - x) * f >> 16));
    };
    return {one(a.x, b.x), one(a.y, b.y), one(a.z, b.z)};
}

// A planar coordinate's share of the texture size (metres); a zero or unusable size maps every
// point to the texture's middle.
float PlanarShare(float metres, float size)
{
    return std::isfinite(size) && std::fabs(size) > 1e-6f ? metres / size : 0.0f;
}

// Tests each axis by itself, not the length: 256 is 1/256 of a metre in 16.16, about 4 mm.
bool Tiny(int64_t x, int64_t y, int64_t z)
{
    return std::llabs(x) < 256 && std::llabs(y) < 256 && std::llabs(z) < 256;
}

}  // namespace

const BuilderMaterial& MeshBuilder::MaterialOf(int segment) const
{
    return (*in_.materials)[in_.segments[size_t(segment)].material];
}

// How many rings one texture tile spans. It is used as a divisor, hence at least 1: 3 repeats at
// scale 0.5 round to 2, and 4 at scale 0.1 are raised from 0 to 1.
int MeshBuilder::Repeats(const BuilderMaterial& m) const
{
    return std::max(1, int(std::lround(float(m.alongRepeats) * in_.repeatScale)));
}

// Points across one row: 4 subdivisions need 5, while plain and planar segments have just their
// two ends. Band takes its number of quads from this.
int MeshBuilder::RowVertices(int segment) const
{
    const BuilderMaterial& m = MaterialOf(segment);
    if (!in_.materialMode || m.mapping == 1)
        return 2;
    return 1 + std::max(1, m.subdivisions);
}

// Rows the segment's ring gets now: two at a tile boundary other than the first or last ring.
int MeshBuilder::RowsFor(int segment) const
{
    const BuilderMaterial& m = MaterialOf(segment);
    if (!in_.materialMode || m.mapping == 1 || !m.texture[0])
        return 1;
    // Must agree with the choice Fill makes, since Emit checks the limits with this count. Here
    // ring_ is still the number of the ring about to be laid; Fill raises it when done.
    const bool boundary = state_[size_t(segment)].along % Repeats(m) == 0;
    const bool firstOrLast = ring_ == 0 || ring_ >= in_.ringCount - 1;
    return boundary && !firstOrLast ? 2 : 1;
}

// An upper bound for what Band adds, counted with the same pattern indices. Band may add fewer, as
// it also skips other negative values and AddTriangle drops triangles with tiny edges.
int MeshBuilder::BandTriangles(int segment) const
{
    const BuilderMaterial& m = MaterialOf(segment);
    if (!in_.materialMode)
        return (m.flags0 & 2) ? 2 : 0;
    const int subs = m.mapping == 1 ? 1 : std::max(1, m.subdivisions);
    const int per = in_.perTrianglePatterns ? 4 : 1;
    const int rows = std::max(1, m.patternRows);
    const size_t row = size_t(state_[size_t(segment)].ringNumber % rows);
    int n = 0;
    for (int j = 0; j < subs * per; j++) {
        const size_t at = row * size_t(subs * per) + size_t(j);
        const int32_t value = at < m.patterns.size() ? m.patterns[at] : PATTERN_EMPTY;
        if (value != PATTERN_EMPTY)
            n += in_.perTrianglePatterns ? 1 : 2;
    }
    return n;
}

bool MeshBuilder::Run(const MeshBuilderInput& input, const std::vector<FxVector>& ring,
                      const std::vector<FxVector>* normals)
{
    // The copy takes the pointer to the material list, not the list, which therefore has to live
    // until the last Emit.
    in_ = input;
    state_.clear();
    slots_.clear();
    vertices_.clear();
    variants_.clear();
    triangles_.clear();
    ring_ = 0;
    const size_t n = in_.segments.size();
    if (n == 0 || n > size_t(MESH_BUILDER_MAX_SEGMENTS) || !in_.materials) {
        LogPrintf("Mesh builder refused a section of %zu segments", n);
        return false;
    }
    // Later code indexes the materials and the first ring without checks and relies on this loop.
    for (const BuilderSegment& s : in_.segments)
        if (s.material >= in_.materials->size() || s.first >= ring.size() ||
            s.last >= ring.size()) {
            LogPrintf("Mesh builder refused a segment outside its ring or materials");
            return false;
        }
    // Too few normals count as none: the points get zero normals and Variant falls back to the
    // face's.
    if (normals && normals->size() < ring.size())
        normals = nullptr;
    state_.resize(n);
    // Without materials the whole section shares one slot, which has a material only in mode 0.
    if (!in_.materialMode)
        slots_.push_back({0, in_.mode == 0 ? in_.defaultMaterial : nullptr});
    for (size_t i = 0; i < n; i++) {
        SegmentState& s = state_[i];
        s.along = in_.segments[i].along;
        s.perRow = RowVertices(int(i));
        if (!in_.materialMode)
            continue;
        const BuilderMaterial& m = MaterialOf(int(i));
        Material* chosen = m.material;
        if (in_.plainMaterial) {
            // One byte longer than the field and zeroed, so a name that fills the field still ends
            // with a zero.
            char name[sizeof m.texture + 1] = {};
            std::memcpy(name, m.texture, sizeof m.texture);
            chosen = in_.plainMaterial(name);
        }
        int slot = -1;
        // Segments with the same material share a slot, and so one group in the output. The slot
        // keeps the flags of the segment that opened it.
        for (size_t k = 0; k < slots_.size(); k++)
            if (slots_[k].material == chosen)
                slot = int(k);
        if (slot < 0) {
            if (slots_.size() >= size_t(MESH_BUILDER_MAX_SLOTS)) {
                LogPrintf("Mesh builder refused a section of more than %d materials",
                          MESH_BUILDER_MAX_SLOTS);
                return false;
            }
            // Bit 2 of flags1 becomes bit 0 and bit 3 of flags0 becomes bit 1: flags1 = 4 with
            // flags0 = 8 gives 3.
            slots_.push_back(
                {uint8_t(((m.flags1 >> 2) & 1) | (((m.flags0 >> 3) & 1) << 1)), chosen});
            slot = int(slots_.size()) - 1;
        }
        s.slot = slot;
    }
    Fill(ring, normals);
    // The first ring has no band behind it and just becomes the previous ring. Its first vertex is
    // also kept for CloseRing.
    for (SegmentState& s : state_) {
        s.prevFirst = s.curNext;
        s.firstRingFirst = s.curFirst;
        s.along++;
    }
    return true;
}

// Adds one row of perRow vertices from a to b in order, which Band relies on when it steps along
// the row by index. u runs over the segment's span and v is the same for the whole row, until the
// orientation turns both.
void MeshBuilder::AddRow(int segment, const FxVector& a, const FxVector& b, const FxVector& na,
                         const FxVector& nb, float v)
{
    SegmentState& s = state_[size_t(segment)];
    const BuilderMaterial& m = MaterialOf(segment);
    const float* o = ORIENT[m.orientation & 7];
    auto add = [&](const FxVector& p, const FxVector& n, float u) {
        Vertex vx{p, n, o[0] * u + o[1] * v + o[4], o[2] * u + o[3] * v + o[5], -1};
        vertices_.push_back(vx);
    };
    add(a, na, s.uStart);
    if (in_.materialMode && m.mapping != 1)
        for (int j = 0; j + 1 < std::max(1, m.subdivisions); j++) {
            // With 4 subdivisions there are 3 inner points. A missing fraction counts as 0 and
            // puts its point on a.
            const int32_t f = size_t(j) < m.fractions.size() ? m.fractions[size_t(j)] : 0;
            add(Lerp(a, b, f), Lerp(na, nb, f), s.uStart + s.uSpan * float(f) / 65536.0f);
        }
    add(b, nb, s.uStart + s.uSpan);
}

// Lays one ring: for each segment a row of vertices, or two where a texture tile ends and the next
// begins. curFirst marks the row that ends the band behind, curNext the row that starts the band
// ahead.
void MeshBuilder::Fill(const std::vector<FxVector>& ring, const std::vector<FxVector>* normals)
{
    const FxVector zero{0, 0, 0};
    for (size_t i = 0; i < state_.size(); i++) {
        SegmentState& s = state_[i];
        const BuilderSegment& seg = in_.segments[i];
        const BuilderMaterial& m = MaterialOf(int(i));
        const FxVector& a = ring[seg.first];
        const FxVector& b = ring[seg.last];
        const FxVector& na = normals ? (*normals)[seg.first] : zero;
        const FxVector& nb = normals ? (*normals)[seg.last] : zero;
        s.curFirst = int(vertices_.size());
        s.rows = 1;
        if (m.mapping == 1) {
            // Planar from above: the two end points mapped by their turned x and y.
            const int angle = int(std::trunc(m.planarAngle * -10430.0f));
            // The angle is in whole 65536ths of a turn, as 10430.378 is 65536 / 2π. The sign was
            // reversed above, so 1 radian is -10430 here.
            const float c = std::cos(float(angle) / 10430.378f);
            const float sn = std::sin(float(angle) / 10430.378f);
            for (const FxVector* p : {&a, &b}) {
                const float x = float(int64_t(p->x) - m.planarX) / 65536.0f;
                const float y = float(int64_t(p->y) - m.planarY) / 65536.0f;
                const float xr = x * c - y * sn, yr = x * sn + y * c;
                // The planar origin falls on (0.5, 0.5). With a size of 4, a point 1 metre along
                // the turned x gets u = 0.75, and v falls as the turned y grows.
                vertices_.push_back({*p, p == &a ? na : nb, 0.5f + PlanarShare(xr, m.planarSizeU),
                                     0.5f - PlanarShare(yr, m.planarSizeV), -1});
            }
            // Planar segments have no tile boundary, so one row serves both bands.
            s.curNext = s.curFirst;
            continue;
        }
        const int repeats = Repeats(m);
        const float texel = m.textureWidth > 0 ? 1.0f / float(m.textureWidth) : 0.0f;
        const float vSpan = float(m.vSpan) / 64.0f - 2.0f * texel;
        // Offsets and spans are in 64ths of the texture, and the margins pull the edges in. At
        // width 64 with several levels, a full span of 64 starts at 1/64 and covers 62/64; with a
        // single level it starts at 2/64 and covers 60/64.
        const float margin = m.textureLevels == 1 ? 2.0f * texel : texel;
        s.uStart = margin + float(m.uOffset) / 64.0f;
        s.uSpan = float(m.uSpan) / 64.0f - 2.0f * margin;
        if (in_.mode == 0 && seg.lengthRule && i < in_.referenceLengths.size() &&
            in_.referenceLengths[i] > 0.0f) {
            const float dx = float(int64_t(b.x) - a.x) / 65536.0f;
            const float dy = float(int64_t(b.y) - a.y) / 65536.0f;
            // Stretches u with the segment's horizontal length, so the texture keeps its scale
            // where the section widens. At 3 metres against a reference of 2, a span of 1 becomes
            // 1.5.
            const float k = std::sqrt(dx * dx + dy * dy) / in_.referenceLengths[i];
            const float end = s.uStart + s.uSpan;
            s.uSpan *= k;
            // Rule 2 holds the far end in place instead of the near one: a span from 0 to 1
            // stretched to 1.5 then starts at -0.5.
            if (seg.lengthRule == 2)
                s.uStart = end - s.uSpan;
        }
        const float vOffset = float(m.vOffset) / 64.0f;
        // The ring's place within its tile. Before orientation v falls from start to end as the
        // rings advance.
        const int f = s.along % repeats;
        const float start = 1.0f - (vOffset + texel);
        const float end = 1.0f - (vOffset + texel + vSpan);
        if (f == 0 && in_.materialMode && m.texture[0]) {
            if (ring_ == 0) {
                AddRow(int(i), a, b, na, nb, start);
            } else if (ring_ >= in_.ringCount - 1) {
                AddRow(int(i), a, b, na, nb, end);
            } else {
                // An inner boundary needs the same points twice, as a vertex has one v: the first
                // row ends the finished tile, the second starts the next. This order is what
                // curNext below counts on.
                AddRow(int(i), a, b, na, nb, end);
                AddRow(int(i), a, b, na, nb, start);
                s.rows = 2;
            }
        } else {
            // Between boundaries v goes down in proportion: with 4 repeats, place 1 lies a quarter
            // of vSpan below the start.
            AddRow(int(i), a, b, na, nb,
                   1.0f - (vOffset + texel + float(f) / float(repeats) * vSpan));
        }
        // With two rows of 3 vertices from 10, curNext is 13; with one row it equals curFirst.
        s.curNext = s.curFirst + (s.rows - 1) * s.perRow;
    }
    // Raised after the loop, because every segment of the ring has to see the same number.
    ring_++;
}

// Makes the first ring the current one again, so the next Band joins the end of the sweep to its
// beginning.
void MeshBuilder::CloseRing()
{
    for (size_t i = 0; i < state_.size(); i++) {
        SegmentState& s = state_[i];
        const BuilderMaterial& m = MaterialOf(int(i));
        const int repeats = Repeats(m);
        s.rows = 1;
        // The first ring's vertices serve again if the texture arrives at the place where it
        // began. With 4 repeats from along 0, arriving at 8 shares them, while arriving at 6 needs
        // copies whose v is half a tile along.
        const bool sameTile = s.along % repeats == in_.segments[i].along % repeats;
        if (!in_.materialMode || !m.texture[0] || sameTile) {
            s.curFirst = s.curNext = s.firstRingFirst;
            continue;
        }
        const int h = s.along % repeats;
        const float v =
            1.0f - (float(m.vSpan) / 64.0f * float(h) / float(repeats) + float(m.vOffset) / 64.0f);
        const float u0 = float(m.uOffset) / 64.0f, us = float(m.uSpan) / 64.0f;
        const int first = int(vertices_.size());
        for (int j = 0; j < s.perRow; j++) {
            Vertex vx = vertices_[size_t(s.firstRingFirst + j)];
            // The two ends are fixed at 0 and 1; the fractions describe just the points between
            // them.
            const float f =
                j == 0 ? 0.0f
                : j == s.perRow - 1
                    ? 1.0f
                    : float(size_t(j - 1) < m.fractions.size() ? m.fractions[size_t(j - 1)] : 0) /
                          65536.0f;
            vx.u = u0 + us * f;
            vx.v = v;
            // The copy starts its own variant list. Keeping the original's would give two vertices
            // the same variants, and the builds map each variant back to one vertex.
            vx.firstVariant = -1;
            vertices_.push_back(vx);
        }
        s.curFirst = s.curNext = first;
    }
    ring_++;
}

// Adds one ring and the band behind it; a null ring closes the sweep onto the first. Needs an
// accepted Run before it.
bool MeshBuilder::Emit(const std::vector<FxVector>* ring, const std::vector<FxVector>* normals)
{
    if (state_.empty())
        return false;
    if (ring) {
        // Fill indexes the new ring unchecked, and this ring may be shorter than the one Run saw.
        for (const BuilderSegment& s : in_.segments)
            if (s.first >= ring->size() || s.last >= ring->size()) {
                LogPrintf("Mesh builder refused a ring without the section's points");
                return false;
            }
        if (normals && normals->size() < ring->size())
            normals = nullptr;
    }
    // The real counts this ring and band add, tile rows and patterns included.
    int addVertices = 0, addTriangles = 0;
    for (size_t i = 0; i < state_.size(); i++) {
        addVertices += (ring ? RowsFor(int(i)) : 1) * state_[i].perRow;
        addTriangles += BandTriangles(int(i));
    }
    // Checked before anything is added, so a refused ring leaves the mesh and the ring count as
    // they were.
    if (int(vertices_.size()) + addVertices > MESH_BUILDER_MAX_VERTICES ||
        int(triangles_.size()) + addTriangles > MESH_BUILDER_MAX_TRIANGLES) {
        LogPrintf("Mesh builder refused a ring: %d vertices and %d triangles would pass %d",
                  int(vertices_.size()) + addVertices, int(triangles_.size()) + addTriangles,
                  MESH_BUILDER_MAX_VERTICES);
        return false;
    }
    if (ring)
        Fill(*ring, normals);
    else
        CloseRing();
    // The bands come after the vertices, as they join the previous row to the curFirst just set.
    for (size_t i = 0; i < state_.size(); i++)
        Band(int(i));
    // With ringCount 3, Run brings ring_ to 1 and the first Emit to 2, which steps on; the second
    // Emit reaches 3 and does not.
    if (ring_ < in_.ringCount)
        NextRing();
    return true;
}

// Fills the strip between the previous row and the current one for one segment. It ends on
// curFirst, the row that finishes the tile, and not on curNext.
void MeshBuilder::Band(int segment)
{
    SegmentState& s = state_[size_t(segment)];
    const BuilderMaterial& m = MaterialOf(segment);
    const int prev = s.prevFirst, cur = s.curFirst;
    if (!in_.materialMode) {
        if (m.flags0 & 2) {
            const int e = s.perRow - 1;
            AddTriangle(prev, prev + e, cur, m.plainColour, segment);
            AddTriangle(prev + e, cur + e, cur, m.plainColour, segment);
        }
        // Counted even when nothing was drawn; the same holds below, or empty bands would shift
        // the pattern rows that follow.
        s.ringNumber++;
        return;
    }
    const int subs = s.perRow - 1;
    const int per = in_.perTrianglePatterns ? 4 : 1;
    const size_t row = size_t(s.ringNumber % std::max(1, m.patternRows));
    // A value past the colour list falls back to the material's plain colour.
    auto colour = [&m](int32_t value) {
        return size_t(value) < m.colours.size() ? m.colours[size_t(value)] : m.plainColour;
    };
    for (int j = 0; j < subs; j++) {
        // Corners 0 and 2 lie on the previous row, 1 and 3 on the current one, so 0, 2, 3, 1 goes
        // round the quad.
        const int c[4] = {prev + j, cur + j, prev + j + 1, cur + j + 1};
        for (int t = 0; t < per; t++) {
            // In pattern row 1 with 4 subdivisions and 4 triangles each, quad 2 and triangle 3
            // read entry 16 + 8 + 3 = 27. BandTriangles walks the same entries.
            const size_t at = row * size_t(subs * per) + size_t(j * per + t);
            const int32_t value = at < m.patterns.size() ? m.patterns[at] : PATTERN_EMPTY;
            if (value == PATTERN_EMPTY || value < 0)
                continue;
            if (in_.perTrianglePatterns) {
                // Each triple leaves out one corner and keeps the quad's turning direction.
                // Triangles 0 and 2 together fill the quad along one diagonal, 1 and 3 along the
                // other.
                static constexpr int TRIPLES[4][3] = {{0, 2, 3}, {2, 3, 1}, {3, 1, 0}, {1, 0, 2}};
                AddTriangle(c[TRIPLES[t][0]], c[TRIPLES[t][1]], c[TRIPLES[t][2]], colour(value),
                            segment);
            } else {
                AddTriangle(c[0], c[2], c[1], colour(value), segment);
                AddTriangle(c[2], c[3], c[1], colour(value), segment);
            }
        }
    }
    s.ringNumber++;
}

void MeshBuilder::NextRing()
{
    for (SegmentState& s : state_) {
        // The next band starts from the row that opens the next tile, which differs from curFirst
        // at a boundary.
        s.prevFirst = s.curNext;
        s.along++;
    }
}

// Finds or makes the record of a vertex for one segment and colour, following the vertex's chain
// of variants. The normal is not compared, so the first triangle to ask fixes it for later ones:
// without ring normals, neighbouring faces of one colour share the first face's normal.
int MeshBuilder::Variant(int vertex, int segment, const ColourRecord& colour,
                         const FxVector& faceNormal)
{
    Vertex& v = vertices_[size_t(vertex)];
    for (int k = v.firstVariant; k >= 0; k = variants_[size_t(k)].next) {
        const VariantRecord& x = variants_[size_t(k)];
        if (x.segment == segment && x.colour.r == colour.r && x.colour.g == colour.g &&
            x.colour.b == colour.b && x.colour.flags == colour.flags)
            return k;
    }
    FxVector n = faceNormal;
    // Flag 4 forces a normal straight up, ahead of the vertex's own; the face normal is the last
    // resort.
    if (colour.flags & 4)
        n = {0, 0, 65536};
    else if (v.normal.x || v.normal.y || v.normal.z)
        n = v.normal;
    // The new record goes to the front of the chain and points to the former head, -1 ending the
    // list.
    variants_.push_back({segment, colour, n, v.firstVariant});
    v.firstVariant = int(variants_.size()) - 1;
    return v.firstVariant;
}

// Adds a triangle whose corners turn counter-clockwise about its normal. Returns false when it is
// left out, which Band does not treat as an error.
bool MeshBuilder::AddTriangle(int a, int b, int c, const ColourRecord& colour, int segment)
{
    const int count = int(vertices_.size());
    if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count || segment < 0 ||
        segment >= int(state_.size()))
        return false;
    if (int(triangles_.size()) >= MESH_BUILDER_MAX_TRIANGLES) {
        LogPrintf("Mesh builder refused triangle %d", int(triangles_.size()) + 1);
        return false;
    }
    const FxVector& pa = vertices_[size_t(a)].position;
    const FxVector& pb = vertices_[size_t(b)].position;
    const FxVector& pc = vertices_[size_t(c)].position;
    const int64_t ab[3] = {int64_t(pb.x) - pa.x, int64_t(pb.y) - pa.y, int64_t(pb.z) - pa.z};
    const int64_t ac[3] = {int64_t(pc.x) - pa.x, int64_t(pc.y) - pa.y, int64_t(pc.z) - pa.z};
    const int64_t bc[3] = {int64_t(pb.x) - pc.x, int64_t(pb.y) - pc.y, int64_t(pb.z) - pc.z};
    // One tiny edge is enough to drop the triangle, for instance where the section shrinks to a
    // point. It also keeps zero-length edges out of the cross product.
    if (Tiny(ab[0], ab[1], ab[2]) || Tiny(ac[0], ac[1], ac[2]) || Tiny(bc[0], bc[1], bc[2]))
        return false;
    // The difference of two 32-bit coordinates can need 33 bits; a longer edge is cut to the range
    // instead of wrapping round to the other sign.
    auto clamp32 = [](int64_t x) { return int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)); };
    FxVector n;
    FxCrossNormalised({clamp32(ab[0]), clamp32(ab[1]), clamp32(ab[2])},
                      {clamp32(ac[0]), clamp32(ac[1]), clamp32(ac[2])}, n);
    Triangle t{{Variant(a, segment, colour, n), Variant(b, segment, colour, n),
                Variant(c, segment, colour, n)},
               state_[size_t(segment)].slot};
    triangles_.push_back(t);
    return true;
}

namespace {

// The midpoint of an edge of a group, unlit: position and texture coordinates halfway, the
// normal the normalised sum.
LitVertexRecord Midpoint(const LitVertexRecord& a, const LitVertexRecord& b)
{
    LitVertexRecord m{};
    // Added in 64 bits, as the sum can pass 32; the shift rounds down, so 3 and 4 give 3.
    for (int i = 0; i < 3; i++)
        m.position[i] = int32_t((int64_t(a.position[i]) + b.position[i]) >> 1);
    FxVector sum{FxFromFloat(a.normal[0] + b.normal[0]), FxFromFloat(a.normal[1] + b.normal[1]),
                 FxFromFloat(a.normal[2] + b.normal[2])};
    FxVector n;
    FxNormaliseTo(sum, n);
    m.normal[0] = float(n.x) / 65536.0f;
    m.normal[1] = float(n.y) / 65536.0f;
    m.normal[2] = float(n.z) / 65536.0f;
    m.u = (a.u + b.u) * 0.5f;
    m.v = (a.v + b.v) * 0.5f;
    return m;
}

}  // namespace

// Writes one group a slot, with triangle corners numbered from the group's first vertex. Vertices
// are made when a triangle first uses them, so unused ones are left out. Splits, when given, cut
// corners off chosen triangles.
void MeshBuilder::BuildLitMesh(LitMesh& mesh, const std::vector<MeshSplit>* splits) const
{
    mesh.vertices.clear();
    mesh.triangles.clear();
    mesh.groups.clear();
    // Where each build triangle went: its slot's output number, group-relative.
    std::vector<int> placed(triangles_.size(), -1);
    size_t midpoints = 0;
    // The vertex each variant belongs to.
    std::vector<int> owner(variants_.size(), -1);
    for (size_t v = 0; v < vertices_.size(); v++)
        for (int k = vertices_[v].firstVariant; k >= 0; k = variants_[size_t(k)].next)
            owner[size_t(k)] = int(v);
    // Output number of each variant, -1 until written. A variant belongs to one segment and so to
    // one slot, which is why a number relative to the group can be kept here across slots.
    std::vector<int> out(variants_.size(), -1);
    for (size_t slot = 0; slot < slots_.size(); slot++) {
        const int first = int(mesh.vertices.size());
        const size_t firstTriangle = mesh.triangles.size();
        for (size_t ti = 0; ti < triangles_.size(); ti++) {
            const Triangle& t = triangles_[ti];
            if (t.slot != int(slot))
                continue;
            placed[ti] = int(mesh.triangles.size() - firstTriangle);
            LitTriangle lt{};
            for (int c = 0; c < 3; c++) {
                const size_t k = size_t(t.variant[c]);
                if (out[k] < 0) {
                    const Vertex& v = vertices_[size_t(owner[k])];
                    const VariantRecord& x = variants_[k];
                    LitVertexRecord r{};
                    r.position[0] = v.position.x;
                    r.position[1] = v.position.y;
                    r.position[2] = v.position.z;
                    r.normal[0] = float(x.normal.x) / 65536.0f;
                    r.normal[1] = float(x.normal.y) / 65536.0f;
                    r.normal[2] = float(x.normal.z) / 65536.0f;
                    r.u = v.u;
                    r.v = v.v;
                    // The variant's number also picks its entry in the given lights, so that list
                    // follows the order in which variants were made.
                    Light(r, x.colour, x.normal, k);
                    out[k] = int(mesh.vertices.size()) - first;
                    mesh.vertices.push_back(r);
                }
                lt.v[c] = out[k];
            }
            mesh.triangles.push_back(lt);
        }
        // Runs before the counts are taken, so the added midpoints and triangles belong to this
        // group.
        if (splits)
            Split(*splits, slot, placed, mesh, size_t(first), firstTriangle, midpoints);
        const int nv = int(mesh.vertices.size()) - first;
        const int nt = int(mesh.triangles.size() - firstTriangle);
        // An empty slot gets no group, so group numbers can differ from slot numbers.
        if (nv || nt)
            mesh.groups.push_back({slots_[slot].flags, slots_[slot].material, nv, nt});
    }
}

// Cuts each named triangle into three: the piece at the given corner, and two that fill the rest.
// It works on this slot's group alone, so BuildLitMesh calls it once a slot with the full list.
void MeshBuilder::Split(const std::vector<MeshSplit>& splits, size_t slot,
                        const std::vector<int>& placed, LitMesh& mesh, size_t firstVertex,
                        size_t firstTriangle, size_t& midpoints) const
{
    // Midpoints by edge (the lower vertex number first), group-relative.
    std::vector<std::pair<std::pair<int32_t, int32_t>, int32_t>> made;
    for (const MeshSplit& sp : splits) {
        if (sp.triangle >= triangles_.size() || sp.corner < 1 || sp.corner > 3 ||
            triangles_[sp.triangle].slot != int(slot) || placed[sp.triangle] < 0)
            continue;
        // All three variants of a triangle were made with the same colour, so the first one speaks
        // for it.
        const ColourRecord& colour = variants_[size_t(triangles_[sp.triangle].variant[0])].colour;
        const size_t at = firstTriangle + size_t(placed[sp.triangle]);
        // A copy, because the pushes below may move the triangle array.
        const LitTriangle t = mesh.triangles[at];
        const int c = sp.corner - 1;
        const int32_t a = t.v[c], b = t.v[(c + 1) % 3], d = t.v[(c + 2) % 3];
        auto midpoint = [&](int32_t x, int32_t y) {
            const std::pair<int32_t, int32_t> edge{std::min(x, y), std::max(x, y)};
            // Split triangles that share an edge by vertex number get the same midpoint, lit with
            // the colour of the first one to ask.
            for (const auto& [e, m] : made)
                if (e == edge)
                    return m;
            const int32_t m = int32_t(mesh.vertices.size() - firstVertex);
            LitVertexRecord mid = Midpoint(mesh.vertices[firstVertex + size_t(x)],
                                           mesh.vertices[firstVertex + size_t(y)]);
            const FxVector n{FxFromFloat(mid.normal[0]), FxFromFloat(mid.normal[1]),
                             FxFromFloat(mid.normal[2])};
            // Midpoints take light numbers after the variants and count on across slots: with 100
            // variants, the first one made uses light 100.
            Light(mid, colour, n, variants_.size() + midpoints++);
            mesh.vertices.push_back(mid);
            made.push_back({edge, m});
            return m;
        };
        const int32_t mab = midpoint(a, b), mad = midpoint(a, d);
        // The corner piece takes the old triangle's place, so a second split of the same triangle
        // cuts this piece further.
        mesh.triangles[at] = LitTriangle{{a, mab, mad}};
        mesh.triangles.push_back(LitTriangle{{mab, b, d}});
        mesh.triangles.push_back(LitTriangle{{mab, d, mad}});
    }
}

// Uses the given light with this number, or computes the light when there is no list or it is too
// short.
void MeshBuilder::Light(LitVertexRecord& vertex, const ColourRecord& colour, const FxVector& normal,
                        size_t light) const
{
    if (in_.lights && light < in_.lights->size())
        LightVertexGiven(vertex, colour, normal, (*in_.lights)[light]);
    else
        LightVertices(vertex, colour, normal, 0);
}

// Writes the same mesh for the object renderer: unlit, with colours in parts of its own and
// corners numbered across the whole object rather than from each batch.
void MeshBuilder::BuildObject(SubMeshObject& object) const
{
    object.vertices.clear();
    object.triangles.clear();
    object.batches.clear();
    object.ownParts.clear();
    std::vector<int> owner(variants_.size(), -1);
    for (size_t v = 0; v < vertices_.size(); v++)
        for (int k = vertices_[v].firstVariant; k >= 0; k = variants_[size_t(k)].next)
            owner[size_t(k)] = int(v);
    // The colour records become the object's own parts, one a variant, kept with the object.
    object.ownParts.resize(variants_.size());
    for (size_t k = 0; k < variants_.size(); k++) {
        ModelPart& p = object.ownParts[k];
        p = ModelPart{};
        p.colour[0] = variants_[k].colour.r;
        p.colour[1] = variants_[k].colour.g;
        p.colour[2] = variants_[k].colour.b;
        p.flags = variants_[k].colour.flags;
    }
    std::vector<int> out(variants_.size(), -1);
    for (size_t slot = 0; slot < slots_.size(); slot++) {
        const int first = int(object.vertices.size());
        const size_t firstTriangle = object.triangles.size();
        for (const Triangle& t : triangles_) {
            if (t.slot != int(slot))
                continue;
            // Corner 0 keeps its place while 1 and 2 change over, which reverses the turning
            // direction.
            ObjectTriangle ot;
            for (int c = 0; c < 3; c++) {
                const size_t k = size_t(t.variant[c]);
                if (out[k] < 0) {
                    const Vertex& v = vertices_[size_t(owner[k])];
                    ObjectVertex ov;
                    ov.position = v.position;
                    ov.normal = variants_[k].normal;
                    ov.u = v.u;
                    ov.v = v.v;
                    // Points into ownParts, which got its full size above; resizing it later would
                    // leave these pointers dangling.
                    ov.part = &object.ownParts[k];
                    out[k] = int(object.vertices.size());
                    object.vertices.push_back(ov);
                }
                // The build turns counter-clockwise about the face normal, as the lit meshes
                // do; objects keep the device's order, the other way round.
                ot.v[c == 0 ? 0 : 3 - c] = uint16_t(out[k]);
            }
            object.triangles.push_back(ot);
        }
        const int nv = int(object.vertices.size()) - first;
        const int nt = int(object.triangles.size() - firstTriangle);
        if (nv || nt)
            object.batches.push_back({slots_[slot].flags, slots_[slot].material, nv, nt});
    }
}
