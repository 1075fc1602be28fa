// The car selection screen's pictures of the twenty cars: each car's drawn body (level 0 with
// its part model) in its default skin, on its wheels, seen from the front right and a little
// above, on a light studio floor that fades into a grey backdrop. Drawn by the processor with
// perspective, a depth buffer and 2 x 2 samples per pixel, from code only (our own sine and
// cosine), so every build writes the same bytes. The field map is CARPICTURES.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int CAR_PICTURE_SIDE = 512;  // pixels, square
// The rows the screen shows (texture v); the car is framed inside them.
inline constexpr float CAR_PICTURE_BAND_TOP = 0.3f;
inline constexpr float CAR_PICTURE_BAND_BOTTOM = 0.7f;
inline constexpr int CAR_PICTURE_QUALITY = 90;  // JPEG quality

// The file names the screen loads for a car code: "x_<code>.jpg" (colour) and "x_<code>.jbw"
// (grey).
std::string CarColourPictureName(const char* code);
std::string CarGreyPictureName(const char* code);

// RGBA pixels (alpha 255) of car index 0..19, CAR_PICTURE_SIDE square, row 0 the top. False
// for an index out of range.
bool MakeCarSelectPicture(int carIndex, std::vector<uint8_t>* rgba);

// The grey copy in place: the luminance 0.299 R + 0.587 G + 0.114 B (rounded) in red, green
// and blue, as the texture loader's grey decode sees the colour picture.
void MakeGreyPicture(std::vector<uint8_t>* rgba);

// Writes both pictures of every car into <folder>/pic (made when missing). False with the
// reason on the first failure.
bool WriteCarSelectPictures(const char* folder, std::string* error);
