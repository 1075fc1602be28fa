// The interface settings: their defaults, the settings file and the packed colours derived
// from them.
#include "ui/uisettings.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/log.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "ui/textfile.h"

float ButtonOpacity = 0.4f, BigOpacity = 0.3f;
uint32_t ButtonAlphaWord = 102u << 24, BigAlphaWord = 77u << 24;
UiColour UiBigCol, UiButtonCol, UiTitleGrey, UiBigText, UiTextUnselected, UiTextSelected,
    UiTextUnavailable, UiTextString, UiButtonGreen, UiButtonRed, UiButtonAlt;
UiColour UiSmallMapLight, UiSmallMapDark;
UiColour UiCarMarkers[MARKER_COLOURS];
uint32_t SmallMapLightWord = 0, SmallMapDarkWord = 0;
uint32_t CarMarkerWords[MARKER_COLOURS] = {};

namespace {

// One setting of the file: an opacity (a float 0..1) or a colour (three bytes).
struct InterfaceSetting {
    const char* key;  // ends with its blank, as the key spotter needs
    float* opacity;   // null for a colour
    UiColour* colour;
    float defaultOpacity;
    UiColour defaultColour;
};

// In file order; the key spotter takes the first key that matches.
const InterfaceSetting kSettings[INTERFACE_SETTING_COUNT] = {
    {"Big Opacity ", &BigOpacity, nullptr, 0.3f, {}},
    {"Big Col ", nullptr, &UiBigCol, 0, {5, 0, 0, 0}},
    {"Button Opacity ", &ButtonOpacity, nullptr, 0.4f, {}},
    {"Button Col ", nullptr, &UiButtonCol, 0, {200, 200, 200, 0}},
    {"Title Grey ", nullptr, &UiTitleGrey, 0, {218, 255, 87, 0}},
    {"Big Text ", nullptr, &UiBigText, 0, {186, 200, 204, 0}},
    {"Text Unselected ", nullptr, &UiTextUnselected, 0, {0, 0, 0, 0}},
    {"Text Selected ", nullptr, &UiTextSelected, 0, {255, 255, 255, 0}},
    {"Text Unavailable ", nullptr, &UiTextUnavailable, 0, {114, 114, 111, 0}},
    {"Text String ", nullptr, &UiTextString, 0, {48, 166, 236, 0}},
    {"Button Green ", nullptr, &UiButtonGreen, 0, {117, 179, 77, 0}},
    {"Button Red ", nullptr, &UiButtonRed, 0, {210, 98, 32, 0}},
    {"Button Alt ", nullptr, &UiButtonAlt, 0, {180, 180, 30, 0}},
    {"Small Map Light ", nullptr, &UiSmallMapLight, 0, {208, 208, 208, 0}},
    {"Small Map Dark ", nullptr, &UiSmallMapDark, 0, {48, 48, 48, 0}},
    {"Car Lap Ahead ", nullptr, &UiCarMarkers[MARKER_CAR_LAP_AHEAD], 0, {255, 255, 192, 0}},
    {"Car Ahead ", nullptr, &UiCarMarkers[MARKER_CAR_AHEAD], 0, {224, 224, 32, 0}},
    {"AI Ahead ", nullptr, &UiCarMarkers[MARKER_AI_AHEAD], 0, {32, 176, 240, 0}},
    {"Own Car ", nullptr, &UiCarMarkers[MARKER_OWN_CAR], 0, {32, 224, 32, 0}},
    {"AI Behind ", nullptr, &UiCarMarkers[MARKER_AI_BEHIND], 0, {48, 48, 240, 0}},
    {"Car Behind ", nullptr, &UiCarMarkers[MARKER_CAR_BEHIND], 0, {255, 160, 0, 0}},
    {"Car Lap Behind ", nullptr, &UiCarMarkers[MARKER_CAR_LAP_BEHIND], 0, {208, 96, 0, 0}},
};

// The settings hold their defaults from the start, before the file is read.
const bool kDefaultsSet = [] {
    InterfaceCfgDefaults();
    return true;
}();

// In double: the stored 0.3 is a little above 0.3, so its product is a little above 76.5 and
// rounds to 77, where a float product would be exactly 76.5 and round to the even 76.
uint32_t AlphaWord(float opacity)
{
    return uint32_t(std::lrint(double(opacity) * 255.0)) << 24;
}

}  // namespace

uint32_t PackUiColour(const UiColour& c)
{
    return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

void InterfaceColoursApply()
{
    ButtonAlphaWord = AlphaWord(ButtonOpacity);
    BigAlphaWord = AlphaWord(BigOpacity);
    SmallMapLightWord = PackUiColour(UiSmallMapLight);
    SmallMapDarkWord = PackUiColour(UiSmallMapDark);
    for (int i = 0; i < MARKER_COLOURS; i++)
        CarMarkerWords[i] = PackUiColour(UiCarMarkers[i]);
}

void InterfaceCfgDefaults()
{
    for (const InterfaceSetting& s : kSettings) {
        if (s.opacity)
            *s.opacity = s.defaultOpacity;
        else
            *s.colour = s.defaultColour;
    }
    InterfaceColoursApply();
}

void InterfaceCfgReadStream(FILE* f)
{
    const char* keys[INTERFACE_SETTING_COUNT];
    for (int i = 0; i < INTERFACE_SETTING_COUNT; i++)
        keys[i] = kSettings[i].key;
    char window[KEY_WINDOW_SIZE] = {};
    for (int c; (c = std::fgetc(f)) != EOF;) {
        ShiftKeyWindow(window, c);
        const int k = SpotConfigKey(window, keys, INTERFACE_SETTING_COUNT);
        if (k >= INTERFACE_SETTING_COUNT)
            continue;
        const InterfaceSetting& s = kSettings[k];
        if (s.opacity) {
            ScanFloatClamped(f, s.opacity, 0.0f, 1.0f);
            continue;
        }
        // Three numbers as "%d%d%d" reads them: the first that cannot be read ends the value.
        uint8_t* bytes[3] = {&s.colour->r, &s.colour->g, &s.colour->b};
        for (uint8_t* byte : bytes) {
            int v = *byte;
            const bool read = ScanIntMasked(f, &v, 0xFF);
            *byte = uint8_t(v);
            if (!read)
                break;
        }
    }
}

void InterfaceCfgRead()
{
    InterfaceCfgDefaults();
    if (FILE* f = OpenFile(INTERFACE_CONFIG_FILE, "rt")) {
        InterfaceCfgReadStream(f);
        std::fclose(f);
    }
    InterfaceColoursApply();
}

int InterfaceCfgWriteTo(const char* path)
{
    AtomicFileWriter w;
    std::string error;
    if (!w.Open(ResolvePath(path).c_str(), &error)) {
        LogPrintf("Could not write %s : %s", path, error.c_str());
        return 0;
    }
    bool ok = true;
    for (const InterfaceSetting& s : kSettings) {
        const int n = s.opacity ? std::fprintf(w.File(), "%s%.2f\n", s.key, double(*s.opacity))
                                : std::fprintf(w.File(), "%s%d %d %d\n", s.key, s.colour->r,
                                               s.colour->g, s.colour->b);
        if (n < 0) {
            ok = false;
            break;
        }
    }
    if (!ok || !w.Commit(&error)) {
        w.Discard();
        LogPrintf("Could not write %s : %s", path, ok ? error.c_str() : "write error");
        return 0;
    }
    return 1;
}

int InterfaceCfgWrite()
{
    return InterfaceCfgWriteTo(INTERFACE_CONFIG_FILE);
}
