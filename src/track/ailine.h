// The racing line's per-node record: one per path node, laid over the path ring. The AI
// builds them from its racing line file; the curves along the path read and write them.
#pragma once

#include <cstdint>

#include "core/fixed.h"

// 88 bytes, one per path node; hot while the AI plans and drives.
struct AiLineNode {
    float Offset = 0.0f;         // lateral offset of the line from the node, m, right positive
    float Speed = 0.0f;          // planned speed, m/s
    float Curvature = 0.0f;      // signed, 1/m
    float VertCurvature = 0.0f;  // 1/m, negative over a crest
    float OuterGripA = 0.0f;     // rear axle's outer tyres' grip for this corner
    float OuterGripB = 0.0f;     // front axle's
    float Bank = 0.0f;           // sine of the road's tilt across the line
    float Slope = 0.0f;          // sine of the slope along the track, positive uphill
    float BankFactor = 1.0f;     // 1 + |Bank| leaning into the corner, 1 - |Bank| away
    float Spacing = 0.0f;        // 2D distance to the next node, m
    float SurfaceDrag = 0.0f;    // ground-drag factor of OuterKind
    uint8_t LeftKind = 0, RightKind = 0;  // surface kinds under the car's edges (above 11: 0)
    uint8_t OuterKind = 0;                // kind on the outside of the corner
    uint8_t OuterFlag = 0;                // 0 hard, 1 loose
    uint8_t BrakeLevel = 0;               // 0..255 share of full braking planned here
    uint8_t ThrottleLevel = 0;            // 0..255 share of full throttle (display only)
    uint8_t Spare[2] = {0, 0};
    FxVector Point = {0, 0, 0};   // the line's point, 16.16 m
    float Dir[3] = {0, 0, 0};     // unit direction of the line, z 0
    float Normal[3] = {0, 0, 0};  // unit surface normal
};
static_assert(sizeof(AiLineNode) == 88);
