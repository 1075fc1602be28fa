// The spring-damper force of one contact point of a body against the surface under it, for
// the objects' contact pass and the car's sub-step, which runs it point by point together
// with its blend of the surfaces and its sums.
#pragma once

#include "physics/physobj.h"
#include "physics/vec3.h"

// The body's pose and material, read once per pass.
struct ContactBody {
    Matrix3 orient;
    Vec3 disp;
    float stiffness, damping, frictionScale;
};

inline ContactBody ContactBodyOf(const PhysObj& obj)
{
    return {obj.Orient, obj.Disp, obj.Stiffness, obj.Damping, obj.FrictionScale};
}

// A point in the surface by depth metres at pos: its spring-damper and friction force.
void ContactPointPush(ContactPoint& p, const ContactBody& b, Vec3 pos, float depth, float dt);

// Sets the point's force (N, world), anchor, depth and state for a sub-step of dt seconds;
// an object under the point takes the opposite impulse.
inline void ContactPointForce(ContactPoint& p, const ContactBody& b, float dt)
{
    p.Sliding = 0;
    Vec3 pos = Vec3Add(b.disp, MatrixApply(b.orient, p.BodyPos));
    float depth = p.Touching ? Vec3Dot(p.Normal, Vec3Sub(p.SurfPos, pos)) : 0.0f;
    if (!(depth > 0.0f)) {
        p.PrevDepth = 0.0f;
        p.Force = Vec3{0.0f, 0.0f, 0.0f};
        p.Anchor = pos;
        p.State = CONTACT_NONE;
        return;
    }
    ContactPointPush(p, b, pos, depth, dt);
}
