// Pictures of an object model for looking at it without the program: orthographic views from
// the right side, from above and from the front, flat shaded, with a depth buffer. Used to
// judge the generated car bodies (tests write them as PPM files on request).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ObjectModel;

// A wheel to draw with the model: hub centre (m, body frame), tyre radius and width.
struct ViewWheel {
    float x, y, z;
    float radius, width;
};

// One triangle of a model in the body frame (m) with the colour of its part. Painted panels
// (the hull and the skin's side, top, front and rear panels) name their part-table column.
struct ViewTriangle {
    float p[3][3];
    uint8_t rgb[3];     // the part's colour; painted panels the views' paint colour
    int8_t panel;       // 0 hull, 1 side, 2 top, 3 front, 4 rear; -1 not painted
    const char* part;   // the part's name (the model's own text); "" without a part
    uint8_t partFlags;  // the part's flags (bit 0 self-lit)
};

// The triangles of level lod of the model and its sub-objects (placed, twin ones mirrored
// too).
void CollectViewTriangles(const ObjectModel& m, int lod, std::vector<ViewTriangle>* out);

// Colour of the tyres in the pictures.
inline constexpr uint8_t VIEW_TYRE_RGB[3] = {20, 200, 20};

struct ModelViews {
    int width = 0, height = 0;
    float scale = 0;   // pixels per metre
    float extent = 0;  // metres from the centre to each edge of a view
    std::vector<uint8_t> rgb;
    // Pixel of a body-frame point in the side view (seen from +x: y to the right, z up).
    void SidePixel(float y, float z, int* px, int* py) const;
};

// Draws level lod of the model and its sub-objects (placed, twin ones mirrored too) and the
// wheels: the side view on the left, the top view (nose up) in the middle, the front view on
// the right, each square of 2 x extent metres at scale pixels per metre. Painted panels are
// drawn in one paint colour, other parts in their part colour.
void DrawModelViews(const ObjectModel& m, int lod, const std::vector<ViewWheel>& wheels,
                    float extent, float scale, ModelViews* out);

// Writes the pictures as a binary PPM file. False with the reason on failure.
bool WriteViewsPpm(const char* path, const ModelViews& views, std::string* error);
