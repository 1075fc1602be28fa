// Pictures of the venues' scenery in the data folder's picture folder (data/pic): the
// advertising board pictures each venue's boards show and the cloth designs of the flags at
// the finish. All are made from code (bold shapes, stripes and made-up words in a blocky
// letter face) and written as JPEG files, the same bytes on every build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VenueDesc;

inline constexpr int BOARD_PICTURE_WIDTH = 512;  // pixels
inline constexpr int BOARD_PICTURE_HEIGHT = 128;
inline constexpr int FLAG_PICTURE_WIDTH = 256;
inline constexpr int FLAG_PICTURE_HEIGHT = 128;
// Cloth designs, pictures "zflag1.jpg" .. of the flag materials.
inline constexpr int FLAG_DESIGNS = 4;

// The picture file name of flag design d (0-based).
std::string FlagPictureName(int design);

// The file name the loaded world asks for to show board b of the venue: the board's texture
// after the venue's picture substitution; with right, the right-hand walls' twin ("_R" before
// the extension).
std::string BoardPictureName(const VenueDesc& venue, int board, bool right = false);

// RGBA pixels (alpha 255) of board b of the venue as it reads, BOARD_PICTURE_WIDTH x
// BOARD_PICTURE_HEIGHT.
void MakeBoardPicture(const VenueDesc& venue, int board, std::vector<uint8_t>* rgba);

// The board as stored for a wall strip, which maps the texture's u across the strip (from
// the wall's top on the left-hand walls, from its foot on the right-hand ones) and its v along
// the lap: the picture turned so that it reads upright from the road, BOARD_PICTURE_HEIGHT
// wide and BOARD_PICTURE_WIDTH high.
void TurnBoardForWall(const std::vector<uint8_t>& picture, bool right, std::vector<uint8_t>* rgba);
// RGBA pixels of flag design d, FLAG_PICTURE_WIDTH x FLAG_PICTURE_HEIGHT. Column 0 is the
// edge at the pole.
void MakeFlagPicture(int design, std::vector<uint8_t>* rgba);

// Writes the flag designs and every board picture of the venues into <folder>/pic.
bool WriteVenuePictures(const char* folder, const std::vector<VenueDesc>& venues,
                        std::string* error);
