// The physics world step: one fixed step of 0.01 s over the listed bodies.
//
// The list holds the cars of the race and the track objects that were set moving, in join
// order, which is also the stepping order; the same inputs in the same order give the same
// bits on every machine. Nothing in the step allocates or reads a clock.
#pragma once

#include <cstdint>

struct PhysObj;

inline constexpr int PHYS_LIST_MAX = 80;
inline constexpr float PHYS_STEP = 0.01f;  // s

struct PhysList {
    int32_t Warn = 1;   // 1 while "Too many physics objects" may be shown
    int32_t Count = 0;  // 0..PHYS_LIST_MAX
    PhysObj* Entries[PHYS_LIST_MAX] = {};
};

// The list in use, or null.
extern PhysList* CurrentPhysList;

// Zeroes the whole record; the warn flag is left at 1.
void PhysListClearAll(PhysList& list);
// Warn flag 1, count 0, then the car of every player slot that has one, in slot order.
void PhysListFillCars(PhysList& list);
void PhysListSetCurrent(PhysList* list);
void PhysListClearCurrent();
// Appends without a duplicate check and without a prepare; 0 when the list is full.
int PhysListPush(PhysList& list, PhysObj* obj);
// Removes the first entry equal to obj, keeping the order of the rest; 1 if found.
int PhysListRemove(PhysList& list, PhysObj* obj);
// 0 if obj is already listed. Otherwise appends it and runs its prepare for 0.01 s;
// when the list is full, prints "Too many physics objects" once (until the list has shrunk
// to 32 or fewer) and answers 0.
int PhysListAdd(PhysList& list, PhysObj* obj);
// Adds other when its bounding sphere and box overlap obj's (both ways); PhysListAdd's
// answer, else 0.
int PhysPairCheck(PhysList& list, PhysObj* obj, PhysObj* other);
// 0 when another listed awake object overlaps obj, else 1.
int PhysListCanPlace(const PhysList& list, const PhysObj* obj);
// One step of 0.01 s; frameLast is nonzero on the last step of a frame.
void PhysWorldStep(PhysList& list, int frameLast);
