#include "zyndata/helmet_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/os/folders.h"
#include "zyndata/data_folder.h"
#include "zyndata/vob_file.h"

namespace {

// Half-axes of the shell in metres: across (x), along (y, forwards) and up (z). The origin is
// the middle of the head.
constexpr float RADIUS_X = 0.135f, RADIUS_Y = 0.15f, RADIUS_Z = 0.145f;
// The shell reaches down to this angle from the top (degrees); below it is open.
constexpr float SHELL_BOTTOM = 118.0f;
// The visor: from the front round to this angle, between these angles from the top.
constexpr float VISOR_SIDE = 58.0f, VISOR_TOP = 62.0f, VISOR_BOTTOM = 96.0f;
constexpr float PI = 3.14159265f;

struct LevelShape {
    int rings;     // bands from the top down
    int segments;  // steps from the front round one side to the back
    int farMetres;
};
constexpr LevelShape LEVELS[HELMET_LODS] = {{12, 14, 4}, {8, 10, 12}, {5, 6, 40}, {3, 4, 300}};

enum { PART_SHELL = 0, PART_VISOR = 1 };

// Point of the shell at angle theta from the top and phi from the front (radians), on the
// +x side; a twin at -x.
int ShellPoint(ObjectModel& m, float theta, float phi)
{
    float x = RADIUS_X * std::sin(theta) * std::sin(phi);
    if (std::fabs(x) < 1e-4f)
        x = 0.0f;
    return VobAddPoint(m, x, RADIUS_Y * std::sin(theta) * std::cos(phi), RADIUS_Z * std::cos(theta),
                       true);
}

void AddLevel(ObjectModel& m, int lod, const LevelShape& s)
{
    const float bottom = SHELL_BOTTOM * PI / 180.0f;
    const int top = ShellPoint(m, 0.0f, 0.0f);
    // rows[r][k]: ring r (1..rings), step k (0..segments).
    std::vector<std::vector<int>> rows(size_t(s.rings) + 1);
    rows[0].assign(size_t(s.segments) + 1, top);
    for (int r = 1; r <= s.rings; r++)
        for (int k = 0; k <= s.segments; k++)
            rows[size_t(r)].push_back(ShellPoint(m, bottom * float(r) / float(s.rings),
                                                 PI * float(k) / float(s.segments)));
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    for (int r = 0; r < s.rings; r++)
        for (int k = 0; k < s.segments; k++) {
            const float theta = bottom * (float(r) + 0.5f) / float(s.rings) * 180.0f / PI;
            const float phi = 180.0f * (float(k) + 0.5f) / float(s.segments);
            const int part = theta > VISOR_TOP && theta < VISOR_BOTTOM && phi < VISOR_SIDE
                                 ? PART_VISOR
                                 : PART_SHELL;
            const uint16_t a = uint16_t(rows[size_t(r)][size_t(k)]);
            const uint16_t b = uint16_t(rows[size_t(r)][size_t(k) + 1]);
            const uint16_t c = uint16_t(rows[size_t(r) + 1][size_t(k)]);
            const uint16_t d = uint16_t(rows[size_t(r) + 1][size_t(k) + 1]);
            if (r > 0)
                VobAddOutwardTriangle(m, a, b, d, centre, part, lod, TRI_TWIN);
            VobAddOutwardTriangle(m, a, d, c, centre, part, lod, TRI_TWIN);
        }
}

void Fill(std::vector<uint8_t>* rgba, int size, uint8_t r, uint8_t g, uint8_t b)
{
    rgba->assign(size_t(size) * size_t(size) * 4, 255);
    for (size_t i = 0; i < rgba->size(); i += 4) {
        (*rgba)[i] = r;
        (*rgba)[i + 1] = g;
        (*rgba)[i + 2] = b;
    }
}

void Paint(std::vector<uint8_t>* rgba, int size, int x, int y, const uint8_t c[3])
{
    uint8_t* p = &(*rgba)[(size_t(y) * size_t(size) + size_t(x)) * 4];
    p[0] = c[0];
    p[1] = c[1];
    p[2] = c[2];
}

}  // namespace

const char* const HelmetDesignNames[] = {"RED", "BLUE", "CHECK"};
const int HelmetDesignCount = int(sizeof HelmetDesignNames / sizeof HelmetDesignNames[0]);

void BuildHelmetModel(ObjectModel& m)
{
    ObjectModelInit(&m);
    std::snprintf(m.name, sizeof m.name, "helmet");
    m.flags = MODEL_FRESH_FLAGS | MODEL_NO_GROUPS;
    m.groupCount = 1;
    m.lodCount = HELMET_LODS;
    for (int i = 0; i < HELMET_LODS; i++)
        m.lodFar[i] = LEVELS[i].farMetres * 65536;
    const int skin = VobAddTexture(m, "DEFAULT", true);
    const int glass = VobAddTexture(m, "s_env", false);
    const int shellMaterial = VobAddMaterial(m, "shell", skin, false);
    const int visorMaterial = VobAddMaterial(m, "visor", glass, false);
    // Both sides take the side view of the picture: u along the helmet (back to front), v up.
    const float low = RADIUS_Z * std::cos(SHELL_BOTTOM * PI / 180.0f);
    const int shell = VobAddSurface(m, "shell", 3, -RADIUS_Y, RADIUS_Y, low, RADIUS_Z,
                                    shellMaterial, shellMaterial);
    const int visor = VobAddSurface(m, "visor", 3, -RADIUS_Y, RADIUS_Y, low, RADIUS_Z,
                                    visorMaterial, visorMaterial);
    VobAddPart(m, "shell", shell, 255, 255, 255);
    VobAddPart(m, "visor", visor, 40, 46, 60);
    for (int lod = 0; lod < HELMET_LODS; lod++)
        AddLevel(m, lod, LEVELS[lod]);
}

void MakeHelmetDesign(int design, int size, std::vector<uint8_t>* rgba)
{
    static const uint8_t WHITE[3] = {235, 235, 235}, YELLOW[3] = {240, 200, 30},
                         BLACK[3] = {20, 20, 24};
    switch (design) {
    case 0:  // red with a yellow band round the middle and a white crown
        Fill(rgba, size, 200, 30, 30);
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++) {
                if (std::abs(y - size / 2) < size / 12)
                    Paint(rgba, size, x, y, YELLOW);
                else if (std::abs(x - size / 2) < size / 16 && (y < size / 6 || y > size * 5 / 6))
                    Paint(rgba, size, x, y, WHITE);
            }
        break;
    case 1:  // blue with two white bands
        Fill(rgba, size, 30, 70, 190);
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++)
                if (std::abs(std::abs(y - size / 2) - size / 6) < size / 24)
                    Paint(rgba, size, x, y, WHITE);
        break;
    default:  // black and white checks
        Fill(rgba, size, WHITE[0], WHITE[1], WHITE[2]);
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++)
                if (((x * 8 / size) + (y * 8 / size)) % 2)
                    Paint(rgba, size, x, y, BLACK);
        break;
    }
}

bool WriteHelmetFiles(const char* folder, std::string* error)
{
    const std::string root = folder;
    if (!MakeFolder((root + "/hmn").c_str(), error))
        return false;
    ObjectModel model;
    BuildHelmetModel(model);
    const bool written =
        WriteVobFile((root + "/hmn/helmet.kde").c_str(), model, OBJECT_MODEL_VERSION, error);
    ObjectModelFree(&model);
    if (!written)
        return false;
    std::vector<uint8_t> rgba;
    for (int i = 0; i < HelmetDesignCount; i++) {
        MakeHelmetDesign(i, DEFAULT_SKIN_SIZE, &rgba);
        const std::string path = root + "/skins/HEL_" + HelmetDesignNames[i] + ".jpg";
        if (!WriteJpegFile(path.c_str(), rgba.data(), DEFAULT_SKIN_SIZE, DEFAULT_SKIN_SIZE, 90,
                           error))
            return false;
    }
    return true;
}
