// Head tracking over the UDP pose of open-source trackers: start with and without a tracker,
// the record's units and axes, stale poses, recentring, and the data's start and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/startup.h"
#include "core/log.h"
#include "input/headtrack.h"
#include "platform/headtrack/headtrack.h"

namespace {

constexpr int kPoseArriveMs = 2000;  // bound on loopback delivery on a loaded machine

// A port no socket holds now.
int FreePort()
{
    // Port 0 leaves the choice to the system, so the number must be read back before the close;
    // the close then frees it for the code under test.
    EXPECT_TRUE(HeadPoseOpen(0));
    const int port = HeadPosePort();
    HeadPoseClose();
    return port;
}

// The function has to be void for ASSERT_TRUE, which leaves just this helper: a failed send marks
// the test as failed, but the caller runs on.
void SendPose(int port, const HeadPose& pose)
{
    uint8_t wire[HEAD_POSE_DATAGRAM_BYTES];
    EncodeHeadPose(pose, wire);
    ASSERT_TRUE(HeadPoseSend(port, wire, sizeof wire));
}

// A tracker that sends one pose every few milliseconds until it is dropped.
class FakeTracker {
public:
    FakeTracker(int port, HeadPose pose)
        : thread_([this, port, pose] {
              while (!stop_) {
                  SendPose(port, pose);
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    // The flag must be set before the join, or the join would wait forever on a loop that never
    // ends. Once the destructor returns, this tracker sends nothing more.
    ~FakeTracker()
    {
        stop_ = true;
        thread_.join();
    }

private:
    // Declared ahead of the thread because members are initialised in this order: the loop reads
    // the flag as soon as the thread starts.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Fetches until the record holds a pose with a frame signature other than `after`.
TrackIrData NextPose(uint16_t after)
{
    TrackIrData d;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPoseArriveMs);
    while (std::chrono::steady_clock::now() < end) {
        EXPECT_EQ(TrackIrGetData(d), 0);
        // A record can be fetched without error and still hold no pose, so the status is checked
        // as well as the signature.
        if (d.status == 0 && d.frame != after)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // After a timeout this is simply the last record fetched; callers notice by its status or by
    // the values they compare.
    return d;
}

std::string HeadTrackLog()
{
    // If the log cannot be opened the result is an empty string, so a search for an expected line
    // fails.
    std::ifstream in(LogPath());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HeadTracking : public ::testing::Test {
protected:
    int port = 0;

    void SetUp() override
    {
        port = FreePort();
        HeadTrackPort = port;
        // The state is global and a missing tracker is not tried again, so without this reset one
        // test could switch off the tracker for the tests after it.
        TrackIrState = TRACKIR_STOPPED;
        StartLog();
    }
    void TearDown() override
    {
        // Stopping also closes the socket, so the next test starts with no port held.
        TrackIrStop();
        HeadTrackPort = HEAD_TRACK_DEFAULT_PORT;
        StopLog();
    }

    // Starts the tracker with a fake one sending, then leaves the socket to the test's sends.
    void StartRunning()
    {
        {
            // TrackIrInit reaches the running state when poses arrive while it looks, hence a
            // sender in the background. The inner block ends that sender before the test sends
            // poses of its own.
            FakeTracker tracker(port, HeadPose{});
            TrackIrInit();
        }
        ASSERT_EQ(TrackIrState, TRACKIR_RUNNING);
        // Poses left over from the fake tracker date from before this start and so do not count as
        // new ones.
        ASSERT_EQ(TrackIrStartData(), 0);
    }
};

TEST_F(HeadTracking, NoSenderLeavesItNotRunningAndTriesAgainLater)
{
    TrackIrInit();
    EXPECT_EQ(TrackIrState, TRACKIR_STOPPED);
    EXPECT_FALSE(HeadPoseIsOpen()) << "the port is not held without a tracker";
    EXPECT_NE(HeadTrackLog().find("TrackIR not initialised"), std::string::npos);
    TrackIrData d;
    // The refused call still fills the record, with zeros, so a caller that reads it sees a head
    // at rest.
    EXPECT_NE(TrackIrGetData(d), 0);
    EXPECT_EQ(d.yaw, 0.0f);
    EXPECT_FALSE(HeadTrackViewFrame());

    // The next restart finds a tracker that started meanwhile.
    {
        FakeTracker tracker(port, HeadPose{});
        TrackIrInit();
    }
    EXPECT_EQ(TrackIrState, TRACKIR_RUNNING);
    EXPECT_NE(HeadTrackLog().find("TrackIR initialised"), std::string::npos);
}

TEST_F(HeadTracking, NoPortIsOffForTheWholeRun)
{
    HeadTrackPort = 0;
    TrackIrInit();
    EXPECT_EQ(TrackIrState, TRACKIR_MISSING);
    // With the port restored and a tracker sending, the remembered state is all that can keep the
    // second TrackIrInit from succeeding.
    HeadTrackPort = port;
    FakeTracker tracker(port, HeadPose{});
    TrackIrInit();
    EXPECT_EQ(TrackIrState, TRACKIR_MISSING) << "a missing tracker is not tried again";
    EXPECT_EQ(HeadTrackLog().find("TrackIR"), std::string::npos) << "and says nothing";
}

TEST_F(HeadTracking, PoseIsConvertedToTheRecordsUnitsAndAxes)
{
    StartRunning();
    struct Case {
        HeadPose sent;           // cm and degrees, the tracker's axes
        float yaw, pitch, roll;  // 16383 per half turn
        float x, y, z;           // 65536 per metre
    };
    // 90 degrees become 8191.5 and 10 cm become 6553.6. Pitch and x change sign between the
    // tracker's axes and the record's; the other four keep theirs.
    const float deg = 16383.0f / 180.0f;
    const float cm = 65536.0f / 100.0f;
    const Case cases[] = {
        {{10, -5, 20, 90, 30, -45}, 90 * deg, -30 * deg, -45 * deg, -10 * cm, -5 * cm, 20 * cm},
        {{-3, 4, -1, -180, -10, 20}, -180 * deg, 10 * deg, 20 * deg, 3 * cm, 4 * cm, -1 * cm},
        // Beyond a head's reach the position stops at it; angles wrap into a half turn.
        {{500, -500, 0, 270, 0, 0}, -90 * deg, 0, 0, -65536, -65536, 0},
    };
    // Handing each signature to the next fetch keeps the previous case's pose from being taken for
    // the new one.
    uint16_t frame = 0;
    for (const Case& c : cases) {
        SendPose(port, c.sent);
        const TrackIrData d = NextPose(frame);
        frame = d.frame;
        ASSERT_EQ(d.status, 0);
        const float got[6] = {d.yaw, d.pitch, d.roll, d.x, d.y, d.z};
        const float want[6] = {c.yaw, c.pitch, c.roll, c.x, c.y, c.z};
        for (int i = 0; i < 6; i++)
            EXPECT_NEAR(got[i], want[i], 0.01f) << "field " << i << " of yaw " << c.sent.yaw;
    }
}

TEST_F(HeadTracking, WrongSizedDatagramIsIgnored)
{
    StartRunning();
    SendPose(port, HeadPose{0, 0, 0, 45, 0, 0});
    const TrackIrData first = NextPose(0);
    // One datagram is longer than a pose and the other has 24 bytes; neither may be decoded, even
    // in part.
    uint8_t junk[HEAD_POSE_DATAGRAM_BYTES + 4] = {0xFF, 0xFF};
    ASSERT_TRUE(HeadPoseSend(port, junk, sizeof junk));
    ASSERT_TRUE(HeadPoseSend(port, junk, 24));
    // Gives both datagrams time to arrive; a fetch made too early would pass without having met
    // them.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TrackIrData d;
    ASSERT_EQ(TrackIrGetData(d), 0);
    // An unchanged signature shows that the junk was not even counted as a new pose with old
    // values.
    EXPECT_EQ(d.frame, first.frame);
    EXPECT_EQ(d.yaw, first.yaw);
}

TEST_F(HeadTracking, DataCountsOnlyBetweenStartAndStopOfTheData)
{
    StartRunning();
    ASSERT_EQ(TrackIrStopData(), 0);
    // This pose arrives while the data is stopped. It must show neither now nor after the restart
    // below, when it could still be waiting at the socket.
    SendPose(port, HeadPose{0, 0, 0, 45, 0, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TrackIrData d;
    // The call itself succeeds because the tracker is running; the missing pose is told by the
    // status alone.
    ASSERT_EQ(TrackIrGetData(d), 0);
    EXPECT_NE(d.status, 0) << "no pose while the data is stopped";
    EXPECT_EQ(d.yaw, 0.0f);

    ASSERT_EQ(TrackIrStartData(), 0);
    ASSERT_EQ(TrackIrGetData(d), 0);
    EXPECT_NE(d.status, 0) << "a pose from before the start is old";
    SendPose(port, HeadPose{0, 0, 0, 45, 0, 0});
    EXPECT_EQ(NextPose(d.frame).status, 0);

    // Unlike TrackIrStopData, this ends the tracker itself: the port is released, and fetching or
    // starting data is refused until another TrackIrInit.
    TrackIrStop();
    EXPECT_EQ(TrackIrState, TRACKIR_STOPPED);
    EXPECT_FALSE(HeadPoseIsOpen());
    EXPECT_NE(TrackIrGetData(d), 0);
    EXPECT_NE(TrackIrStartData(), 0);
}

TEST_F(HeadTracking, ViewPoseGoesStaleAfterThirtyFramesWithoutANewOne)
{
    StartRunning();
    HeadTrackViewStart();
    SendPose(port, HeadPose{0, 0, 0, 10, 0, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The new signature sets the count of stale frames to 0. Each later call with the same
    // signature adds one, so the 29 calls of the loop still count and the 30th repeat does not.
    EXPECT_TRUE(HeadTrackViewFrame());
    for (int i = 1; i < TRACKIR_STALE_FRAMES; i++)
        EXPECT_TRUE(HeadTrackViewFrame()) << "frame " << i;
    EXPECT_FALSE(HeadTrackViewFrame()) << "30 frames with the same signature";
    EXPECT_EQ(HeadTrack.stale, TRACKIR_STALE_FRAMES);

    SendPose(port, HeadPose{0, 0, 0, 20, 0, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(HeadTrackViewFrame()) << "a new pose counts at once";
    // 20 degrees are 20 * 91.02, about 1820.3.
    EXPECT_NEAR(HeadTrack.data.yaw, 20 * 16383.0f / 180.0f, 0.01f);

    HeadTrackViewLeave();
    EXPECT_EQ(TrackIrState, TRACKIR_RUNNING) << "stopping the data keeps the tracker";
    EXPECT_FALSE(HeadTrackViewFrame());
}

TEST_F(HeadTracking, RecentreMeasuresLaterPosesFromTheNewestOne)
{
    StartRunning();
    SendPose(port, HeadPose{2, 3, 4, 170, 5, 6});
    // Fetched before recentring, so that this pose is the newest one and becomes the centre.
    const TrackIrData first = NextPose(0);
    ASSERT_EQ(TrackIrRecentre(), 0);
    // The same pose again, now measured from itself, has to read exactly zero in all six fields.
    SendPose(port, HeadPose{2, 3, 4, 170, 5, 6});
    const TrackIrData same = NextPose(first.frame);
    for (float v : {same.yaw, same.pitch, same.roll, same.x, same.y, same.z})
        EXPECT_EQ(v, 0.0f);
    // Across the half turn: 170 degrees to -170 is 20 to the left.
    SendPose(port, HeadPose{3, 3, 4, -170, 5, 6});
    // The yaw difference is -340 degrees, which wraps to 20. The 1 cm step in x reads as -655.36
    // because x changes sign in the record.
    const TrackIrData moved = NextPose(same.frame);
    EXPECT_NEAR(moved.yaw, 20 * 16383.0f / 180.0f, 0.01f);
    EXPECT_NEAR(moved.x, -655.36f, 0.01f);

    TrackIrStop();
    // Recentring needs a running tracker and is refused after the stop.
    EXPECT_NE(TrackIrRecentre(), 0);
}

}  // namespace
