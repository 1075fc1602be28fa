// A simple driver for test harnesses and the demo tool: it follows the selected path of the
// loaded world node by node, steers toward a point some metres ahead on the path and holds a
// moderate speed that it lowers before bends. It is not the AI: no racing line, no braking
// plan, no traffic. It also notes the finish line and split crossings as it passes their nodes.
#pragma once

#include <cstdint>

struct Car;
struct Path;

struct PathDriver {
    const Path* Route = nullptr;
    int32_t Node = -1;          // node whose segment holds the car, -1 lost
    float CruiseSpeed = 22.0f;  // m/s on straights
    float LateralGrip = 4.0f;   // m/s^2 the speed in bends is planned for
    float LookAhead = 12.0f;    // metres to the steering target
    int Laps = 0;               // finish-line crossings after the start
    int LastSplit = 0;          // 0 none yet, k the k-th checkpoint, -1 the finish
    int Crossed = 0;            // set by the step that crossed a timing line: 1..3 split, 4 finish
};

// Finds the car's node on the world's selected path; false when the car is off every node.
bool PathDriverStart(PathDriver& driver, const Car& car);
// Moves the node on as the car passes node lines, notes crossings, then sets the car's
// throttle, brake and steering. Gears stay the caller's.
void PathDriverStep(PathDriver& driver, Car& car);
// The car's heading in radians (0 along +y, growing toward -x), and a path node's.
float CarHeading(const Car& car);
