/*
 * Builds a small box model and carries models through the file format and back, so that a test can
 * alter a model, write it and see what the reader makes of it. The bytes come from the real writer
 * by way of a temporary file. For reading they are presented as a memory image, whose header
 * supplies the version that the model reader needs.
 */
#include "model/model_helper.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "common/testfiles.h"
#include "core/datafile.h"
#include "zyndata/vob_file.h"

void MakeBoxModel(ObjectModel& m, float hx, float hy, float hz, int lod)
{
    ObjectModelInit(&m);
    std::snprintf(m.name, sizeof m.name, "box");
    m.flags |= MODEL_NO_GROUPS;
    // The LOD index has to stay below the count, so LOD 0 needs a count of 1.
    m.lodCount = static_cast<uint16_t>(lod + 1);
    m.groupCount = 1;
    int tex = VobAddTexture(m, "paint", false);
    int mat = VobAddMaterial(m, "sM1paint", tex, false);
    int surf = VobAddSurface(m, "side", 3, -hy, hy, -hz, hz, mat, mat);
    int part = VobAddPart(m, "body", surf, 255, 255, 255);
    const uint16_t p0 = uint16_t(VobAddPoint(m, hx, -hy, -hz, true));
    const uint16_t p1 = uint16_t(VobAddPoint(m, hx, hy, -hz, true));
    const uint16_t p2 = uint16_t(VobAddPoint(m, hx, hy, hz, true));
    const uint16_t p3 = uint16_t(VobAddPoint(m, hx, -hy, hz, true));
    const uint16_t T = REF_TWIN;
    const float c[3] = {0, 0, 0};
    // Marked as twins, these two triangles close the left side as well. With the eight below, 10
    // stored triangles stand for twelve.
    VobAddOutwardTriangle(m, p0, p1, p2, c, part, lod, TRI_TWIN);
    VobAddOutwardTriangle(m, p0, p2, p3, c, part, lod, TRI_TWIN);
    // REF_TWIN in a reference means the point's mirror image at -hx, so each of these faces spans
    // from the right side to the left.
    const uint16_t faces[4][4] = {{p3, p2, uint16_t(p2 | T), uint16_t(p3 | T)},   // top
                                  {p0, p1, uint16_t(p1 | T), uint16_t(p0 | T)},   // bottom
                                  {p1, p2, uint16_t(p2 | T), uint16_t(p1 | T)},   // front
                                  {p0, p3, uint16_t(p3 | T), uint16_t(p0 | T)}};  // back
    for (const auto& q : faces) {
        VobAddOutwardTriangle(m, q[0], q[1], q[2], c, part, lod);
        VobAddOutwardTriangle(m, q[0], q[2], q[3], c, part, lod);
    }
}

std::vector<uint8_t> VobBytes(const ObjectModel& m, int version)
{
    TempDir dir("zynvob");
    const std::string path = dir / "model.vob";
    // A failed write yields no bytes at all, which the caller sees as an empty vector.
    if (!WriteVobFile(path.c_str(), m, version))
        return {};
    return ReadFileBytes(path);
}

bool ReadVobBytes(ObjectModel& m, const std::vector<uint8_t>& bytes, const char* baseCode,
                  std::string* error, int clearPlacement)
{
    DataFile f;
    int version = 0;
    // This fills in the version, so it has to come before the read that uses it.
    SetMemoryImage(f, bytes.data(), bytes.size(), &version);
    ObjectModelInit(&m);
    return ObjectModelRead(&m, f, version, clearPlacement, 0, 1, baseCode, error);
}
