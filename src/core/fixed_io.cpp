// The fixed-point records read and written through data files.
#include "core/datafile.h"
#include "core/fixed.h"

bool ReadFxVector(DataFile& file, FxVector& v)
{
    // Filled locally so that a failure at the second or third component cannot leave v half
    // replaced.
    FxVector r;
    r.x = ReadInt(file);
    r.y = ReadInt(file);
    r.z = ReadInt(file);
    if (!DataFileOk(file))
        return false;
    v = r;
    return true;
}

void WriteFxVector(const FxVector& v, DataFile& file)
{
    // Must keep the x, y, z order in which ReadFxVector reads.
    WriteInt(file, v.x);
    WriteInt(file, v.y);
    WriteInt(file, v.z);
}

bool ReadFxMatrix(DataFile& file, FxMatrix& m)
{
    FxMatrix r;
    for (auto& row : r.m) {
        for (int32_t& e : row)
            e = ReadInt(file);
    }
    if (!DataFileOk(file))
        return false;
    m = r;
    return true;
}

bool ReadFxTransform(DataFile& file, FxTransform& t)
{
    FxTransform r;
    // The matrix precedes the origin in the data; t changes only once both have succeeded.
    if (!ReadFxMatrix(file, r.m) || !ReadFxVector(file, r.origin))
        return false;
    t = r;
    return true;
}
