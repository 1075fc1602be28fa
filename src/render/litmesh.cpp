/*
 * Lights mesh vertices on the processor and draws the finished mesh through the 3D batch. The
 * lighting functions write packed colours into vertex records, which LitMesh::Draw later passes on
 * without lighting them again; reflection coordinates depend on the eye and are worked out during
 * the draw. Reflections, and the lighting of materials not marked unlit, read CurrentView, which
 * must be set by then. InstallMeshInstanceServices fills the MeshRender table with callbacks that
 * create, draw, free and query instances through their base type.
 */
#include "render/litmesh.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "render/colour.h"
#include "render/materials.h"
#include "render/rendermodel.h"
#include "render/roadlight.h"
#include "render/view.h"
#include "track/meshentity.h"

namespace {

// Light 128 at shift 7 leaves the material byte as it is: 128 * 200 >> 7 = 200. Stronger light
// brightens it up to the cap, so 255 * 200 >> 7 = 398 becomes 255.
int Channel(int64_t light, int material, int shift)
{
    const int64_t v = (std::clamp<int64_t>(light, 0, 255) * material) >> shift;
    return int(std::min<int64_t>(255, v));
}

}  // namespace

void FarPlaceholder::Release()
{
    nearDistance = 0;
    farDistance = -1;
}

// refusalLogged is kept, so a mesh that has logged a refusal stays silent when it is filled again.
void LitMesh::Release()
{
    nearDistance = 0;
    farDistance = -1;
    vertices = {};
    triangles = {};
    groups = {};
}

void SetLitTriangle(LitTriangle& triangle, int a, int b, int c)
{
    triangle.v[0] = a;
    triangle.v[1] = b;
    triangle.v[2] = c;
}

void LightVertices(LitVertexRecord& vertex, const ColourRecord& m, const FxVector& n, int shift)
{
    // The material's own colour goes out at full strength, untouched by shift or OverBright.
    if (m.flags & COLOUR_UNLIT) {
        vertex.litColour = vertex.ambientColour = PackColour(m.r, m.g, m.b);
        return;
    }
    const ViewRecord& view = *CurrentView;
    // The normal's 16 fraction bits are shifted out, so f keeps the scale of sunDir. Sun is added
    // below for a positive f; a vertex turned away gets the ambient colour in both fields.
    const int64_t f = (int64_t(n.x) * view.sunDir[0] + int64_t(n.y) * view.sunDir[1] +
                       int64_t(n.z) * view.sunDir[2]) >>
                      16;
    // 1.0 for a normal straight up, 0 straight down.
    const int64_t up = (int64_t(n.z) + 65536) / 2;
    // Clamping keeps the total shift within 7 to 24. OverBright adds one step, which halves the
    // product before it is capped.
    const int s = std::clamp(shift, 0, 16) + 7 + (OverBright ? 1 : 0);
    const int material[3] = {m.r, m.g, m.b};
    int ambient[3], lit[3];
    for (int c = 0; c < 3; c++) {
        // The mean of the ground light and the sky light weighted by up: with ground 100 and sky
        // 200, a normal straight up gets 150, a level one 100 and one straight down 50.
        const int64_t a = (ViewGroundTerms[c] + ((ViewSkyTerms[c] * up) >> 16)) >> 1;
        ambient[c] = Channel(a, material[c], s);
        // The sun is shifted by 17, the same total as the sky term: 16 for the fraction and one
        // for the halving.
        lit[c] =
            f > 0 ? Channel(a + ((f * view.sunColourScaled[c]) >> 17), material[c], s) : ambient[c];
    }
    vertex.ambientColour = PackColour(ambient[0], ambient[1], ambient[2]);
    vertex.litColour = PackColour(lit[0], lit[1], lit[2]);
}

void LightVertexGiven(LitVertexRecord& vertex, const ColourRecord& m, const FxVector& n,
                      const ColourRecord& light)
{
    if (m.flags & COLOUR_UNLIT) {
        vertex.litColour = vertex.ambientColour = PackColour(m.r, m.g, m.b);
        return;
    }
    const ViewRecord& view = *CurrentView;
    // Without the light's flag bit f is 0, and both colours come out equal.
    const int64_t f = (light.flags & 1)
                          ? (int64_t(n.x) * view.sunDir[0] + int64_t(n.y) * view.sunDir[1] +
                             int64_t(n.z) * view.sunDir[2]) >>
                                16
                          : 0;
    const int s = 7 + (OverBright ? 1 : 0);
    const int material[3] = {m.r, m.g, m.b};
    const int given[3] = {light.r, light.g, light.b};
    int ambient[3], lit[3];
    for (int c = 0; c < 3; c++) {
        // The given light is used as it stands, without the halving that the view's ambient gets,
        // so 128 reproduces the material byte when OverBright is off.
        ambient[c] = Channel(given[c], material[c], s);
        lit[c] = f > 0 ? Channel(given[c] + ((f * view.sunColourScaled[c]) >> 17), material[c], s)
                       : ambient[c];
    }
    vertex.ambientColour = PackColour(ambient[0], ambient[1], ambient[2]);
    vertex.litColour = PackColour(lit[0], lit[1], lit[2]);
}

void ReflectionTexCoords(const LitVertexRecord& vertex, float* u, float* v)
{
    const ViewRecord& view = *CurrentView;
    double d[3];
    // Widened before the subtraction, since the difference of two distant positions can overflow
    // 32 bits.
    for (int a = 0; a < 3; a++)
        d[a] = double(int64_t(vertex.position[a]) - view.eye[a]) / 65536.0;
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The eye on the vertex sees along no ray: the texture's centre.
    if (length > 0.0)
        for (double& x : d)
            x /= length;
    // Scaled after normalising, so the vertical part alone changes and the ray in general no
    // longer has unit length.
    d[2] *= view.reflectionScale;
    // The mirrored ray is d - 2 (d . n) n, of which the horizontal part is enough. An eye straight
    // above a vertex with an upright normal gives rx = ry = 0, so u and v are 0.5.
    const double k = d[0] * vertex.normal[0] + d[1] * vertex.normal[1] + d[2] * vertex.normal[2];
    const double rx = d[0] - 2.0 * k * vertex.normal[0];
    const double ry = d[1] - 2.0 * k * vertex.normal[1];
    *u = float((ry * view.sunSin + rx * view.sunCos + 1.0) / 2.0);
    *v = float((ry * view.sunCos - rx * view.sunSin + 1.0) / 2.0);
}

void LitMesh::Draw(int)
{
    // Groups carry counts but no offsets, so these running sums locate a group's data.
    size_t firstVertex = 0, firstTriangle = 0;
    for (size_t g = 0; g < groups.size(); g++) {
        const LitGroup& group = groups[g];
        // Ends the whole draw, the road light call included: once a group's counts are wrong, the
        // places of those after it are unknown. Groups already flushed stay drawn.
        if (group.vertexCount < 0 || group.triangleCount < 0 ||
            firstVertex + size_t(group.vertexCount) > vertices.size() ||
            firstTriangle + size_t(group.triangleCount) > triangles.size()) {
            if (!refusalLogged)
                LogPrintf("Lit mesh: group %d runs past the mesh's arrays", int(g));
            refusalLogged = true;
            return;
        }
        const size_t nv = size_t(group.vertexCount);
        const size_t nt = size_t(group.triangleCount);
        // A group with too many vertices is merely skipped, as its counts still lead to the next
        // one.
        const bool fits = group.vertexCount <= LIT_GROUP_MAX_VERTICES;
        if (!fits && !refusalLogged) {
            LogPrintf("Lit mesh: group %d not drawn (%d vertices, at most %d)", int(g),
                      group.vertexCount, LIT_GROUP_MAX_VERTICES);
            refusalLogged = true;
        }
        // The no-graphics marker stands for a material that was never made.
        const bool drawable = fits && group.material && !IsNoGraphicsMaterial(group.material);
        if (drawable && nt > 0) {
            const bool reflective = group.flags & LIT_GROUP_REFLECTIVE;
            // Every flush takes the group's vertices again, so a group of more triangles than
            // one batch holds goes in several.
            for (size_t t0 = 0; t0 < nt; t0 += LIT_BATCH_TRIANGLES) {
                BeginBatch3D(group.material, 0, 0);
                // The number the batch gave the group's first vertex. Triangles add their own
                // numbers to it, which relies on the batch numbering vertices consecutively.
                int base = -1;
                for (size_t i = 0; i < nv; i++) {
                    const LitVertexRecord& lv = vertices[firstVertex + i];
                    float u = lv.u, v = lv.v;
                    // The reflection replaces local copies; the stored u and v remain.
                    if (reflective)
                        ReflectionTexCoords(lv, &u, &v);
                    const int index = AddVertex3D(
                        float(lv.position[0]) / 65536.0f, float(lv.position[1]) / 65536.0f,
                        float(lv.position[2]) / 65536.0f, u, v, lv.litColour);
                    if (i == 0)
                        base = index;
                }
                const size_t t1 = std::min(nt, t0 + LIT_BATCH_TRIANGLES);
                for (size_t t = t0; t < t1; t++) {
                    const LitTriangle& tri = triangles[firstTriangle + t];
                    // In a group without vertices no triangle passes this test, so base is not
                    // used while it is still -1.
                    bool inside = true;
                    for (int32_t k : tri.v)
                        inside = inside && k >= 0 && size_t(k) < nv;
                    // The second and third corners change places, so the batch gets the reverse of
                    // the stored winding.
                    if (inside)
                        AddTriangle3D(base + tri.v[0], base + tri.v[2], base + tri.v[1]);
                }
                FlushBatch3D();
            }
        }
        // Skipped groups count as well, or those after them would read the wrong vertices and
        // triangles.
        firstVertex += nv;
        firstTriangle += nt;
    }
    // Comes after the groups have been flushed, and takes the mesh as a whole.
    RoadLightDrawLitMesh(*this);
}

void InstallMeshInstanceServices()
{
    // The caller owns the new placeholder and gives it back through FreeInstance. farDistance
    // stays -1, so its band has no outer limit.
    MeshRender.FarObject = [](int32_t nearDistance) -> MeshInstance* {
        auto* far = new FarPlaceholder;
        far->nearDistance = nearDistance;
        return far;
    };
    MeshRender.DrawInstance = [](MeshInstance* instance, int clip) {
        if (instance)
            instance->Draw(clip);
    };
    // Release and the destructor are virtual, so a lit mesh's arrays go too although the table
    // knows the base type alone.
    MeshRender.FreeInstance = [](MeshInstance* instance) {
        if (instance)
            instance->Release();
        delete instance;
    };
    // A null instance reports 0 here and -1 below, the band of a fresh instance.
    MeshRender.NearDistance = [](MeshInstance* instance) {
        return instance ? instance->nearDistance : 0;
    };
    MeshRender.FarDistance = [](MeshInstance* instance) {
        return instance ? instance->farDistance : -1;
    };
}
