// Head tracking: the tracker's state, its start and stop, and its pose each frame.
//
// The tracker is an open-source head tracker sending its UDP pose output to 127.0.0.1 on the
// port of "Head Track Port " (platform/headtrack/headtrack.h gives the wire form and its
// axes). Starting opens that port and waits up to TRACKIR_PROBE_MS for a pose: a tracker sends
// tens of poses a second, so none in that time means none runs; the port is closed again and
// the next controller restart of the frame loop (window activation, mode change) tries again.
// Without a tracker the views behave as without one.
#pragma once

#include <cstdint>

// TrackIrState values.
inline constexpr int TRACKIR_RUNNING = 0;
inline constexpr int TRACKIR_MISSING = 1;  // no port set: off for the whole run
inline constexpr int TRACKIR_STOPPED = 2;  // no tracker answered, stopped, or not yet started

// The port open-source head trackers send their UDP pose output to unless told otherwise.
inline constexpr int HEAD_TRACK_DEFAULT_PORT = 4242;
inline constexpr int TRACKIR_PROBE_MS = 60;  // how long a start waits for a first pose
// Frames in a row with the same frame signature after which the pose no longer counts.
inline constexpr int TRACKIR_STALE_FRAMES = 30;
// Farthest the head may move from its centre, in centimetres per axis: what a seated driver
// can reach, so no local program can carry the in-car eye out of the car.
inline constexpr double TRACKIR_REACH_CM = 100.0;

extern int TrackIrState;   // TRACKIR_, initially TRACKIR_STOPPED
extern int HeadTrackPort;  // "Head Track Port ": 1..65535; 0 turns head tracking off

// The tracker's data record in the units and axes the in-car camera reads. Angles are 16383
// per half turn, positions 65536 per metre, both from the centre (see TrackIrRecentre).
// Seen from the driver: yaw positive turns the face left, pitch positive tilts it down, roll
// positive tilts the top of the head left; x positive moves the head left, y up, z back.
struct TrackIrData {
    uint16_t status = 1;  // 0: the values are a pose
    uint16_t frame = 0;   // frame signature: changes with every new pose
    uint32_t io = 0;      // not used
    float roll = 0, pitch = 0, yaw = 0;
    float x = 0, y = 0, z = 0;
};

// Opens the port and waits for a first pose: TRACKIR_RUNNING, TRACKIR_MISSING (port 0) or
// TRACKIR_STOPPED (the port could not be opened, or no pose came). Does not set TrackIrState:
// TrackIrInit (app/startup.h) does.
int TrackIrStart();
// Closes the port; TrackIrState becomes TRACKIR_STOPPED.
void TrackIrStop();
// Poses count from the start of the data until its stop; 0 done, non-zero when not running.
int TrackIrStartData();
int TrackIrStopData();
// Takes the newest pose: 0 done (status 0 when data holds a pose, 1 while no pose has come
// since the data started), non-zero when the tracker does not run or its socket failed.
int TrackIrGetData(TrackIrData& data);
// The newest pose becomes the centre that later poses are measured from; non-zero when no
// pose has come yet.
int TrackIrRecentre();

// The head pose of the current view, kept by the three calls below, which do what the race
// screen does with the tracker: start its data when a view that follows the head starts,
// fetch a pose each frame, stop its data when the race screen closes. A failure is logged
// and stops the tracker.
struct HeadTrackView {
    TrackIrData data;                  // the last record fetched
    uint16_t lastFrame = 0;            // its frame signature
    int stale = TRACKIR_STALE_FRAMES;  // frames in a row without a new signature, 0..30
};
extern HeadTrackView HeadTrack;

void HeadTrackViewStart();
// True when HeadTrack.data holds a pose that counts this frame.
bool HeadTrackViewFrame();
void HeadTrackViewLeave();
