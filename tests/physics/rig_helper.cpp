/*
 * Runs a single wheel on flat ground, without a car or track, for tyre tests. RigInit builds the
 * wheel and the mass it carries and must come first. RigRun then repeats RigSubStep, which feeds
 * the tyre force back into the hub's motion, and heats the tyre between groups of substeps.
 */
#include "physics/rig_helper.h"

#include <cmath>

void RigInit(WheelRig& rig, int tyreType, float coldPressurePa, float loadN)
{
    BuildResponseCurves();
    WheelDefConstruct(rig.def);
    WheelDef& d = rig.def;
    d.TyreWidth = 0.2f;
    d.AspectRatio = 0.5f;
    d.RimRadius = 0.2f;
    d.RimWidth = 0.18f;
    d.HubWidth = 0.05f;
    d.TyreType = tyreType;
    // The tyre radius is not set by hand; it is read further down, so the geometry has to be built
    // before.
    BuildTyreGeometry(d, d.HubWidth, nullptr, false, false);
    WheelDefHeatAreas(d, false);

    WheelStateInit(rig.wheel);
    WheelState& w = rig.wheel;
    w.SuspensionType = 0;
    w.SideProbeSide = 1.0f;
    w.UnsprungMass = 20.0f;
    w.WheelInertia = 1.2f;
    w.ColdPressure = coldPressurePa;
    w.AirMass = WheelAirMass(d, coldPressurePa);
    w.SteerAxis = {0.0f, 0.0f, 1.0f};
    w.AxleDir = {1.0f, 0.0f, 0.0f};
    w.CentreOffset = {0.0f, 0.0f, -d.TyreRadius};  // to the middle of the tread
    w.TravelAxis = {0.0f, 0.0f, 1.0f};
    WheelStateSetup(w, d, false);
    w.SurfaceKind = 0;
    // No probe runs here: contact, normals and grip are written by hand for level ground.
    w.ProbeTouch = 1;
    w.TyreSurface.Normal = w.TyreSurface.NormalA = w.TyreSurface.NormalB = {0.0f, 0.0f, 1.0f};
    w.TyreSurface.Grip = w.TyreSurface.GripA = w.TyreSurface.GripB =
        SurfaceGrip(d.TyreType, w.SurfaceKind);

    // Gravity is negative, hence the sign. A wheel force equal to loadN then cancels gravity
    // exactly.
    rig.hubMass = loadN / -RIG_GRAVITY;
    rig.hub = {0.0f, 0.0f, d.TyreRadius};
    rig.hubVel = {0.0f, 0.0f, 0.0f};
    rig.holdSpeed = false;
    rig.steerTorque = 0.0f;
    // Scaled by the mass, so the values per kilogram are the same for every load.
    rig.body.Stiffness = 300.0f * rig.hubMass;
    rig.body.FrictionScale = 1.0f;
    rig.body.Damping = 15.0f * rig.hubMass;
    w.PrevCentre = {0.0f, 0.0f, 0.0f};
    w.DragAnchor = w.SideAnchor = w.PrevCentre;
}

void RigSubStep(WheelRig& rig, float driveTorque, float brakeTorque)
{
    WheelState& w = rig.wheel;
    // The ground plane under the tread's middle.
    w.TyreSurface.SurfPos = w.TyreSurface.SurfPosA =
        w.TyreSurface.SurfPosB = {rig.hub.x, rig.hub.y, 0.0f};
    Matrix3 orient = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    Vec3 force = {0.0f, 0.0f, 0.0f};
    w.WheelTorque = driveTorque;
    const TyreStep step = {TyreMode::Full, false,   RIG_DT,    1.0f / RIG_DT,
                           RIG_GRAVITY,    &orient, &rig.body, &rig.steerTorque};
    TyreForces(w, rig.def, step, rig.hub, brakeTorque, force);
    // The hub carries the load; the wheel force acts on it.
    Vec3 acc = {w.WheelForce.x / rig.hubMass, w.WheelForce.y / rig.hubMass,
                w.WheelForce.z / rig.hubMass + RIG_GRAVITY};
    // Velocity changes before position, so the new speed moves the hub within the same substep.
    rig.hubVel.z += acc.z * RIG_DT;
    // A held speed ignores the tyre's push along y, while the hub still moves vertically.
    if (!rig.holdSpeed)
        rig.hubVel.y += acc.y * RIG_DT;
    rig.hub.y += rig.hubVel.y * RIG_DT;
    rig.hub.z += rig.hubVel.z * RIG_DT;
}

// One step is 20 substeps and 0.01 s of heating, so 100 steps heat for 1 s.
void RigRun(WheelRig& rig, int steps, float driveTorque, float brakeTorque)
{
    for (int s = 0; s < steps; s++) {
        for (int i = 0; i < 20; i++)
            RigSubStep(rig, driveTorque, brakeTorque);
        // The flow factor is 1 at rest and 5 at 24 m/s, in either direction.
        float airFlow = std::sqrt(1.0f + std::fabs(rig.hubVel.y));
        WheelHeatStep(rig.wheel, rig.def, 0.01f, airFlow, false);
    }
}

// The force of the latest substep; positive pushes the hub towards +y.
float RigLongForce(const WheelRig& rig)
{
    return rig.wheel.WheelForce.y;
}
