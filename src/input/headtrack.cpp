#include "input/headtrack.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/log.h"
#include "platform/headtrack/headtrack.h"
#include "platform/os/clock.h"

int TrackIrState = TRACKIR_STOPPED;
int HeadTrackPort = HEAD_TRACK_DEFAULT_PORT;
HeadTrackView HeadTrack;

namespace {

// The record's units: 16383 per half turn, 65536 per metre.
constexpr double kUnitsPerDegree = 16383.0 / 180.0;
constexpr double kUnitsPerCm = 65536.0 / 100.0;

// The tracker's state beyond TrackIrState.
struct TrackerLink {
    bool transmitting = false;  // between TrackIrStartData and TrackIrStopData
    bool havePose = false;      // a pose came since the data started
    HeadPose newest;            // as the tracker sent it
    HeadPose centre;            // the pose that counts as straight ahead
    uint16_t frame = 0;         // counts the poses taken
};
TrackerLink Link;

// Degrees from the centre, in -180..180.
double FromCentre(double degrees, double centre)
{
    return std::remainder(degrees - centre, 360.0);
}

double Reach(double cm, double centre)
{
    return std::clamp(cm - centre, -TRACKIR_REACH_CM, TRACKIR_REACH_CM);
}

// The tracker's right-handed frame (x right, y up, z back; yaw left, pitch up, roll left) to
// the record's: the record's x grows to the left and its pitch downward.
void FillRecord(TrackIrData& d, const HeadPose& p, const HeadPose& c)
{
    d.yaw = float(FromCentre(p.yaw, c.yaw) * kUnitsPerDegree);
    d.pitch = float(-FromCentre(p.pitch, c.pitch) * kUnitsPerDegree);
    d.roll = float(FromCentre(p.roll, c.roll) * kUnitsPerDegree);
    d.x = float(-Reach(p.x, c.x) * kUnitsPerCm);
    d.y = float(Reach(p.y, c.y) * kUnitsPerCm);
    d.z = float(Reach(p.z, c.z) * kUnitsPerCm);
}

void StopAfter(const char* message)
{
    LogText(message);
    TrackIrStop();
}

}  // namespace

int TrackIrStart()
{
    if (HeadTrackPort <= 0 || HeadTrackPort > 65535)
        return TRACKIR_MISSING;
    std::string error;
    if (!HeadPoseOpen(HeadTrackPort, &error)) {
        LogText(error.c_str());
        return TRACKIR_STOPPED;
    }
    Link = TrackerLink();
    // Datagrams of other sizes do not end the wait; only a pose or the end of the time does.
    const uint32_t start = RealTimeMs();
    for (;;) {
        const int left = TRACKIR_PROBE_MS - int(RealTimeMs() - start);
        HeadPose pose;
        const HeadPoseRead r = HeadPoseWait(pose, std::max(left, 0));
        if (r == HEAD_POSE_NEW) {
            Link.newest = pose;
            return TRACKIR_RUNNING;
        }
        if (r == HEAD_POSE_ERROR || left <= 0)
            break;
    }
    HeadPoseClose();
    return TRACKIR_STOPPED;
}

void TrackIrStop()
{
    HeadPoseClose();
    Link = TrackerLink();
    TrackIrState = TRACKIR_STOPPED;
}

int TrackIrStartData()
{
    if (TrackIrState != TRACKIR_RUNNING || !HeadPoseIsOpen())
        return 1;
    // Poses that waited while no view followed the head are old: the data starts fresh.
    HeadPose pose;
    const HeadPoseRead r = HeadPosePoll(pose);
    if (r == HEAD_POSE_ERROR)
        return 1;
    if (r == HEAD_POSE_NEW)
        Link.newest = pose;
    Link.transmitting = true;
    Link.havePose = false;
    return 0;
}

int TrackIrStopData()
{
    if (TrackIrState != TRACKIR_RUNNING || !HeadPoseIsOpen())
        return 1;
    Link.transmitting = false;
    Link.havePose = false;
    return 0;
}

int TrackIrGetData(TrackIrData& data)
{
    if (TrackIrState != TRACKIR_RUNNING)
        return 1;
    HeadPose pose;
    const HeadPoseRead r = HeadPosePoll(pose);
    if (r == HEAD_POSE_ERROR)
        return 1;
    if (r == HEAD_POSE_NEW) {
        Link.newest = pose;
        if (Link.transmitting) {
            Link.havePose = true;
            Link.frame++;
        }
    }
    data = TrackIrData();
    data.frame = Link.frame;
    if (Link.transmitting && Link.havePose) {
        data.status = 0;
        FillRecord(data, Link.newest, Link.centre);
    }
    return 0;
}

int TrackIrRecentre()
{
    if (TrackIrState != TRACKIR_RUNNING)
        return 1;
    // The newest pose, also one that came since the last frame.
    HeadPose pose;
    if (HeadPosePoll(pose) == HEAD_POSE_NEW)
        Link.newest = pose;
    Link.centre = Link.newest;
    return 0;
}

void HeadTrackViewStart()
{
    if (TrackIrState != TRACKIR_RUNNING)
        return;
    HeadTrack = HeadTrackView();
    if (TrackIrStartData() != 0)
        StopAfter("TrackIR : could not start");
}

bool HeadTrackViewFrame()
{
    if (TrackIrState != TRACKIR_RUNNING)
        return false;
    HeadTrackView& v = HeadTrack;
    if (TrackIrGetData(v.data) != 0) {
        StopAfter("TrackIR : could not get data");
        v.stale = TRACKIR_STALE_FRAMES;
        return false;
    }
    if (v.data.status != 0) {
        v.stale = TRACKIR_STALE_FRAMES;
    } else if (v.data.frame == v.lastFrame) {
        v.stale = std::min(v.stale + 1, TRACKIR_STALE_FRAMES);
    } else {
        v.lastFrame = v.data.frame;
        v.stale = 0;
    }
    return v.stale < TRACKIR_STALE_FRAMES;
}

void HeadTrackViewLeave()
{
    if (TrackIrState != TRACKIR_RUNNING)
        return;
    if (TrackIrStopData() != 0)
        StopAfter("TrackIR : could not stop");
}
