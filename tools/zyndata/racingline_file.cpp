#include "zyndata/racingline_file.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/cartable.h"
#include "core/datafile.h"
#include "core/tracktable.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "physics/carread.h"
#include "physics/tyre.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "race/speedplan.h"
#include "track/path.h"
#include "track/world.h"
#include "track/worldload.h"

bool WriteRacingLineFile(const char* path, const AiLineHeader& h, int nodeCount,
                         const std::vector<PathCurve>& curves, std::string* error, int version)
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, AI_LINE_MAGIC, version)) {
        if (error)
            *error = std::string(f.error ? f.error : "Could not create file :") + " " + path;
        return false;
    }
    WriteByte(f, h.RearWing);
    WriteByte(f, h.FrontWing);
    WriteByte(f, h.Spare[0]);
    WriteByte(f, h.Spare[1]);
    WriteWord(f, h.FinalDrive);
    WriteWord(f, h.SpareWord);
    WriteFloat(f, h.FuelPerLap);
    WriteFloat(f, h.TopSpeed);
    WriteFloat(f, h.LapTime);
    WriteFloat(f, h.Tank);
    WriteWord(f, nodeCount);
    WriteWord(f, static_cast<int>(curves.size()));
    for (const PathCurve& c : curves) {
        WriteWord(f, c.Kind);
        WriteWord(f, 0);
        WriteByte(f, c.StartTension);
        WriteByte(f, c.EndTension);
        WriteByte(f, 0);
        WriteByte(f, 0);
        WriteInt(f, c.StartNode);
        WriteInt(f, c.EndNode);
        WriteFloat(f, c.ValueA);
        WriteFloat(f, c.ValueB);
    }
    if (!CloseDataFile(f)) {
        if (error)
            *error = std::string("write failed: ") + path;
        return false;
    }
    return true;
}

namespace {

struct Point2 {
    double x, y;
};

double Metres(int32_t v, int32_t origin)
{
    return static_cast<double>(static_cast<int64_t>(v) - origin) / 65536.0;
}

bool Closed(const Path& path)
{
    return (path.Flags & PATH_CLOSED) != 0;
}

}  // namespace

std::vector<float> MinimumCurvatureOffsets(const Path& path, float clearance, int sweeps)
{
    const int n = path.NodeCount;
    std::vector<float> offsets(n > 0 ? static_cast<size_t>(n) : 0u, 0.0f);
    if (n < 3)
        return offsets;
    const bool closed = Closed(path);
    std::vector<Point2> base(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    std::vector<double> lo(static_cast<size_t>(n)), hi(static_cast<size_t>(n));
    std::vector<double> o(static_cast<size_t>(n), 0.0);
    const FxVector origin = path.Nodes[0].Pos;
    for (int i = 0; i < n; ++i) {
        const PathNode& node = path.Nodes[i];
        base[i] = {Metres(node.Pos.x, origin.x), Metres(node.Pos.y, origin.y)};
        right[i] = {node.DirY, -node.DirX};
        double a = node.SmoothLeft + clearance, b = node.SmoothRight - clearance;
        if (a > b)
            a = b = (node.SmoothLeft + node.SmoothRight) * 0.5;
        lo[i] = a;
        hi[i] = b;
        o[i] = a > 0.0 ? a : b < 0.0 ? b : 0.0;
    }
    // The curvature at node j: the change of the unit-length slope between its neighbours
    // over the mean of the line's two spacings there, A p(j-1) + B p(j) + C p(j+1), its term
    // weighted by that mean length. The spacings are the line's own, taken again as the line
    // moves. The path's nodes lie unevenly apart (2 to 13 m): plain second differences of the
    // points counted the changing spacing as bending and swung the line across the road.
    std::vector<double> ca(static_cast<size_t>(n)), cb(static_cast<size_t>(n)),
        cc(static_cast<size_t>(n)), weight(static_cast<size_t>(n));
    auto at = [&](int i) {
        return Point2{base[i].x + o[i] * right[i].x, base[i].y + o[i] * right[i].y};
    };
    auto weigh = [&] {
        std::vector<double> h(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j) {
            const Point2 pa = at(j), pb = at((j + 1) % n);
            const double len = std::hypot(pb.x - pa.x, pb.y - pa.y);
            h[j] = len > 0.01 ? len : 0.01;
        }
        for (int j = 0; j < n; ++j) {
            const double before = h[(j + n - 1) % n], after = h[j];
            const double w = 2.0 / (before + after);
            ca[j] = w / before;
            cc[j] = w / after;
            cb[j] = -(ca[j] + cc[j]);
            weight[j] = (before + after) * 0.5;
        }
    };
    weigh();
    // The curvature vector at j, or nothing at the ends of an open path.
    auto second = [&](int j, Point2& d) {
        if (!closed && (j <= 0 || j >= n - 1))
            return false;
        const int a = (j + n - 1) % n, b = (j + 1) % n;
        const Point2 pa = at(a), pj = at(j), pb = at(b);
        d = {ca[j] * pa.x + cb[j] * pj.x + cc[j] * pb.x,
             ca[j] * pa.y + cb[j] * pj.y + cc[j] * pb.y};
        return true;
    };
    // Projected over-relaxed Gauss-Seidel on the length-weighted sum of squared curvatures:
    // each offset moves to the best value for its three terms, then back inside its limits.
    const double omega = 1.7;
    int sinceWeigh = 0;
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        double moved = 0.0;
        for (int i = 0; i < n; ++i) {
            double num = 0.0, den = 0.0;
            for (int k = 0; k < 3; ++k) {
                int j = i - 1 + k;
                if (closed)
                    j = (j + n) % n;
                else if (j < 0 || j >= n)
                    continue;
                Point2 d;
                if (!second(j, d))
                    continue;
                // The weight of p(i) in the term of node j.
                const double c = k == 0 ? cc[j] : k == 1 ? cb[j] : ca[j];
                num += weight[j] * c * (d.x * right[i].x + d.y * right[i].y);
                den += weight[j] * c * c;
            }
            if (den <= 0.0)
                continue;
            double v = o[i] - omega * num / den;
            v = v < lo[i] ? lo[i] : v > hi[i] ? hi[i] : v;
            moved += std::fabs(v - o[i]);
            o[i] = v;
        }
        // Settled: done when the spacings were fresh, else take them again and go on.
        ++sinceWeigh;
        if (moved < 1e-5 * n) {
            if (sinceWeigh == 1)
                break;
            weigh();
            sinceWeigh = 0;
        } else if (sinceWeigh >= 100) {
            weigh();
            sinceWeigh = 0;
        }
    }
    for (int i = 0; i < n; ++i)
        offsets[i] = static_cast<float>(o[i]);
    return offsets;
}

namespace {

// The ends of curves up to `longest` nodes long, each taken as long as its build stays within
// tolerance metres of the offsets (fits(start, end)); empty when more than limit are needed.
template <class Fits>
std::vector<int> FittedEnds(int n, bool closed, int longest, size_t limit, Fits fits)
{
    std::vector<int> ends = {0};
    const int last = closed ? n : n - 1;
    for (int s = 0; s < last;) {
        int len = std::min(longest, last - s);
        // No curve of a single node at the close: the one before it stops a node short.
        if (last - s - len == 1)
            --len;
        while (len > 1 && !fits(s, (s + len) % n))
            --len;
        s += len;
        ends.push_back(s % n);
        if (ends.size() > limit + 1)
            return {};
    }
    if (closed)
        ends.pop_back();  // the ring closes at node 0, the first end
    return ends;
}

}  // namespace

std::vector<PathCurve> CurvesFromOffsets(const Path& path, const std::vector<float>& offsets,
                                         float halfWidth, int longest, float tolerance)
{
    std::vector<PathCurve> curves;
    const int n = path.NodeCount;
    if (n < 3 || static_cast<int>(offsets.size()) != n)
        return curves;
    const bool closed = Closed(path);
    const size_t limit = AI_LINE_MAX_CURVES - 16;
    int stride = longest > 1 ? longest : 2;
    while ((n + stride - 1) / stride > static_cast<int>(limit))
        ++stride;
    const FxVector origin = path.Nodes[0].Pos;
    auto point = [&](int i) {
        const PathNode& node = path.Nodes[i];
        return Point2{Metres(node.Pos.x, origin.x) + offsets[i] * node.DirY,
                      Metres(node.Pos.y, origin.y) - offsets[i] * node.DirX};
    };
    // The line's direction at node e, from the parabola through it and its two neighbours
    // (each side weighted by the other's length, so unevenly spaced nodes give the slope at e
    // rather than along the chord between the neighbours).
    auto heading = [&](int e) {
        const int a = closed ? (e + n - 1) % n : (e > 0 ? e - 1 : 0);
        const int b = closed ? (e + 1) % n : (e < n - 1 ? e + 1 : n - 1);
        const Point2 pa = point(a), pe = point(e), pb = point(b);
        const double ax = pe.x - pa.x, ay = pe.y - pa.y, bx = pb.x - pe.x, by = pb.y - pe.y;
        const double ha = std::hypot(ax, ay), hb = std::hypot(bx, by);
        double lx = ax + bx, ly = ay + by;
        if (ha > 0.01 && hb > 0.01) {
            lx = ax * hb / ha + bx * ha / hb;
            ly = ay * hb / ha + by * ha / hb;
        }
        const PathNode& node = path.Nodes[e];
        return static_cast<float>(
            std::atan2(node.DirX * ly - node.DirY * lx, node.DirX * lx + node.DirY * ly));
    };
    // What a curve ending at each node carries: the line's heading and offset there.
    std::vector<PathCurve> endAt(static_cast<size_t>(n));
    for (int e = 0; e < n; ++e) {
        PathCurve& c = endAt[static_cast<size_t>(e)];
        c.StartNode = c.EndNode = e;
        c.ValueA = heading(e);
        c.ValueB = offsets[static_cast<size_t>(e)];
    }
    // The driver builds the nodes between two ends from a cubic through their offsets along
    // their headings, spread evenly over the spanned nodes whatever their spacing: in a tight
    // bend of close nodes after long ones, a long curve cuts across the line.
    std::vector<AiLineNode> records(static_cast<size_t>(n));
    auto fits = [&](int start, int end, float within) {
        PathCurve a = endAt[static_cast<size_t>(start)], b = endAt[static_cast<size_t>(end)];
        AiCurveEnd(a, path.Nodes[start], halfWidth, records[static_cast<size_t>(start)]);
        AiCurveEnd(b, path.Nodes[end], halfWidth, records[static_cast<size_t>(end)]);
        PathCurve c;
        CurveSegmentScaled(c, path, records.data(), start, end, a.ValueB, b.ValueB, halfWidth);
        CurveFromNodes(c, path, records.data());
        for (int k = (start + 1) % n; k != end; k = (k + 1) % n)
            if (!(std::fabs(records[static_cast<size_t>(k)].Offset - offsets[k]) <= within))
                return false;
        return true;
    };
    // Where the ring needs more curves than the driver counts, the fit is looser.
    float within = tolerance;
    auto fitted = [&] {
        return FittedEnds(n, closed, stride, limit,
                          [&](int start, int end) { return fits(start, end, within); });
    };
    std::vector<int> ends = fitted();
    for (int looser = 0; ends.empty() && looser < 20; ++looser) {
        within *= 2.0f;
        ends = fitted();
    }
    if (ends.empty())
        return curves;
    const size_t count = closed ? ends.size() : ends.size() - 1;
    for (size_t k = 0; k < count; ++k) {
        PathCurve c = endAt[static_cast<size_t>(ends[(k + 1) % ends.size()])];
        c.StartNode = ends[k];
        curves.push_back(c);
    }
    // The first curve starts where the last one ends: its start node needs a record with a
    // heading too, which only an end gives. An open line's first node is given one by a
    // curve of no length.
    if (!closed)
        curves.insert(curves.begin(), endAt[0]);
    return curves;
}

bool MakeRacingLine(const Path& path, Car& car, AiPath& line, std::string* error,
                    RacingLineCache* cache)
{
    const float h = AiCarHalfWidth(car);
    const bool closed = Closed(path);
    RacingLineCache own;
    RacingLineCache& shapes = cache ? *cache : own;
    // The margin as small as keeps the line on the road.
    for (float extra : {1.3f, 1.8f, 2.5f, 3.5f}) {
        // Clearances go up to whole tenths of a metre, so cars of about the same width share
        // one line shape.
        const int tenths = static_cast<int>(std::ceil((h + extra) * 10.0f));
        if (!shapes.count(tenths))
            shapes[tenths] = MinimumCurvatureOffsets(path, static_cast<float>(tenths) * 0.1f);
        AiPathFree(line);
        line.Curves = CurvesFromOffsets(path, shapes[tenths], h);
        if (line.Curves.empty()) {
            if (error)
                *error = "no line stays on the road";
            return false;
        }
        if (!AiPathBuild(line, path, h))
            continue;
        line.LineCar = &car;
        AiPathPrepare(line);
        AiPathPlanSpeeds(line, true, 1.0f, -1, closed, nullptr);
        AiLineHeader& hd = line.Header;
        hd.RearWing = car.Setup.rearWing;
        hd.FrontWing = car.Setup.frontWing;
        hd.FinalDrive = car.Setup.finalDrive;
        hd.TopSpeed = car.TopSpeed;
        hd.LapTime = AiPlannedLapTime(line, closed);
        hd.FuelPerLap = AiPlannedLapFuel(line, closed);
        hd.Tank = car.FuelCapacity;
        if (std::isfinite(hd.LapTime) && hd.LapTime > 0.0f && std::isfinite(hd.FuelPerLap))
            return true;
        if (error)
            *error = "the speed plan gave no lap time";
        AiPathFree(line);
        return false;
    }
    if (error)
        *error = "no line stays on the road";
    AiPathFree(line);
    return false;
}

namespace {

// The current folder for the lifetime of the record, restored after.
struct FolderScope {
    std::string saved = CurrentFolder();
    ~FolderScope() { ChangeFolder(saved.c_str()); }
};

bool WriteLinesOfWorld(World& world, int venue, int config, int reversed,
                       const std::vector<Car*>& cars, const std::vector<int>& carIndexes,
                       RacingLineStats& stats, std::string* error)
{
    const Path* path = world.SelectedPath;
    if (!path || path->NodeCount < 3)
        return true;
    std::string track;
    if (!AiTrackCode(track, TrackTable[venue].code, config, reversed)) {
        if (error)
            *error = std::string("no track code for ") + TrackTable[venue].name;
        return false;
    }
    RacingLineCache cache;
    for (size_t k = 0; k < cars.size(); ++k) {
        const char* code = CarModelTable[carIndexes[k]].code;
        std::string file;
        AiPathFileName(file, track.c_str(), code);
        AiPath line;
        std::string why;
        if (!MakeRacingLine(*path, *cars[k], line, &why, &cache)) {
            if (error)
                *error = file + ": " + why;
            return false;
        }
        if (!WriteRacingLineFile(file.c_str(), line.Header, path->NodeCount, line.Curves, error))
            return false;
        std::uint64_t size = 0;
        if (::FileSize(file.c_str(), &size))
            stats.Bytes += static_cast<long>(size);
        ++stats.Files;
    }
    return true;
}

}  // namespace

LoadedBodies::LoadedBodies()
{
    for (int i = 0; i < VEHICLE_OBJECT_COUNT; ++i) {
        char path[64];
        std::snprintf(path, sizeof path, "data\\veh\\%s.vob", VehicleObjectTable[i].code);
        ObjectModelInit(&models[i]);
        if (ObjectModelLoad(&models[i], path, 1, VehicleObjectTable[i].code))
            loaded[i] = SetVehicleObject(i, &models[i]);
        else
            ObjectModelFree(&models[i]);
    }
}

LoadedBodies::~LoadedBodies()
{
    for (int i = 0; i < VEHICLE_OBJECT_COUNT; ++i) {
        if (loaded[i])
            SetVehicleObject(i, nullptr);
        ObjectModelFree(&models[i]);
    }
}

bool WriteWorldLine(const World& world, Car& car, AiLineHeader* header, std::string* error)
{
    const Path* path = world.SelectedPath;
    if (!path) {
        if (error)
            *error = "the world has no path";
        return false;
    }
    std::string track, file;
    if (!AiTrackCode(track, world.VenueCode, world.Config, world.Reversed) ||
        !AiPathFileName(file, track.c_str(), car.ShortName)) {
        if (error)
            *error = std::string("no racing line name for ") + world.VenueCode;
        return false;
    }
    AiPath line;
    const bool written =
        MakeRacingLine(*path, car, line, error) && MakeFolder("data/knw", error) &&
        WriteRacingLineFile(file.c_str(), line.Header, path->NodeCount, line.Curves, error);
    if (written && header)
        *header = line.Header;
    AiPathFree(line);
    return written;
}

bool WriteRacingLines(const char* folder, int venue, int car, RacingLineStats* stats,
                      std::string* error)
{
    const auto begin = std::chrono::steady_clock::now();
    std::string root = folder;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    const size_t slash = root.find_last_of('/');
    const std::string name = slash == std::string::npos ? root : root.substr(slash + 1);
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : root.substr(0, slash);
    if (name != "data") {
        if (error)
            *error = "racing lines are made in a data folder named data, not " + root;
        return false;
    }
    if (venue >= TRACK_VENUE_COUNT || car >= CAR_MODEL_COUNT) {
        if (error)
            *error = "no such venue or car";
        return false;
    }
    FolderScope scope;
    if (!ChangeFolder(parent.c_str(), error) || !MakeFolder("data/knw", error))
        return false;
    BuildResponseCurves();
    const LoadedBodies bodies;
    std::vector<Car*> cars;
    std::vector<int> indexes;
    bool ok = true;
    for (int c = 0; c < CAR_MODEL_COUNT && ok; ++c) {
        if (car >= 0 && c != car)
            continue;
        Car* made = CreateCarByName(CarModelTable[c].code);
        if (!made) {
            if (error)
                *error = std::string("could not read the car ") + CarModelTable[c].code;
            ok = false;
            break;
        }
        cars.push_back(made);
        indexes.push_back(c);
    }
    RacingLineStats counted;
    for (int v = 0; v < TRACK_VENUE_COUNT && ok; ++v) {
        if (venue >= 0 && v != venue)
            continue;
        for (int config = 1; config <= TrackTable[v].configCount && ok; ++config)
            for (int reversed = 0; reversed <= (TrackTable[v].reversible[config - 1] ? 1 : 0) && ok;
                 ++reversed) {
                static World world;
                WorldInit(world);
                if (!WorldLoadAll(world, TrackTable[v].name, TrackTable[v].code, 0, 0, config,
                                  reversed, 0)) {
                    if (error)
                        *error =
                            std::string(TrackTable[v].name) + " did not load: " + world.LoadError;
                    ok = false;
                } else {
                    ok = WriteLinesOfWorld(world, v, config, reversed, cars, indexes, counted,
                                           error);
                }
                WorldFree(world);
            }
    }
    for (Car* c : cars)
        delete c;
    counted.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (stats)
        *stats = counted;
    return ok;
}
