/*
 * Reads a car's racing line for a track from a .knw file, lays it on the track surface as one
 * record per path node, and derives a setup, a fuel load and a drawable ribbon from it. AiPathLoad
 * fills the header and curves of an AiPath, and AiPathBuild then turns the curves into sideways
 * offsets. AiPathNodes turns those offsets into points found by probing the surface, and
 * AiPathNodeGeometry computes directions, normals and curvature from neighbouring points. Loading
 * clears the whole record, so a build has to follow each load. The setup and fuel functions need
 * just the header, while the ribbon needs the finished nodes.
 */
#include "race/racingline.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "core/cartable.h"
#include "core/datafile.h"
#include "core/detmath.h"
#include "core/messages.h"
#include "physics/car.h"
#include "physics/physobj.h"
#include "physics/setup.h"
#include "physics/tyre.h"
#include "race/session.h"
#include "track/material.h"
#include "track/objectgrid.h"
#include "track/path.h"
#include "track/services.h"
#include "track/world.h"

namespace {

// A null code counts as length 0 and is refused like an empty one. The codes become part of a file
// name, so letters and digits alone are let through, which keeps separators and dots out of the
// path.
bool PlainCode(const char* code, size_t maxLength)
{
    const size_t n = code ? std::strlen(code) : 0;
    if (n < 1 || n > maxLength)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (!std::isalnum(static_cast<unsigned char>(code[i])))
            return false;
    return true;
}

float Metres(int32_t v)
{
    return static_cast<float>(v) / 65536.0f;
}

// The difference of two 16.16 values in metres; file points may lie anywhere.
float MetresBetween(int32_t a, int32_t b)
{
    // The subtraction is done in 64 bits because two far-apart 32-bit values can differ by more
    // than 32 bits hold. Subtracting before the conversion to float also keeps the fine digits of
    // points that lie close together.
    return static_cast<float>(static_cast<int64_t>(a) - b) / 65536.0f;
}

// The % operator keeps the sign of its left operand, so -1 with n = 10 gives -1, and adding n
// makes it 9. n must be above zero.
int Wrap(int i, int n)
{
    i %= n;
    return i < 0 ? i + n : i;
}

}  // namespace

// Codes "AB1R" and "XYZ" give "data/knw/AB1R_XYZ.knw". On a refused code out stays empty.
bool AiPathFileName(std::string& out, const char* trackCode, const char* carCode)
{
    out.clear();
    if (!PlainCode(trackCode, 7) || !PlainCode(carCode, 7))
        return false;
    out = std::string("data/knw/") + trackCode + "_" + carCode + ".knw";
    return true;
}

// Venue "ab" with config 1 reversed gives "AB1R". The longest result has five characters, which
// fits the limit of seven that AiPathFileName puts on a track code.
bool AiTrackCode(std::string& out, const char* venueCode, int config, int reversed)
{
    out.clear();
    if (!PlainCode(venueCode, 2) || std::strlen(venueCode) != 2 || config < 1 || config > 99)
        return false;
    for (int i = 0; i < 2; ++i)
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(venueCode[i])));
    out += std::to_string(config);
    if (reversed)
        out += "R";
    return true;
}

// An unknown car name posts a message, whereas a missing world or unusable track code fails
// silently. In that second case code is already filled in although the function returns false, so
// callers must go by the return value.
bool AiPathCarName(std::string& path, std::string& code, const char* carName)
{
    path.clear();
    code.clear();
    const char* found = carName ? CarCodeByName(carName) : nullptr;
    if (!found) {
        AddMessage((std::string("Could not open file : ") + (carName ? carName : "")).c_str(),
                   MSG_COLOUR_ERROR);
        return false;
    }
    code = found;
    std::string track;
    if (!TrackWorld ||
        !AiTrackCode(track, TrackWorld->VenueCode, TrackWorld->Config, TrackWorld->Reversed))
        return false;
    return AiPathFileName(path, track.c_str(), found);
}

// Expects f to stand just behind the header that AiPathLoad has checked. The path is emptied first
// and filled only after every check has passed, so a failed read leaves it empty. error receives
// null on success.
AiLineRead AiPathReadBody(AiPath& path, DataFile& f, int nodeCount, const char** error)
{
    const char* why = nullptr;
    AiLineRead result = AI_LINE_BAD;
    AiPathFree(path);
    AiLineHeader h;
    // The order of these reads is the file layout. They are not tested one by one; the DataFileOk
    // check below covers them all before a value is used.
    h.RearWing = static_cast<uint8_t>(ReadByte(f));
    h.FrontWing = static_cast<uint8_t>(ReadByte(f));
    h.Spare[0] = static_cast<uint8_t>(ReadByte(f));
    h.Spare[1] = static_cast<uint8_t>(ReadByte(f));
    h.FinalDrive = static_cast<uint16_t>(ReadWord(f));
    h.SpareWord = static_cast<uint16_t>(ReadWord(f));
    h.FuelPerLap = ReadFloat(f);
    h.TopSpeed = ReadFloat(f);
    h.LapTime = ReadFloat(f);
    h.Tank = ReadFloat(f);
    const int nodes = ReadWord(f);
    const int curves = ReadWord(f);
    if (!DataFileOk(f)) {
        why = "Racing line file is too short";
    } else if (nodes != nodeCount) {
        why = "Wrong number of nodes";
        // A node count that differs from the track's gets its own result, so the caller can tell a
        // line for another path from a damaged file.
        result = AI_LINE_WRONG_NODES;
    } else if (!std::isfinite(h.FuelPerLap) || !std::isfinite(h.TopSpeed) ||
               !std::isfinite(h.LapTime) || !std::isfinite(h.Tank)) {
        why = "Racing line file holds a value that is not a number";
    } else if (curves < 0 || curves > AI_LINE_MAX_CURVES ||
               DataFileRemaining(f) < static_cast<size_t>(curves) * AI_LINE_CURVE_BYTES) {
        why = "Racing line file has a bad curve count";
    } else {
        std::vector<PathCurve> list(static_cast<size_t>(curves));
        for (PathCurve& c : list) {
            if (!ReadCurveNode(c, f)) {
                why = "Racing line file is too short";
                break;
            }
            // AiPathBuild uses both nodes as array indices, so each must lie in 0 to nodeCount -
            // 1.
            if (c.StartNode < 0 || c.StartNode >= nodeCount || c.EndNode < 0 ||
                c.EndNode >= nodeCount) {
                why = "Racing line curve outside the path";
                break;
            }
            if (!std::isfinite(c.ValueA) || !std::isfinite(c.ValueB)) {
                why = "Racing line file holds a value that is not a number";
                break;
            }
        }
        if (!why) {
            path.Header = h;
            path.Curves = std::move(list);
            result = AI_LINE_LOADED;
        }
    }
    if (error)
        *error = why;
    return result;
}

// An older version yields AI_LINE_OLD without a message, while open and content errors are
// reported. result may be null.
bool AiPathLoad(AiPath& path, const char* file, int nodeCount, AiLineRead* result)
{
    AiLineRead r = AI_LINE_NO_FILE;
    DataFile f;
    int version = 0;
    if (!OpenDataFileBounded(f, nullptr, file, AI_LINE_MAGIC, &version, AI_LINE_VERSION,
                             AI_LINE_FILE_MAX_BYTES)) {
        AddMessage((std::string(f.error ? f.error : "Could not open file :") + " " + file).c_str(),
                   MSG_COLOUR_ERROR);
    } else if (version < AI_LINE_VERSION) {
        CloseDataFile(f);
        r = AI_LINE_OLD;
    } else {
        const char* error = nullptr;
        r = AiPathReadBody(path, f, nodeCount, &error);
        CloseDataFile(f);
        if (error)
            AddMessage(error, MSG_COLOUR_ERROR);
    }
    // The open-failure and old-version branches never reach AiPathReadBody, so a line loaded
    // earlier is dropped here.
    if (r != AI_LINE_LOADED)
        AiPathFree(path);
    if (result)
        *result = r;
    return r == AI_LINE_LOADED;
}

void AiPathFree(AiPath& path)
{
    path = AiPath{};
}

void FreeHeldCar(AiPath& path)
{
    // Deleting null does nothing and the pointer is cleared afterwards, so repeated calls do no
    // harm.
    delete path.LineCar;
    path.LineCar = nullptr;
}

void AiPathAllocNodes(AiPath& path, int n)
{
    // assign overwrites existing records too, so no values from an earlier build survive. A
    // negative n gives an empty list.
    path.Nodes.assign(n > 0 ? static_cast<size_t>(n) : 0u, AiLineNode{});
}

// Rotates the node's direction by ValueA, counter-clockwise for positive angles, and stores the
// limited offset in both the curve and the record so the two agree. Offsets grow to the right.
void AiCurveEnd(PathCurve& c, const PathNode& node, float halfWidth, AiLineNode& rec)
{
    const float ca = DetCos(c.ValueA), sa = DetSin(c.ValueA);
    rec.Dir[0] = ca * node.DirX - sa * node.DirY;
    rec.Dir[1] = sa * node.DirX + ca * node.DirY;
    rec.Dir[2] = node.DirZ;
    // Keeps the car's side one metre inside each edge. With edges at -6 and 6 and a half width of
    // 1, the range is -4 to 4, so an offset of 5 becomes 4. On a road too narrow for this, lo
    // exceeds hi and the second test wins; AiPathNodes then rejects the node if the overlap is
    // more than its 0.1 m of slack.
    const float lo = node.SmoothLeft + halfWidth + 1.0f;
    const float hi = node.SmoothRight - halfWidth - 1.0f;
    float b = c.ValueB;
    if (b < lo)
        b = lo;
    if (b > hi)
        b = hi;
    c.ValueB = b;
    rec.Offset = b;
}

// Returns false for an empty track, a curve outside it, or a node whose offset leaves the usable
// width. The nodes may be partly filled after a failure.
bool AiPathBuild(AiPath& path, const Path& track, float halfWidth)
{
    const int n = track.NodeCount;
    if (n <= 0)
        return false;
    AiPathAllocNodes(path, n);
    // The reader checked every curve's nodes against this count; a line built for another
    // path is refused here as well.
    for (const PathCurve& c : path.Curves)
        if (c.StartNode < 0 || c.StartNode >= n || c.EndNode < 0 || c.EndNode >= n)
            return false;
    // The offsets at all curve ends are set before any curve is scaled, because the next pass also
    // reads the offset at each StartNode, which may be the end of another curve.
    for (PathCurve& c : path.Curves)
        AiCurveEnd(c, track.Nodes[c.EndNode], halfWidth,
                   path.Nodes[static_cast<size_t>(c.EndNode)]);
    for (PathCurve& c : path.Curves)
        CurveSegmentScaled(c, track, path.Nodes.data(), c.StartNode, c.EndNode,
                           path.Nodes[static_cast<size_t>(c.StartNode)].Offset,
                           path.Nodes[static_cast<size_t>(c.EndNode)].Offset, halfWidth);
    for (const PathCurve& c : path.Curves)
        CurveFromNodes(c, track, path.Nodes.data());
    return AiPathNodes(path, track, 0, n - 1, halfWidth);
}

// Handles nodes first to last inclusive, wrapping past the end: with 100 nodes, 98 to 1 covers 98,
// 99, 0 and 1. Needs the offsets in place. A false return in mid-range leaves earlier nodes with
// new points but without their geometry.
bool AiPathNodes(AiPath& path, const Path& track, int first, int last, float halfWidth)
{
    const int n = track.NodeCount;
    if (n <= 0 || static_cast<int>(path.Nodes.size()) != n || first < 0 || first >= n || last < 0 ||
        last >= n)
        return false;
    const int span = Wrap(last - first, n) + 1;
    for (int k = 0; k < span; ++k) {
        const int i = Wrap(first + k, n);
        const PathNode& node = track.Nodes[i];
        AiLineNode& rec = path.Nodes[static_cast<size_t>(i)];
        // The margin is 0.9 m against the 1.0 m used at curve ends, which leaves 0.1 m for
        // rounding and for the curve between its ends. NaN fails both comparisons, hence the
        // separate finite test.
        if (rec.Offset < node.SmoothLeft + halfWidth + 0.9f ||
            rec.Offset > node.SmoothRight - halfWidth - 0.9f || !std::isfinite(rec.Offset))
            return false;
        const float rx = node.DirY, ry = -node.DirX;  // unit vector to the right
        rec.Point = {FxWrapAdd(node.Pos.x, FxFromFloat(rec.Offset * rx)),
                     FxWrapAdd(node.Pos.y, FxFromFloat(rec.Offset * ry)), node.Pos.z};
        // Probes run from 2 m above the line to 4 m below it.
        auto probe = [&](float across, ContactProbe& hit) {
            // q is the lower end of the probe and the vector is the travel that leads to it: 4 m
            // below the line minus a travel of -6 m gives the start 2 m above.
            FxVector q = {FxWrapAdd(rec.Point.x, FxFromFloat(across * rx)),
                          FxWrapAdd(rec.Point.y, FxFromFloat(across * ry)),
                          FxWrapSub(rec.Point.z, 4 * 65536)};
            hit = ContactProbe{};
            return TestObjectsAt(q, FxVector{0, 0, -6 * 65536}, hit) && hit.HitSurface;
        };
        auto kindOf = [](const ContactProbe& hit) {
            const int k = hit.HitSurface->Kind;
            // Kinds outside 0 to 11 become 0, so the value fits the byte.
            return static_cast<uint8_t>(k < 0 || k > 11 ? 0 : k);
        };
        ContactProbe right{}, left{};
        // The stored cross vector points from the right edge to the left one, so that the
        // chord crossed with it points up.
        if (probe(halfWidth, right)) {
            rec.RightKind = kindOf(right);
            if (probe(-halfWidth, left)) {
                rec.LeftKind = kindOf(left);
                // The height is the mean of the two side hits, summed in 64 bits against overflow.
                // The added 2048 is 1/32 m, which lifts the line just clear of the surface.
                rec.Point.z = static_cast<int32_t>(
                    (static_cast<int64_t>(left.HitPos.z) + right.HitPos.z) / 2 + 2048);
                // Normal holds the cross vector for now; AiPathNodeGeometry replaces it with the
                // real normal.
                rec.Normal[0] = MetresBetween(left.HitPos.x, right.HitPos.x);
                rec.Normal[1] = MetresBetween(left.HitPos.y, right.HitPos.y);
                rec.Normal[2] = MetresBetween(left.HitPos.z, right.HitPos.z);
                continue;
            }
        }
        // Reached when either side probe misses. One hit in the middle then gives the height and
        // the kind for both sides, overwriting a right kind already stored.
        ContactProbe centre{};
        if (probe(0.0f, centre)) {
            rec.LeftKind = rec.RightKind = kindOf(centre);
            rec.Point.z = FxWrapAdd(centre.HitPos.z, 2048);
            const Vec3& fn = centre.HitNormal;
            // Surface normal crossed with the level node direction, which again points left: a
            // normal of (0, 0, 1) and a direction of (0, 1) give (-1, 0, 0).
            rec.Normal[0] = fn.y * 0.0f - fn.z * node.DirY;
            rec.Normal[1] = fn.z * node.DirX - fn.x * 0.0f;
            rec.Normal[2] = fn.x * node.DirY - fn.y * node.DirX;
        } else {
            // With no surface at all, the point keeps the path node's height and the cross vector
            // lies level.
            rec.LeftKind = rec.RightKind = 0;
            rec.Normal[0] = -rx;
            rec.Normal[1] = -ry;
            rec.Normal[2] = 0.0f;
        }
    }
    // Runs after the whole range because each node needs the points of both neighbours. The nodes
    // just outside the range must therefore already have theirs.
    AiPathNodeGeometry(path, (track.Flags & PATH_CLOSED) != 0, halfWidth, first, last);
    return true;
}

// Takes Normal as the cross vector left by AiPathNodes and overwrites it with the unit normal, so
// it must not run twice on a node without fresh probes between. Points are read but not changed,
// so the order of nodes does not matter.
void AiPathNodeGeometry(AiPath& path, bool closed, float halfWidth, int first, int last)
{
    (void)halfWidth;
    const int n = static_cast<int>(path.Nodes.size());
    if (n <= 0 || first < 0 || first >= n || last < 0 || last >= n)
        return;
    const int span = Wrap(last - first, n) + 1;
    for (int k = 0; k < span; ++k) {
        const int i = Wrap(first + k, n);
        // On an open path an end node stands in for its missing neighbour, so the chord there
        // spans one step instead of two.
        const int ip = closed ? Wrap(i - 1, n) : (i > 0 ? i - 1 : 0);
        const int in = closed ? Wrap(i + 1, n) : (i < n - 1 ? i + 1 : n - 1);
        AiLineNode& r = path.Nodes[static_cast<size_t>(i)];
        const AiLineNode& p = path.Nodes[static_cast<size_t>(ip)];
        const AiLineNode& q = path.Nodes[static_cast<size_t>(in)];
        const float cx = MetresBetween(q.Point.x, p.Point.x);
        const float cy = MetresBetween(q.Point.y, p.Point.y);
        const float cz = MetresBetween(q.Point.z, p.Point.z);
        // Normal = chord x cross vector.
        float nx = cy * r.Normal[2] - cz * r.Normal[1];
        float ny = cz * r.Normal[0] - cx * r.Normal[2];
        float nz = cx * r.Normal[1] - cy * r.Normal[0];
        const float nl = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (nl > 0.0f) {
            nx /= nl;
            ny /= nl;
            nz /= nl;
        } else {
            // Coinciding neighbours or a chord parallel to the cross vector give no normal, so
            // straight up is used.
            nx = ny = 0.0f;
            nz = 1.0f;
        }
        r.Normal[0] = nx;
        r.Normal[1] = ny;
        r.Normal[2] = nz;
        const float chord2 = cx * cx + cy * cy;
        const float chord = std::sqrt(chord2);
        const float dx = chord > 0.0f ? cx / chord : 0.0f;
        const float dy = chord > 0.0f ? cy / chord : 0.0f;
        r.Dir[0] = dx;
        r.Dir[1] = dy;
        r.Dir[2] = 0.0f;
        // Bank is the normal's lean to the left, positive when the right side is higher. Slope is
        // its lean backwards, positive uphill.
        r.Bank = ny * dx - nx * dy;
        r.Slope = -(nx * dx + ny * dy);
        const float sx = MetresBetween(q.Point.x, r.Point.x);
        const float sy = MetresBetween(q.Point.y, r.Point.y);
        // Level distance to the next node; at the last node of an open path it is 0.
        r.Spacing = std::sqrt(sx * sx + sy * sy);
        if (chord2 > 0.0f) {
            // Arc height formula, curvature = 8h / chord², with h the node's distance to the right
            // of the chord, so left bends are positive. A 20 m chord with h = 0.5 m gives 0.01, a
            // radius of 100 m.
            r.Curvature = 8.0f * (dx * sy - dy * sx) / chord2;
            const float zMid = (Metres(p.Point.z) + Metres(q.Point.z)) * 0.5f;
            // The same formula in height: positive in a dip, where the node lies below the mean of
            // its neighbours, and negative over a crest.
            r.VertCurvature = 8.0f * (zMid - Metres(r.Point.z)) / chord2;
        } else {
            r.Curvature = 0.0f;
            r.VertCurvature = 0.0f;
        }
        // The outside of a left bend is the right edge. A curvature of exactly 0 takes the left
        // kind.
        r.OuterKind = r.Curvature > 0.0f ? r.RightKind : r.LeftKind;
        const SurfaceKind& kind = SurfaceKindTable[SurfaceKindIndex(r.OuterKind)];
        r.SurfaceDrag = kind.Drag;
        r.OuterFlag = kind.Loose;
        const float bank = std::fabs(r.Bank);
        // Bank and curvature of the same sign mean the outer side is higher, which raises the
        // factor: a bank of 0.1 gives 1.1, or 0.9 when the road falls away outwards.
        if (bank < 1e-6f || std::fabs(r.Curvature) < 1e-6f)
            r.BankFactor = 1.0f;
        else if ((r.Bank > 0.0f) == (r.Curvature > 0.0f))
            r.BankFactor = 1.0f + bank;
        else
            r.BankFactor = 1.0f - bank;
    }
}

void AiPathSetupInto(const AiPath& path, CarSetup& setup)
{
    setup.rearWing = path.Header.RearWing;
    setup.frontWing = path.Header.FrontWing;
    setup.finalDrive = path.Header.FinalDrive;
}

bool AiPathMatches(const AiPath& path, const CarSetup& setup)
{
    return setup.rearWing == path.Header.RearWing && setup.frontWing == path.Header.FrontWing &&
           setup.finalDrive == path.Header.FinalDrive;
}

// Returns the starting fuel in percent of the tank and the number of stints. For 30 laps at 2 per
// lap with a tank of 50, one stint needs 131 percent; with pit boxes, two stints of 15 laps plus
// one need 68, so the result is 68 with 2 stints.
int FuelLoadPercentFor(const AiPath& path, const FuelPlanInput& in, int* stints)
{
    int dummy = 1;
    int& out = stints ? *stints : dummy;
    out = 1;
    if (!in.TimingPath)
        return 0;
    if (!in.Qualifying && in.LapCode == 0)
        return 50;
    const float lapTime = path.Header.LapTime, tank = path.Header.Tank;
    const float perLap = path.Header.FuelPerLap;
    // Written as negated comparisons so that NaN also lands here and gives a full tank.
    if (!(lapTime > 0.0f) || !(tank > 0.0f) || !(perLap >= 0.0f) || !std::isfinite(lapTime) ||
        !std::isfinite(tank) || !std::isfinite(perLap))
        return 100;
    int laps;
    if (in.Qualifying) {
        laps = in.ClosedRoute ? 3 : 1;
    } else if (in.Hours > 0) {
        // Subtracting 0.499999 before rounding amounts to rounding down: one hour at 95 s a lap is
        // 37.89, which gives 37 laps. The limits are applied before the cast, which would be
        // undefined for a value too large for int.
        const double l = std::round(in.Hours * 3600.0 / lapTime - 0.499999);
        laps = l < 1.0 ? 1 : l > 100000.0 ? 100000 : static_cast<int>(l);
    } else {
        laps = in.Laps;
    }
    int n = !in.Qualifying && in.PitBoxes && in.LapCode > 1 && in.PitStopRequired ? 2 : 1;
    for (;; ++n) {
        // Ends the search once there would be more stints than laps; it also catches a lap count
        // of 0. out is still 1 here.
        if (laps < n)
            return 1;
        // laps / n drops the remainder, the added lap makes up for it, and 1.05 adds a five
        // percent reserve. Adding 0.5 before rounding pushes the result up: 67.2 becomes 68.
        const double fuel = std::round(perLap * (laps / n + 1) * 1.05 * 100.0 / tank + 0.5);
        if (fuel <= 100.0) {
            out = n;
            return static_cast<int>(fuel);
        }
        if (!in.PitBoxes) {
            out = 1;
            return 100;
        }
    }
}

// Collects the current track and race state for FuelLoadPercentFor. Without a world or selected
// path there is no timing path, and the result is 0.
int FuelLoadPercent(const AiPath& path, bool qualifying, int* stints)
{
    FuelPlanInput in;
    const Path* route = TrackWorld ? TrackWorld->SelectedPath : nullptr;
    in.TimingPath = route && (route->Flags & PATH_TIMING);
    in.Qualifying = qualifying;
    in.ClosedRoute = route && (route->Flags & PATH_CLOSED);
    in.LapCode = RaceHasLaps() || qualifying ? 1 : 0;
    in.Laps = RaceLapCount();
    in.Hours = RaceHourCount();
    // Replaces the code set above: 0 stands for no laps, 1 for a single lap or qualifying, 2 for
    // several laps or a timed race. Only code 2 lets a required pit stop force two stints.
    if (in.Laps > 1 || in.Hours > 0)
        in.LapCode = 2;
    in.PitBoxes = TrackWorld && TrackWorld->PitZoneCount > 0;
    in.PitStopRequired = (RaceHostFlags & RACE_FLAG_PIT_STOP_REQUIRED) != 0;
    return FuelLoadPercentFor(path, in, stints);
}

// Blends from a at f = 0 to b at f = 1. The result is built in a local record, so out may be a or
// b itself. Spacing, the surface kinds and the surface drag are not blended and keep their
// defaults.
void AiNodeLerp(AiLineNode& out, const AiLineNode& a, const AiLineNode& b, float f, bool curved)
{
    auto lin = [f](float x, float y) { return x + (y - x) * f; };
    auto fx = [f](int32_t x, int32_t y) {
        // Blended in double, since a float cannot hold every 32-bit coordinate exactly.
        return static_cast<int32_t>(
            std::lround(static_cast<double>(x) + (static_cast<double>(y) - x) * f));
    };
    AiLineNode r{};
    r.Offset = lin(a.Offset, b.Offset);
    r.Speed = lin(a.Speed, b.Speed);
    r.Curvature = lin(a.Curvature, b.Curvature);
    r.VertCurvature = lin(a.VertCurvature, b.VertCurvature);
    r.OuterGripA = lin(a.OuterGripA, b.OuterGripA);
    r.OuterGripB = lin(a.OuterGripB, b.OuterGripB);
    r.Bank = lin(a.Bank, b.Bank);
    r.Slope = lin(a.Slope, b.Slope);
    r.BankFactor = lin(a.BankFactor, b.BankFactor);
    r.BrakeLevel = static_cast<uint8_t>(std::lround(lin(a.BrakeLevel, b.BrakeLevel)));
    r.ThrottleLevel = static_cast<uint8_t>(std::lround(lin(a.ThrottleLevel, b.ThrottleLevel)));
    r.Point = {fx(a.Point.x, b.Point.x), fx(a.Point.y, b.Point.y), fx(a.Point.z, b.Point.z)};
    for (int v = 0; v < 2; ++v) {
        const float* pa = v ? a.Normal : a.Dir;
        const float* pb = v ? b.Normal : b.Dir;
        float* o = v ? r.Normal : r.Dir;
        float len = 0.0f;
        for (int k = 0; k < 3; ++k) {
            o[k] = lin(pa[k], pb[k]);
            len += o[k] * o[k];
        }
        len = std::sqrt(len);
        // Opposite directions can cancel to a zero vector, which is left as it is rather than
        // divided by zero.
        if (len > 0.0f)
            for (int k = 0; k < 3; ++k)
                o[k] /= len;
    }
    const float ca = a.Curvature, cb = b.Curvature;
    // The arc is used when both ends bend the same way with radii below 2000 m; otherwise the
    // point stays on the straight line between them.
    if (curved && std::fabs(ca) > 0.0005f && std::fabs(cb) > 0.0005f &&
        (ca > 0.0f) == (cb > 0.0f)) {
        // The mean of the two radii: curvatures 0.01 and 0.02 give 50 + 25 = 75 m.
        const float radius = 0.5f / ca + 0.5f / cb;  // signed: positive bends left
        const float ax = Metres(a.Point.x), ay = Metres(a.Point.y);
        const float bx = MetresBetween(b.Point.x, a.Point.x);
        const float by = MetresBetween(b.Point.y, a.Point.y);
        const float chord = std::sqrt(bx * bx + by * by);
        const float half = chord * 0.5f;
        // No circle passes through both points if its radius is less than half the chord, and the
        // square root below would be taken of a negative number.
        if (chord > 0.0f && std::fabs(radius) > half) {
            // The centre lies on the inside of the bend, square to the chord at its middle.
            const float ux = bx / chord, uy = by / chord;
            const float d = std::sqrt(radius * radius - half * half);
            const float side = radius > 0.0f ? 1.0f : -1.0f;
            const float ox = ax + bx * 0.5f - uy * d * side;
            const float oy = ay + by * 0.5f + ux * d * side;
            const float px = Metres(r.Point.x) - ox, py = Metres(r.Point.y) - oy;
            const float pl = std::sqrt(px * px + py * py);
            if (pl > 0.0f) {
                // Pushes the straight-line point away from the centre onto the circle. With a 20 m
                // chord and a 100 m radius the middle moves out by about 0.5 m; the height stays
                // linear.
                const float s = std::fabs(radius) / pl;
                r.Point.x = FxFromFloat(ox + px * s);
                r.Point.y = FxFromFloat(oy + py * s);
            }
        }
    }
    out = r;
}

// Braking takes precedence over throttle. As a level drops, the colour fades towards the neutral
// 0x60FFFF00: a BrakeLevel of 255 gives 0x60FF0000, and 55 gives 0x60FFC800.
uint32_t RacingLineColour(const AiLineNode& node)
{
    if (node.BrakeLevel)
        return 0x60FF0000u | (static_cast<uint32_t>(255 - node.BrakeLevel) << 8);
    if (node.ThrottleLevel)
        return 0x6000FF00u | (static_cast<uint32_t>(255 - node.ThrottleLevel) << 16);
    return 0x60FFFF00u;
}

// Writes two vertices per section, left then right, from first to last inclusive. A closed path
// may wrap past its end; an open one with last before first gives an empty ribbon, as do indices
// out of range.
void RacingLineRibbon(const AiPath& path, int first, int last, bool closed,
                      std::vector<RibbonVertex>& out)
{
    out.clear();
    const int n = static_cast<int>(path.Nodes.size());
    if (n <= 0 || first < 0 || first >= n || last < 0 || last >= n)
        return;
    const int span = closed ? Wrap(last - first, n) : last - first;
    if (span < 0)
        return;
    auto section = [&out](const AiLineNode& s) {
        // Across the line: Normal x Dir, which points to the line's left.
        float ax = s.Normal[1] * s.Dir[2] - s.Normal[2] * s.Dir[1];
        float ay = s.Normal[2] * s.Dir[0] - s.Normal[0] * s.Dir[2];
        float az = s.Normal[0] * s.Dir[1] - s.Normal[1] * s.Dir[0];
        const uint32_t colour = RacingLineColour(s);
        const float x = Metres(s.Point.x), y = Metres(s.Point.y), z = Metres(s.Point.z);
        // A quarter of a metre to each side makes the ribbon about half a metre wide.
        out.push_back({x + ax * 0.25f, y + ay * 0.25f, z + az * 0.25f, colour});
        out.push_back({x - ax * 0.25f, y - ay * 0.25f, z - az * 0.25f, colour});
    };
    for (int k = 0; k < span; ++k) {
        const AiLineNode& a = path.Nodes[static_cast<size_t>(Wrap(first + k, n))];
        const AiLineNode& b = path.Nodes[static_cast<size_t>(Wrap(first + k + 1, n))];
        section(a);
        // Mean curvature times spacing is the angle turned in this step, and about 33 sections are
        // added per radian. Curvatures of 0.01 over 10 m turn 0.1 radian, which gives 3 extra
        // sections.
        float extra =
            (std::fabs(a.Curvature) + std::fabs(b.Curvature)) * a.Spacing * 0.5f * 33.333336f;
        // A broken record must not ask for millions of sections.
        const int count = !(extra > 0.0f) ? 0
                          : extra > 64.0f ? 64
                                          : static_cast<int>(std::lround(extra));
        for (int j = 0; j < count; ++j) {
            AiLineNode m;
            // The fractions leave out both ends, because a has just been written and b starts the
            // next step: 3 extra sections lie at 0.25, 0.5 and 0.75.
            AiNodeLerp(m, a, b, static_cast<float>(j + 1) / static_cast<float>(count + 1), true);
            section(m);
        }
    }
    // Each step writes its starting node, so the final node is still missing after the loop. With
    // first equal to last this is the sole section.
    section(path.Nodes[static_cast<size_t>(Wrap(first + span, n))]);
}
