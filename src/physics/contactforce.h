// The spring-damper force of one contact point of a body against the surface under it, for
// the objects' contact pass and the car's sub-step, which runs it point by point together
// with its blend of the surfaces and its sums.
#pragma once

#include <cstddef>

#include "physics/physobj.h"
#include "physics/vec3.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The body's pose and material, read once per pass.
struct ContactBody {
    Matrix3 orient;
    Vec3 disp;
    float stiffness, damping, frictionScale;
#if defined(__SSE2__)
    // The orientation's columns and the displacement in the x, y, z lanes, the fourth lane
    // zero: a point's world position is three products and sums per lane, each lane with the
    // operations of MatrixApply in their order.
    __m128 col0, col1, col2, disp4;
#endif
};

inline ContactBody ContactBodyOf(const PhysObj& obj)
{
    ContactBody b;
    b.orient = obj.Orient;
    b.disp = obj.Disp;
    b.stiffness = obj.Stiffness;
    b.damping = obj.Damping;
    b.frictionScale = obj.FrictionScale;
#if defined(__SSE2__)
    const Matrix3& m = obj.Orient;
    b.col0 = _mm_setr_ps(m.m[0][0], m.m[1][0], m.m[2][0], 0.0f);
    b.col1 = _mm_setr_ps(m.m[0][1], m.m[1][1], m.m[2][1], 0.0f);
    b.col2 = _mm_setr_ps(m.m[0][2], m.m[1][2], m.m[2][2], 0.0f);
    b.disp4 = _mm_setr_ps(obj.Disp.x, obj.Disp.y, obj.Disp.z, 0.0f);
#endif
    return b;
}

// The vector stores below write a field and the next one along.
static_assert(offsetof(ContactPoint, Force) == 12 && offsetof(ContactPoint, Anchor) == 24 &&
                  offsetof(ContactPoint, PrevDepth) == 36,
              "ContactPoint: BodyPos, Force, Anchor and PrevDepth follow one another");

// A point in the surface by depth metres at pos: its spring-damper and friction force.
void ContactPointPush(ContactPoint& p, const ContactBody& b, Vec3 pos, float depth, float dt);

// Sets the point's force (N, world), anchor, depth and state for a sub-step of dt seconds;
// an object under the point takes the opposite impulse.
inline void ContactPointForce(ContactPoint& p, const ContactBody& b, float dt)
{
    p.Sliding = 0;
#if defined(__SSE2__)
    // BodyPos and the Force.x after it; lane 3 is masked out of the position.
    const __m128 bp = _mm_loadu_ps(&p.BodyPos.x);
    const __m128 rotated = _mm_add_ps(_mm_add_ps(_mm_mul_ps(b.col0, _mm_shuffle_ps(bp, bp, 0x00)),
                                                 _mm_mul_ps(b.col1, _mm_shuffle_ps(bp, bp, 0x55))),
                                      _mm_mul_ps(b.col2, _mm_shuffle_ps(bp, bp, 0xAA)));
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 pos4 = _mm_and_ps(_mm_add_ps(b.disp4, rotated), xyz);
    if (!p.Touching) {
        // Force and Anchor.x zero, then Anchor the position and PrevDepth lane 3's zero.
        _mm_storeu_ps(&p.Force.x, _mm_setzero_ps());
        _mm_storeu_ps(&p.Anchor.x, pos4);
        p.State = CONTACT_NONE;
        return;
    }
    float f[4];
    _mm_storeu_ps(f, pos4);
    Vec3 pos = {f[0], f[1], f[2]};
#else
    Vec3 pos = Vec3Add(b.disp, MatrixApply(b.orient, p.BodyPos));
#endif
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
