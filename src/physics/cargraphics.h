// What the physics hands the car graphics at its own moments, through a table of functions
// that the renderer fills at start-up (render/carpieces.h). An empty entry does nothing, so
// the physics runs the same without graphics: the renderer keeps each car's drawing data
// beside the car, never inside it.
#pragma once

#include <cstdint>

struct Car;
struct CarColourRecord;
struct CarDefinition;
struct ObjectModel;
class WorldEntity;

// A definition the car reader has just taken in, and the car's choices about its looks.
struct CarLooksRead {
    // The definition read. Its drawing part (colour records, named values, animation set,
    // drawing colours, wheel drawing bytes, the rim model and the item table) is the
    // renderer's to take; the rim and item table may be moved out of it.
    CarDefinition* def = nullptr;
    // A reload of the definition header: only the colour records and named values are new.
    bool reload = false;
    int partAnimIndex = -1;
    int colourIndex = 0;  // -1 takes customColour
    const CarColourRecord* customColour = nullptr;
    uint32_t colourValue = 0;
};

struct CarGraphicsTable {
    // A definition was read into the car.
    void (*definitionRead)(Car& car, CarLooksRead& looks) = nullptr;
    // The car's body model (null: none) was attached, after the physics built its hull and
    // aerodynamic parts from it; graphics says whether drawable pieces are wanted.
    void (*bodyAttached)(Car& car, const ObjectModel* body, bool graphics) = nullptr;
    // A remote car took its first state record: the drawn position starts from its place.
    void (*remotePlaced)(Car& car) = nullptr;
    // The car is being destroyed: its drawing data goes with it.
    void (*carFreed)(Car& car) = nullptr;
    // The two nearby-object lists that the collision pass fills for the car shadows: emptied
    // once per frame, then each track body the car's last sub-step touched is appended.
    void (*nearClear)(Car* car) = nullptr;
    void (*nearAdd)(Car* car, WorldEntity* body) = nullptr;
};

extern CarGraphicsTable CarGraphics;
