#include "zyndata/venue_pictures.h"

#include <cstdio>
#include <cstring>

#include "platform/os/folders.h"
#include "track/material.h"
#include "zyndata/data_folder.h"
#include "zyndata/venue.h"

namespace {

// A blocky 5 x 7 letter face: seven rows of five cells per letter, '#' filled.
struct Glyph {
    char letter;
    const char* rows[7];
};

const Glyph Glyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
};

// Made-up words for the boards: no maker's name, nothing that reads as one.
const char* const BoardWords[] = {"ZAVRO",  "KELMIX", "DREXU",  "PIKSA",  "ULMORA", "WOBREL",
                                  "FLAVNO", "GOLVEP", "SUBRAX", "YANTIK", "MOPRA"};
constexpr int BOARD_WORD_COUNT = int(sizeof BoardWords / sizeof BoardWords[0]);

struct Rgb {
    uint8_t r, g, b;
};

// Strong colour pairs (background, letters) of the board designs.
const Rgb BoardColours[][2] = {
    {{206, 28, 36}, {255, 255, 255}},  {{20, 60, 160}, {255, 214, 0}},
    {{255, 200, 0}, {20, 20, 20}},     {{0, 130, 80}, {255, 255, 255}},
    {{30, 30, 30}, {255, 120, 0}},     {{240, 240, 240}, {190, 0, 60}},
    {{110, 30, 140}, {130, 230, 255}},
};
constexpr int BOARD_COLOUR_COUNT = int(sizeof BoardColours / sizeof BoardColours[0]);

struct Canvas {
    int w, h;
    std::vector<uint8_t>* px;

    void Set(int x, int y, Rgb c)
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        uint8_t* p = &(*px)[(size_t(y) * size_t(w) + size_t(x)) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
    }
    void Fill(int x0, int y0, int x1, int y1, Rgb c)
    {
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                Set(x, y, c);
    }
};

const Glyph* FindGlyph(char letter)
{
    for (const Glyph& g : Glyphs)
        if (g.letter == letter)
            return &g;
    return nullptr;
}

// Draws a word of cell size s pixels, centred on (cx, cy); letters one cell apart.
void DrawWord(Canvas& c, const char* word, int cx, int cy, int s, Rgb colour)
{
    const int n = int(std::strlen(word));
    const int width = n * 6 * s - s;
    int x = cx - width / 2;
    const int y = cy - 7 * s / 2;
    for (int i = 0; i < n; i++, x += 6 * s) {
        const Glyph* g = FindGlyph(word[i]);
        if (!g)
            continue;
        for (int row = 0; row < 7; row++)
            for (int col = 0; col < 5; col++)
                if (g->rows[row][col] == '#')
                    c.Fill(x + col * s, y + row * s, x + (col + 1) * s, y + (row + 1) * s, colour);
    }
}

// A filled disc of radius r pixels, integer test only.
void Disc(Canvas& c, int cx, int cy, int r, Rgb colour)
{
    for (int y = cy - r; y <= cy + r; y++)
        for (int x = cx - r; x <= cx + r; x++)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                c.Set(x, y, colour);
}

uint32_t Hash(const std::string& text, uint32_t h = 2166136261u)
{
    for (unsigned char ch : text)
        h = (h ^ ch) * 16777619u;
    return h;
}

}  // namespace

std::string FlagPictureName(int design)
{
    return "zflag" + std::to_string(design + 1) + ".jpg";
}

std::string BoardPictureName(const VenueDesc& venue, int board, bool right)
{
    char name[16] = {};
    std::snprintf(name, sizeof name, "%s", venue.Boards[size_t(board)].c_str());
    SubstituteAdTextureFor(venue.Code.c_str(), name);
    std::string out = name;
    if (right) {
        size_t dot = out.rfind('.');
        out.insert(dot == std::string::npos ? out.size() : dot, "_R");
    }
    return out;
}

void TurnBoardForWall(const std::vector<uint8_t>& picture, bool right, std::vector<uint8_t>* rgba)
{
    const int W = BOARD_PICTURE_WIDTH, H = BOARD_PICTURE_HEIGHT;
    rgba->assign(picture.size(), 255);
    // Stored column x is u (down the wall on the left, up it on the right), row y is v
    // (along the lap: to the viewer's right on the left, to the left on the right).
    for (int y = 0; y < W; y++)
        for (int x = 0; x < H; x++) {
            const int px = right ? W - 1 - y : y, py = right ? H - 1 - x : x;
            std::memcpy(&(*rgba)[(size_t(y) * size_t(H) + size_t(x)) * 4],
                        &picture[(size_t(py) * size_t(W) + size_t(px)) * 4], 4);
        }
}

void MakeBoardPicture(const VenueDesc& venue, int board, std::vector<uint8_t>* rgba)
{
    const int W = BOARD_PICTURE_WIDTH, H = BOARD_PICTURE_HEIGHT;
    rgba->assign(size_t(W) * size_t(H) * 4, 255);
    Canvas c{W, H, rgba};
    const uint32_t h = Hash(venue.Code + "#" + std::to_string(board));
    // Neighbouring boards of a venue take different colours and words.
    const int colours = int((h % BOARD_COLOUR_COUNT + unsigned(board) * 3) % BOARD_COLOUR_COUNT);
    const Rgb bg = BoardColours[colours][0], fg = BoardColours[colours][1];
    const char* word = BoardWords[(h >> 8) % BOARD_WORD_COUNT];
    c.Fill(0, 0, W, H, bg);
    switch ((h >> 16) % 4) {
    case 0:  // slanted stripes at the right end
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if (x > W - 140 && ((x + y) / 18) % 2 == 0)
                    c.Set(x, y, fg);
        DrawWord(c, word, (W - 140) / 2, H / 2, 10, fg);
        break;
    case 1:  // a disc emblem left of the word
        Disc(c, 64, H / 2, 44, fg);
        Disc(c, 64, H / 2, 26, bg);
        DrawWord(c, word, 64 + (W - 64) / 2, H / 2, 10, fg);
        break;
    case 2:  // bands along the top and bottom edges
        c.Fill(0, 0, W, 14, fg);
        c.Fill(0, H - 14, W, H, fg);
        DrawWord(c, word, W / 2, H / 2, 11, fg);
        break;
    default:  // the word on a block of the letter colour, chevrons either side
        c.Fill(96, 12, W - 96, H - 12, fg);
        DrawWord(c, word, W / 2, H / 2, 9, bg);
        for (int y = 0; y < H; y++) {
            int d = y < H / 2 ? y : H - 1 - y;
            for (int k = 0; k < 3; k++) {
                int x0 = 10 + k * 26 + d / 2;
                c.Fill(x0, y, x0 + 12, y + 1, fg);
                c.Fill(W - x0 - 12, y, W - x0, y + 1, fg);
            }
        }
        break;
    }
    // A thin frame, as a printed board has.
    c.Fill(0, 0, W, 3, {250, 250, 250});
    c.Fill(0, H - 3, W, H, {250, 250, 250});
}

void MakeFlagPicture(int design, std::vector<uint8_t>* rgba)
{
    const int W = FLAG_PICTURE_WIDTH, H = FLAG_PICTURE_HEIGHT;
    rgba->assign(size_t(W) * size_t(H) * 4, 255);
    Canvas c{W, H, rgba};
    switch (design % FLAG_DESIGNS) {
    case 0:  // chequered, eight squares by four
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                c.Set(x, y, ((x / 32) + (y / 32)) % 2 ? Rgb{20, 20, 20} : Rgb{245, 245, 245});
        break;
    case 1:  // split on the diagonal, yellow and green, a white disc in the middle
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                c.Set(x, y, x * H < (H - y) * W ? Rgb{250, 200, 0} : Rgb{0, 120, 70});
        Disc(c, W / 2, H / 2, 30, {250, 250, 250});
        break;
    case 2:  // three bands, orange, white and teal, a dark stripe at the pole
        c.Fill(0, 0, W, H / 3, {240, 110, 20});
        c.Fill(0, H / 3, W, 2 * H / 3, {245, 245, 245});
        c.Fill(0, 2 * H / 3, W, H, {0, 128, 140});
        c.Fill(0, 0, 36, H, {30, 40, 90});
        break;
    default:  // purple with a yellow cross set towards the pole
        c.Fill(0, 0, W, H, {100, 30, 130});
        c.Fill(70, 0, 96, H, {255, 215, 0});
        c.Fill(0, H / 2 - 13, W, H / 2 + 13, {255, 215, 0});
        break;
    }
}

bool WriteVenuePictures(const char* folder, const std::vector<VenueDesc>& venues,
                        std::string* error)
{
    const std::string dir = std::string(folder) + "/pic";
    if (!MakeFolder(dir.c_str(), error))
        return false;
    std::vector<uint8_t> rgba;
    for (int d = 0; d < FLAG_DESIGNS; d++) {
        MakeFlagPicture(d, &rgba);
        const std::string path = dir + "/" + FlagPictureName(d);
        if (!WriteJpegFile(path.c_str(), rgba.data(), FLAG_PICTURE_WIDTH, FLAG_PICTURE_HEIGHT, 90,
                           error))
            return false;
    }
    std::vector<uint8_t> turned;
    for (const VenueDesc& v : venues)
        for (int b = 0; b < int(v.Boards.size()); b++) {
            MakeBoardPicture(v, b, &rgba);
            for (int right = 0; right < 2; right++) {
                TurnBoardForWall(rgba, right != 0, &turned);
                const std::string path = dir + "/" + BoardPictureName(v, b, right != 0);
                if (!WriteJpegFile(path.c_str(), turned.data(), BOARD_PICTURE_HEIGHT,
                                   BOARD_PICTURE_WIDTH, 90, error))
                    return false;
            }
        }
    return true;
}
