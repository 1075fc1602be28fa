// Custom view layouts: the driving views spread over several monitors side by side, or confined
// to a 16:9 area of a very wide window. Two layout records (normal windows, and windows at
// least three times as wide as high) stored in data\misc\views.bin, the per-screen projections
// computed from the window, the field of view's limits and the View tab's layout rows.
#pragma once

#include <cstddef>
#include <cstdint>

struct ViewLayoutRecord {
    int equalWidths = 1;        // 0: the centre and side widths below apply
    int fullWidthExternal = 0;  // external views use the whole width, not the centre screen
    int leftScreens = 0;        // screens left of the centre, 0..5
    int rightScreens = 0;       // screens right of the centre, 0..5
    int spare = 0;              // not stored
    float fieldOfView = 90.0f;  // degrees, of the centre screen
    float bezel = 0.0f;         // bezel compensation, per cent 0..20
    int centreWidth = 1024;     // pixels, 1024..4096
    int sideWidth = 1024;       // pixels, 1024..4096
    float screenAngle = 30.0f;  // degrees between the headings of neighbouring screens
    float viewOffset = 0.0f;    // horizontal offset of the projection centre, -0.75..0.75
};
// [0] normal windows, [1] wide windows.
extern ViewLayoutRecord ViewLayout[2];

constexpr int VIEW_SIDE_SCREENS_MAX = 5;
constexpr int VIEW_SCREENS_MAX = 2 * VIEW_SIDE_SCREENS_MAX + 1;
constexpr char VIEW_LAYOUTS_MAGIC[] = "ZYNVSF";
constexpr int VIEW_LAYOUTS_VERSION = 1;

// One screen's view. Angles in radians, positive to the left; span is 2 tan(half the
// horizontal angle); shift offsets the projection centre in units of half the span.
struct ScreenViewRecord {
    int firstColumn, endColumn;  // pixel columns first .. end - 1
    float heading, span, shift;
    float leftEdge, rightEdge;
};

// Derived by ApplyViewLayout.
extern int WideLayoutSelected;
extern ViewLayoutRecord* CurrentViewLayout;
extern int ScreenCount;          // left + right + 1 of the layout in use
extern int SplitMode;            // 0 none, 1 true multi-screen, 2 16:9 centre area, 3 assumed 3
extern int PhysicalSplit;        // 0 none, 1 three screens assumed, 2 true multi-screen
extern int TooNarrowForScreens;  // narrower than ScreenCount squares: one view
extern int CentreColumns[2];     // first and end pixel column where external views are drawn
// The driving views left to right: ScreenCount of them in a true multi-screen split, else one.
extern ScreenViewRecord ScreenViews[VIEW_SCREENS_MAX];
extern int ScreenViewCount;
extern float ViewTotalAngle;  // radians; 0 marks an impossible setup
// The interface's horizontal and vertical scales (1 and 1 for the whole window), which the
// frame loop's aspect figure takes.
extern float MainViewWidthShare;
extern float MainViewHeightShare;

// The race screen's camera mode (4 the custom view, whose own field of view is edited), filled
// at start-up; without it the layout's field of view is the one.
struct ViewLayoutServiceTable {
    int (*viewMode)() = nullptr;
};
extern ViewLayoutServiceTable ViewLayoutServices;

void DefaultViewLayouts();
// Both records from the file, or their defaults when it is missing or unreadable.
void LoadViewLayouts();
void SaveViewLayouts();
// Reads a whole layouts file image: 1 when it was taken, else 0 with the defaults. The fuzz
// target's way in.
int ReadViewLayoutsImage(const uint8_t* data, size_t size);

// Recomputes the screen split, the per-screen views and the interface mapping for the window.
void ApplyViewLayout();
// The same for a window of width x height pixels with the given camera mode.
void ApplyViewLayoutFor(int width, int height, int viewMode);
// The field of view being edited (degrees): the custom view's (or its wide counterpart) in view
// mode 4 with a cockpit-view car, else the layout's; clamped to its limits, which minimum and
// maximum receive, and screenAngle the layout's screen angle with several screens, else 0.
float& ClampFieldOfView(int viewMode, float* minimum, float* maximum, float* screenAngle = nullptr);

struct Screen;
// Adds the layout rows of the View options tab from y on (withFov 1: with the field-of-view
// rows) and leaves y below the last of them.
void BuildViewLayoutPanel(Screen* owner, float& y, int withFov);
