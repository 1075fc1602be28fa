/*
 * Loads, places and draws models that turn with the wind. Reading stores the height and definition
 * index; ComputeBounds then derives the transform's origin, the bounding sphere and a random
 * starting spin. Draw skips clipped instances, builds the drawable on first use, and takes the
 * facing and spin from the shared WindFrame. SetPosition changes only X and Y, so the origin and
 * sphere follow at the next ComputeBounds.
 */
#include "track/instance.h"

#include <cmath>

#include "core/datafile.h"
#include "model/objectmodel.h"
#include "physics/physhull.h"
#include "track/meshentity.h"
#include "track/objectdef.h"
#include "track/trees.h"

InstanceRenderTable InstanceRender;

namespace {

// Largest height (metres) taken from a file: keeps the origin inside 16.16.
constexpr float MAX_FILE_HEIGHT = 32000.0f;

// Radians to a 16-bit angle word (x 10430, truncated toward zero); a value with no angle
// (not finite, or beyond the 32-bit range) reads as 0.
int32_t AngleWord(float radians)
{
    const float a = radians * 10430.0f;
    // 2147483520 is the largest float below 2^31, so the cast cannot overflow; the negated
    // comparison also catches NaN. A quarter turn, 1.5708, gives 16383.
    if (!(std::fabs(a) < 2147483520.0f))
        return 0;
    return int32_t(a);
}

}  // namespace

ObjectInstance* ObjectInstanceNew(int32_t x, int32_t y)
{
    return NewEntityAt<ObjectInstance>(x, y);
}

WorldEntity* NewObjectInstance(int32_t x, int32_t y, int32_t)
{
    return ObjectInstanceNew(x, y);
}

ObjectDef* ObjectInstance::ModelDef() const
{
    ObjectDef* def = ObjectDefAt(InstDefIndex);
    if (!def || def->ObjKind != OBJ_KIND_MODEL || !def->Model)
        return nullptr;
    return def;
}

void ObjectInstance::FreeModel()
{
    if (InstModel && MeshRender.FreeInstance)
        MeshRender.FreeInstance(InstModel);
    InstModel = nullptr;
}

bool ReadObjectInstanceBody(ObjectInstance& inst, DataFile& f, std::string* error)
{
    const float height = ReadFloat(f);
    const int32_t word = ReadInt(f);
    const int32_t def = ReadInt(f);
    auto fail = [&](const char* message) {
        if (error)
            *error = message;
        return false;
    };
    if (!DataFileOk(f))
        return fail("Object instance past the end of the file");
    if (!std::isfinite(height) || std::fabs(height) > MAX_FILE_HEIGHT)
        return fail("Object instance height out of range");
    if (def != -1 && !ObjectDefAt(def))
        return fail("Object instance names a missing object definition");
    inst.InstHeight = height;
    inst.InstWord = word;
    inst.InstDefIndex = def;
    // Draw builds a drawable only when InstModel is null, so the old one must go or the previous
    // definition's model would still be shown. With -1, Draw returns before using it.
    if (def != -1)
        inst.FreeModel();
    return true;
}

void ObjectInstance::Read(DataFile& file, int)
{
    // Static, so the pointer given to EntityReadFail still points to live text after this call
    // returns.
    static std::string why;
    if (!ReadObjectInstanceBody(*this, file, &why))
        EntityReadFail(why.c_str());
}

void ObjectInstance::GetPosition(FxVector& position, uint32_t& heading)
{
    position = {X, Y, 0};
    heading = 0;
}

void ObjectInstance::SetPosition(const FxVector& xy, uint32_t)
{
    X = xy.x;
    Y = xy.y;
}

void ObjectInstance::ComputeBounds()
{
    // Without a usable model the bounds stay a single point of radius 0.
    MinX = MaxX = X;
    MinY = MaxY = Y;
    Radius = 0;
    Centre = ReferenceOrigin;
    const ObjectDef* def = ModelDef();
    if (!def)
        return;
    InstTransform.origin = {X, Y, FxFromFloat(InstHeight)};
    InstTransform.m = IdentityFxMatrix;
    FxVector local;
    int32_t radius = 0;
    HullBounds(*def->Model, local, radius);
    Radius = radius;
    FxTransformPoint(InstTransform, local, Centre);
    // Instances start at different angles.
    SpinAngle = uint16_t(NextFrameRandom());
}

int ObjectInstanceSpin(ObjectInstance& inst, uint8_t stepLow, float strengthRoot)
{
    // The 8-bit subtraction handles the counter's wrap: from 250 to 3 is 9 steps, which the limit
    // then cuts down.
    int n = uint8_t(stepLow - inst.LastStep);
    if (n > WIND_CATCH_UP_STEPS)
        n = WIND_CATCH_UP_STEPS;
    inst.LastStep = stepLow;
    // With a strength root of 3 and 4 steps the turn is about 834.8, rounded to 835. A SpinAngle
    // of 100 then wraps to 64801.
    const int32_t turn = RoundToInt(INSTANCE_SPIN_PER_ROOT * strengthRoot * float(n));
    inst.SpinAngle = uint16_t(inst.SpinAngle - uint32_t(turn));
    return n;
}

void ObjectInstanceFaceWind(ObjectInstance& inst, float windBaseDir)
{
    FxRotationZ(inst.InstTransform.m, AngleWord(windBaseDir));
}

void ObjectInstance::Draw()
{
    if (InstDefIndex == -1)
        return;
    // A clipped instance leaves LastStep alone, so its spin pauses and the next visible draw
    // catches up by the limited number of steps at most.
    if (MeshRender.ClipTest && MeshRender.ClipTest(Centre, Radius) == 256)
        return;
    ObjectDef* def = ModelDef();
    if (!InstModel) {
        if (!def || !InstanceRender.Instantiate)
            return;
        InstModel = InstanceRender.Instantiate(def->Model);
        if (!InstModel)
            return;
    }
    ObjectInstanceFaceWind(*this, WindFrame.WindBaseDir);
    FxMatrix spin;
    // A model without sub-objects gets no spin matrix, and its spin state is not advanced.
    const bool hasSub = def && !def->Model->subObjects.empty();
    if (hasSub) {
        ObjectInstanceSpin(*this, WindFrame.StepLow, WindFrame.WindBaseStrengthRoot);
        FxRotationY(spin, SpinAngle);
    }
    if (InstanceRender.Draw)
        InstanceRender.Draw(InstModel, InstTransform, hasSub ? &spin : nullptr);
}
