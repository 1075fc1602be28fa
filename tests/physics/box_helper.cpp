#include "box_helper.h"

void MakeBoxHull(PhysObj& obj, float hx, float hy, float hz)
{
    PhysObjAllocPoints(obj, 8, 12);
    // Corner i has x = +hx when bit 0 is set, y = +hy for bit 1, z = +hz for bit 2.
    for (int i = 0; i < 8; ++i) {
        obj.Points[i].BodyPos = {(i & 1) ? hx : -hx, (i & 2) ? hy : -hy, (i & 4) ? hz : -hz};
    }
    // Two triangles per face, counter-clockwise seen from outside.
    static const int faces[6][4] = {
        {0, 2, 3, 1},  // -z
        {4, 5, 7, 6},  // +z
        {0, 1, 5, 4},  // -y
        {2, 6, 7, 3},  // +y
        {0, 4, 6, 2},  // -x
        {1, 3, 7, 5},  // +x
    };
    for (int f = 0; f < 6; ++f) {
        const int* q = faces[f];
        HullTriangle& a = obj.Triangles[2 * f];
        HullTriangle& b = obj.Triangles[2 * f + 1];
        a.Corners[0] = &obj.Points[q[0]];
        a.Corners[1] = &obj.Points[q[1]];
        a.Corners[2] = &obj.Points[q[2]];
        b.Corners[0] = &obj.Points[q[0]];
        b.Corners[1] = &obj.Points[q[2]];
        b.Corners[2] = &obj.Points[q[3]];
    }
    PhysObjHullNormals(obj);
}

void MakeBox(PhysObj& obj, float hx, float hy, float hz, float density, Vec3 pos,
             const Matrix3& orient)
{
    PhysObjInitCommon(obj, 1, 1, nullptr);
    MakeBoxHull(obj, hx, hy, hz);
    obj.Stiffness = BOX_STIFFNESS;
    obj.FrictionScale = BOX_FRICTION;
    obj.Damping = BOX_DAMPING;
    PhysObjBounds(obj);
    PhysObjFromShape(obj, density);
    obj.Orient = orient;
    obj.PredOrient = orient;
    obj.Pos = FxFromVec3(pos);
    obj.PredPos = obj.Pos;
    PhysObjReset(obj);
    // Probes as a placed object's are built: from the centre of mass to each point.
    const FxVector origin = {0, 0, 0};
    FxVector cm;
    MatrixApplyToFx(orient, obj.CentreOfMass, origin, cm);
    for (int i = 0; i < obj.PointCount; ++i) {
        FxVector rel;
        MatrixApplyToFx(orient, obj.Points[i].BodyPos, origin, rel);
        obj.Points[i].Contact.WorldPos = FxAdd(obj.Pos, rel);
        obj.Points[i].Contact.Probe = FxSub(rel, cm);
    }
}
