// Training lessons.
//
// Declared so far: what the physics contact update reads and calls.
#pragma once

struct Car;

// The car driven in the running lesson, or null.
extern Car* LessonCar;

// The lesson car collided with another car.
void LessonCarCollision();
// The lesson car took the wrong route or drove into a restricted area (the layout penalty).
void LessonWrongRoute();

// 0 no lesson; 2 and 3 once a lesson session has ended.
extern int LessonState;
