// The pictures the program shares between its screens and its scene, made from code with fixed
// seeds: leaf sprites, racing line, brake discs, tyre, badge, dust, needle centre, light glow,
// start lamp, national flags, the interface's box pictures, the title logo and the menu
// backgrounds. Raw pictures (with their alpha companions) and JPEG files in data/pic/.
// INTERFACE.md maps every file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One picture being made: side x side (or width x height) RGBA, row 0 the top row.
struct PicImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// The shared pictures by texture name ("BUTTALPHA", "TYRE", ...): the picture, or false for a
// name that is not one of them.
bool MakeSharedPicture(const char* name, PicImage* out);
// The names MakeSharedPicture knows, in the order they are written.
const std::vector<std::string>& SharedPictureNames();
// The car models' own textures by name ("s_lamps", "trim", "glassALPHA", "interior", "WHEEL"):
// the picture, or false for another name.
bool MakeCarPicture(const char* name, PicImage* out);
const std::vector<std::string>& CarPictureNames();
// A menu background ("entry", "garage", ...), 1024 x 512.
bool MakeBackgroundPicture(const char* name, PicImage* out);
const std::vector<std::string>& BackgroundPictureNames();
// The national flags in the order of the flags sheet's cells (row by row, 5 a row).
const std::vector<std::string>& FlagSheetCountries();

// Writes every shared picture, car picture and background into <folder>/pic/.
bool WriteInterfacePictures(const char* folder, std::string* error);
