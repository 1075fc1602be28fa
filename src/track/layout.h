// Layout objects and layout files.
//
// Declared so far: the route state that the physics world step reads.
#pragma once

// A layout route with a start object is active (autocross).
extern int AutocrossActive;
