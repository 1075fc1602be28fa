/*
 * Turns the text description of a venue into a VenueDesc and refuses one that breaks a limit or
 * disagrees with the track table. ReadDefaultVenues walks the table and has ReadVenueFile load
 * each file, which hands the whole text to ParseVenueText, where the first word of a line picks
 * how the rest is read. Order matters in the text: points come before the routes that name them,
 * and a configuration's keys apply to the latest config line. Reading stops at the first problem.
 */
#include "zyndata/venue.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "core/strings.h"
#include "core/tracktable.h"

namespace {

// Holds the text being read, the number of the current line and the caller's error string, which
// may be null. Fail always returns false, so a parse step can report and leave in one return
// statement.
struct LineReader {
    std::istringstream in;
    int lineNo = 0;
    std::string* error;

    bool Fail(const std::string& why)
    {
        if (error)
            *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    }
};

// Takes min to max numbers and insists that the line ends after them. A word must be a number to
// its last character, so 12m is refused, as are nan, inf and a value too large for a float. got
// tells how many were read; after a failure out may be partly filled.
bool ReadFloats(std::istringstream& words, float* out, int min, int max, int& got)
{
    got = 0;
    std::string w;
    while (got < max && words >> w) {
        char* end = nullptr;
        float v = std::strtof(w.c_str(), &end);
        if (end == w.c_str() || *end || !std::isfinite(v))
            return false;
        out[got++] = v;
    }
    if (words >> w)
        return false;
    return got >= min;
}

// Gives what is left of the line with its outer blanks cut off but its inner ones kept, so a name
// may hold several words. The carriage return goes too, so a file with CRLF line ends gives the
// same names.
std::string RestOfLine(std::istringstream& words)
{
    std::string rest;
    std::getline(words, rest);
    size_t a = rest.find_first_not_of(" \t");
    size_t b = rest.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : rest.substr(a, b - a + 1);
}

// The position in this list is the VenueMaterial value, so the two must stay in the same order. An
// unknown word gives -1.
int MaterialByName(const std::string& w)
{
    static const char* const names[VM_COUNT] = {"asphalt", "kerb", "grass", "gravel",
                                                "wall",    "pit",  "dirt",  "board"};
    for (int i = 0; i < VM_COUNT; ++i)
        if (w == names[i])
            return i;
    return -1;
}

bool InRange(float v, float lo, float hi)
{
    return v >= lo && v <= hi;
}

// Fractions are cut off, so 254.9 gives 254. The range test comes first because converting a float
// outside the byte's range is undefined.
bool Colour(const float* v, uint8_t* out)
{
    for (int i = 0; i < 3; ++i) {
        if (!InRange(v[i], 0, 255))
            return false;
        out[i] = static_cast<uint8_t>(v[i]);
    }
    return true;
}

}  // namespace

bool ParseVenueText(const std::string& text, VenueDesc& venue, std::string* error)
{
    venue = VenueDesc();
    LineReader r;
    r.in.str(text);
    r.error = error;
    std::string line;
    bool haveVenue = false;
    // Points into venue.Configs, which may move its elements when it grows, so each config line
    // sets it again after adding one.
    VenueConfig* config = nullptr;
    while (std::getline(r.in, line)) {
        ++r.lineNo;
        // A # starts a comment anywhere in the line, so no name can contain one.
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string key;
        if (!(words >> key))
            continue;
        float v[12];
        int got = 0;
        if (key == "venue") {
            std::string code;
            words >> code;
            venue.Name = RestOfLine(words);
            if (code.size() != 2 || venue.Name.empty() || venue.Name.size() > 31)
                return r.Fail("venue needs a two-letter code and a name of at most 31 characters");
            venue.Code = code;
            haveVenue = true;
        } else if (key == "light") {
            if (!ReadFloats(words, v, 12, 12, got))
                return r.Fail("light needs time, sky, sun heading, sun elevation, ambient RGB, "
                              "sun RGB, fog end, fog grey");
            VenueLight l;
            // Testing before the casts keeps the whole numbers in bounds: time 6.9 passes and
            // becomes 6. The sun heading, v[2], may be any finite angle.
            if (!InRange(v[0], 0, 7) || !InRange(v[1], 0, 2) || !InRange(v[3], 0, 90) ||
                !InRange(v[10], 10, 100000) || !InRange(v[11], 0, 255))
                return r.Fail("light value out of range");
            l.Time = static_cast<int>(v[0]);
            l.Sky = static_cast<int>(v[1]);
            l.SunHeading = v[2];
            l.SunElevation = v[3];
            if (!Colour(v + 4, l.Ambient) || !Colour(v + 7, l.Sun))
                return r.Fail("colour out of 0..255");
            l.FogEnd = v[10];
            l.Fog[0] = l.Fog[1] = l.Fog[2] = static_cast<uint8_t>(v[11]);
            if (venue.Lights.size() >= 4)
                return r.Fail("at most four light schemes");
            venue.Lights.push_back(l);
        } else if (key == "board") {
            std::string name;
            if (!(words >> name) || name.size() > 15)
                return r.Fail("board needs a texture name of at most 15 characters");
            venue.Boards.push_back(name);
        } else if (key == "rotate") {
            if (!ReadFloats(words, v, 1, 1, got) || !InRange(v[0], -360, 360))
                return r.Fail("rotate needs degrees -360..360");
            venue.Rotate = v[0];
        } else if (key == "trees") {
            if (!ReadFloats(words, v, 1, 1, got) || (v[0] != 0 && !InRange(v[0], 20, 500)))
                return r.Fail("trees needs 0 or 20..500 metres");
            venue.TreeSpacing = v[0];
        } else if (key == "flags") {
            if (!ReadFloats(words, v, 1, 1, got) || !InRange(v[0], 0, 8))
                return r.Fail("flags needs 0..8");
            venue.FinishFlags = static_cast<int>(v[0]);
        } else if (key == "separate-lighting") {
            venue.SeparateLighting = true;
        } else if (key == "area") {
            // The signed differences also refuse corners given the wrong way round: 100 0 0 100
            // gives -100 for x.
            if (!ReadFloats(words, v, 4, 4, got) || v[2] - v[0] < 20 || v[3] - v[1] < 20)
                return r.Fail("area needs x0 y0 x1 y1, at least 20 m each way");
            venue.HasArea = true;
            venue.AreaX0 = v[0];
            venue.AreaY0 = v[1];
            venue.AreaX1 = v[2];
            venue.AreaY1 = v[3];
        } else if (key == "point") {
            VenuePoint p;
            if (!(words >> p.Label) || !ReadFloats(words, v, 2, 5, got))
                return r.Fail("point needs a label, x and y");
            // Routes find points by label, so a label must be unique in the venue.
            for (const VenuePoint& q : venue.Points)
                if (q.Label == p.Label)
                    return r.Fail("point " + p.Label + " given twice");
            p.X = v[0];
            p.Y = v[1];
            // Height, width and bank are optional from the right: a line with three numbers gives
            // a height only, and a width of 0 leaves the configuration's own in force.
            p.Z = got > 2 ? v[2] : 0.0f;
            p.Width = got > 3 ? v[3] : 0.0f;
            p.Bank = got > 4 ? v[4] : 0.0f;
            if (std::fabs(p.X) > 4000 || std::fabs(p.Y) > 4000 || std::fabs(p.Z) > 500 ||
                !(p.Width == 0 || InRange(p.Width, 4, 40)) || !InRange(p.Bank, -35, 35))
                return r.Fail("point value out of range");
            venue.Points.push_back(p);
        } else if (key == "config") {
            if (venue.Configs.size() >= 12)
                return r.Fail("at most 12 configurations");
            venue.Configs.emplace_back();
            config = &venue.Configs.back();
            config->Name = RestOfLine(words);
            if (config->Name.empty() || config->Name.size() > 31)
                return r.Fail("config needs a name of at most 31 characters");
        } else if (!config) {
            // This test sits after the venue-wide keys and before the configuration keys, so the
            // branches below can use config without a null check. A width line ahead of the first
            // config ends up here too.
            return r.Fail("unknown key '" + key + "' before the first config");
        } else if (key == "reversible") {
            config->Reversible = true;
        } else if (key == "route") {
            std::string label;
            while (words >> label) {
                // Labels become indexes into venue.Points, which only grows during the parse, so
                // they stay valid. A later route line adds to the ring rather than replacing it,
                // so a long route can run on once its first line has named four points.
                int found = -1;
                for (size_t i = 0; i < venue.Points.size(); ++i)
                    if (venue.Points[i].Label == label)
                        found = static_cast<int>(i);
                if (found < 0)
                    return r.Fail("route names unknown point " + label);
                config->Route.push_back(found);
            }
            if (config->Route.size() < 4)
                return r.Fail("a route needs at least 4 points");
        } else if (key == "width") {
            if (!ReadFloats(words, v, 1, 1, got) || !InRange(v[0], 4, 40))
                return r.Fail("width needs metres 4..40");
            config->Width = v[0];
        } else if (key == "kerb") {
            if (!ReadFloats(words, v, 1, 1, got) || !InRange(v[0], 0.2f, 3))
                return r.Fail("kerb needs metres 0.2..3");
            config->Kerb = v[0];
        } else if (key == "runoff") {
            std::string material;
            if (!(words >> v[0] >> v[1] >> material) || !InRange(v[0], 1, 60) ||
                !InRange(v[1], 1, 60) || MaterialByName(material) < 0)
                return r.Fail("runoff needs left and right metres 1..60 and a material");
            config->RunoffLeft = v[0];
            config->RunoffRight = v[1];
            config->RunoffMaterial = MaterialByName(material);
        } else if (key == "wall") {
            if (!ReadFloats(words, v, 1, 1, got) || !InRange(v[0], 0.3f, 10))
                return r.Fail("wall needs metres 0.3..10");
            config->WallHeight = v[0];
        } else if (key == "surface") {
            std::string material;
            VenueStretch s;
            // The geometry code takes the first stretch that holds a position, so where two
            // overlap the earlier line wins.
            if (!(words >> s.From >> s.To >> material) || MaterialByName(material) < 0 ||
                s.To <= s.From)
                return r.Fail("surface needs from and to metres and a material");
            s.Material = MaterialByName(material);
            config->Stretches.push_back(s);
        } else if (key == "finish") {
            // The lap length is known only once the centre line is built, so BuildVenueWorld is
            // what refuses a finish or a pit end beyond the lap.
            if (!ReadFloats(words, v, 1, 1, got) || v[0] < 0)
                return r.Fail("finish needs metres along the route");
            config->Finish = v[0];
        } else if (key == "checkpoints") {
            if (!ReadFloats(words, v, 1, 1, got) || !InRange(v[0], 0, 3))
                return r.Fail("checkpoints needs 0..3");
            config->Checkpoints = static_cast<int>(v[0]);
        } else if (key == "pit") {
            std::string side;
            words >> side;
            // The least length leaves room between the ends: ramps of 40 m and leads of 20 m at
            // both take 120 m, so 250 m keeps 130 m for the car slots.
            if ((side != "left" && side != "right") || !ReadFloats(words, v, 4, 4, got) ||
                v[1] - v[0] < 250 || !InRange(v[2], 4, 20) || !InRange(v[3], 10, 250))
                return r.Fail("pit needs left|right, from, to (250 m or more), width 4..20 "
                              "and speed 10..250");
            // The sign multiplies lateral offsets, which count positive to the right of travel.
            config->PitSide = side == "left" ? -1 : 1;
            config->PitFrom = v[0];
            config->PitTo = v[1];
            config->PitWidth = v[2];
            config->PitSpeed = static_cast<int>(v[3]);
        } else if (key == "cameras") {
            if (!ReadFloats(words, v, 1, 1, got) || !InRange(v[0], 0, 40))
                return r.Fail("cameras needs 0..40");
            // The geometry builds no cameras from a count below 2.
            config->Cameras = static_cast<int>(v[0]);
        } else if (key == "start") {
            if (!ReadFloats(words, v, 3, 3, got))
                return r.Fail("start needs x, y and a heading in degrees");
            // Used only by a configuration without a route, whose cars stand on the open area.
            config->StartX = v[0];
            config->StartY = v[1];
            config->StartHeading = v[2];
        } else {
            return r.Fail("unknown key '" + key + "'");
        }
    }
    // What no single line can show is tested at the end, so these messages carry the number of the
    // last line read.
    if (!haveVenue)
        return r.Fail("no venue line");
    if (venue.Configs.empty())
        return r.Fail("no configuration");
    if (venue.Lights.empty())
        return r.Fail("no light scheme");
    for (const VenueConfig& c : venue.Configs)
        if (c.Route.empty() && !venue.HasArea)
            return r.Fail("configuration " + c.Name + " has no route and the venue no area");
    return true;
}

bool ReadVenueFile(const char* path, VenueDesc& venue, std::string* error)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        if (error)
            *error = std::string("cannot open ") + path;
        return false;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    if (!ParseVenueText(text, venue, error)) {
        if (error)
            *error = std::string(path) + ": " + *error;
        return false;
    }
    return true;
}

// Finds the folder beside this source file from the path it was compiled under:
// tools/zyndata/venue.cpp leads to tools/zyndata/venues, a bare file name to ./venues. The static
// string is built once and keeps the returned pointer valid.
const char* VenueSourceFolder()
{
    static std::string folder = [] {
        std::string here = __FILE__;
        size_t slash = here.find_last_of('/');
        return (slash == std::string::npos ? std::string(".") : here.substr(0, slash)) + "/venues";
    }();
    return folder.c_str();
}

bool ReadDefaultVenues(std::vector<VenueDesc>& venues, std::string* error)
{
    venues.clear();
    for (int i = 0; i < TRACK_VENUE_COUNT; ++i) {
        const TrackVenue& t = TrackTable[i];
        std::string path = std::string(VenueSourceFolder()) + "/" + t.code + ".txt";
        VenueDesc v;
        if (!ReadVenueFile(path.c_str(), v, error))
            return false;
        auto fail = [&](const std::string& why) {
            if (error)
                *error = path + ": " + why;
            return false;
        };
        if (!EqualNoCase(v.Code.c_str(), t.code) || v.Name != t.name)
            return fail("code or name differs from the track table");
        // The counts must agree before the loops below, which index the venue's lists by the
        // table's counts.
        if (static_cast<int>(v.Configs.size()) != t.configCount)
            return fail("configuration count differs from the track table");
        if (static_cast<int>(v.Lights.size()) != t.weatherCount)
            return fail("light scheme count differs from the weather choices");
        for (int c = 0; c < t.configCount; ++c) {
            const VenueConfig& vc = v.Configs[static_cast<size_t>(c)];
            // The last test is true when the two disagree: an empty route with hasMap set, or a
            // route with hasMap 0.
            if (vc.Name != t.configNames[c] || vc.Reversible != (t.reversible[c] != 0) ||
                vc.Route.empty() == (t.hasMap[c] != 0))
                return fail("configuration " + vc.Name + " differs from the track table");
        }
        for (int w = 0; w < t.weatherCount; ++w) {
            const VenueLight& l = v.Lights[static_cast<size_t>(w)];
            if (l.Time != t.weatherTime[w] || l.Sky != t.weatherSky[w])
                return fail("light scheme " + std::to_string(w + 1) + " differs from its weather");
        }
        venues.push_back(std::move(v));
    }
    return true;
}
