// Making a car from its definition file "data\veh\<code>.veh": the stream is parsed and
// checked (physics/carfile.h), then copied into the car, whose setup is applied and which is
// placed.
#pragma once

#include <cstdint>

struct Car;
struct CarSetup;
struct CarColourRecord;
struct DataFile;

// Flags of ReadCarDefinition.
inline constexpr int CARREAD_RIGHT_HAND = 0x1;  // the driver sits on the right when he can

// The short name of the last car whose definition was read.
extern char LastCarRead[4];

// Makes the car of a car-table code (any case): a code that is not in the car table is
// refused before it becomes part of a path. The track world is set aside while the
// definition is read, so the placement looks at none. Null when the file is missing or
// refused (the reason is logged).
Car* CreateCarByName(const char* shortName);

// Reads the definition file at path (a car-table car's "data\veh\<code>.veh") into the car
// with the track world set aside, as ReadCarDefinition takes its choices; false when the file
// is missing, of another version or refused.
bool ReadCarFile(Car& car, const char* path, int flags, int partAnimIndex, int setupIndex,
                 const CarSetup* customSetup, int colourIndex, const CarColourRecord* customColour,
                 uint32_t colourValue, const char* plateText);

// Reads a definition stream into the car. setupIndex -1 takes customSetup, an index beyond
// the definition's setups takes the first ("Using default settings"). The drawing part of the
// definition and the colour choice (colourIndex, customColour, colourValue, partAnimIndex) go
// to the car graphics (physics/cargraphics.h), and the body model after the hull is built
// from it. With reload only the definition header is read (flags, class, engine, setups,
// colours, positions, dashboard, short name and definition bytes); wheels, axles and model
// stay. True when read.
bool ReadCarDefinition(Car& car, DataFile& f, int version, int flags, int partAnimIndex,
                       int setupIndex, const CarSetup* customSetup, int colourIndex,
                       const CarColourRecord* customColour, uint32_t colourValue,
                       const char* plateText, bool reload);
