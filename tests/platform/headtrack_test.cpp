// The head pose socket: the datagram's form, and poses sent over UDP to 127.0.0.1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/headtrack/headtrack.h"

namespace {

// The first datagram to arrive, waited for: loopback delivers at once, the bound only guards
// a loaded machine.
constexpr int kArriveMs = 2000;

// Closes the socket on every way out of a test, a failed ASSERT included. The socket calls take no
// handle, so an open socket would carry over into the next test.
struct PoseSocketClosed {
    ~PoseSocketClosed() { HeadPoseClose(); }
};

TEST(HeadPoseDatagram, DecodesSixLittleEndianDoublesInOrder)
{
    // 1.0 is 0x3FF0000000000000: its high byte comes last on the wire.
    uint8_t bytes[HEAD_POSE_DATAGRAM_BYTES] = {};
    // Bytes 0 to 7 are x; the remaining zeros decode as 0.0 in the other fields.
    bytes[6] = 0xF0;
    bytes[7] = 0x3F;
    HeadPose pose;
    ASSERT_TRUE(DecodeHeadPose(bytes, HEAD_POSE_DATAGRAM_BYTES, pose));
    EXPECT_EQ(pose.x, 1.0);
    EXPECT_EQ(pose.roll, 0.0);

    // Each value is exact in binary, so the round trip can be compared without a tolerance. All
    // six differ, which shows up swapped fields.
    const HeadPose sent{1.5, -2.25, 30, 179.5, -45, 12.125};
    uint8_t wire[HEAD_POSE_DATAGRAM_BYTES];
    EncodeHeadPose(sent, wire);
    ASSERT_TRUE(DecodeHeadPose(wire, HEAD_POSE_DATAGRAM_BYTES, pose));
    const double got[6] = {pose.x, pose.y, pose.z, pose.yaw, pose.pitch, pose.roll};
    const double want[6] = {1.5, -2.25, 30, 179.5, -45, 12.125};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(got[i], want[i]) << "field " << i;
}

TEST(HeadPoseDatagram, WrongSizeOrNonFiniteValueIsNoPose)
{
    // One byte longer than a datagram, so that the oversized case still has real memory behind it.
    uint8_t wire[HEAD_POSE_DATAGRAM_BYTES + 1] = {};
    HeadPose pose{1, 2, 3, 4, 5, 6};
    for (int size : {0, 8, HEAD_POSE_DATAGRAM_BYTES - 1, HEAD_POSE_DATAGRAM_BYTES + 1})
        EXPECT_FALSE(DecodeHeadPose(wire, size, pose)) << size;
    EXPECT_FALSE(DecodeHeadPose(nullptr, HEAD_POSE_DATAGRAM_BYTES, pose));
    // The bad value sits in pitch, the fifth field, so testing only the first one would not be
    // enough.
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        uint8_t w[HEAD_POSE_DATAGRAM_BYTES];
        EncodeHeadPose(HeadPose{0, 0, 0, 0, bad, 0}, w);
        EXPECT_FALSE(DecodeHeadPose(w, HEAD_POSE_DATAGRAM_BYTES, pose)) << bad;
    }
    EXPECT_EQ(pose.x, 1) << "a refused datagram leaves the pose alone";
}

TEST(HeadPoseSocket, NewestPoseSentToTheBoundPortIsRead)
{
    PoseSocketClosed closed;
    // Port 0 lets the system choose a free port, so the test cannot collide with one in use;
    // HeadPosePort then tells which.
    ASSERT_TRUE(HeadPoseOpen(0));
    const int port = HeadPosePort();
    ASSERT_GT(port, 0);
    HeadPose pose;
    EXPECT_EQ(HeadPosePoll(pose), HEAD_POSE_NONE) << "no sender, no pose";

    uint8_t wire[HEAD_POSE_DATAGRAM_BYTES];
    // All three are sent before the first read, so they queue up in the socket.
    for (double yaw : {10.0, 20.0, 30.0}) {
        EncodeHeadPose(HeadPose{0, 0, 0, yaw, 0, 0}, wire);
        ASSERT_TRUE(HeadPoseSend(port, wire, sizeof wire));
    }
    ASSERT_EQ(HeadPoseWait(pose, kArriveMs), HEAD_POSE_NEW);
    EXPECT_EQ(pose.yaw, 30.0) << "the newest of the waiting poses";
    // The read above must have emptied the queue, or the older 10 and 20 would turn up now.
    EXPECT_EQ(HeadPosePoll(pose), HEAD_POSE_NONE) << "all were taken";

    // A datagram of another size is dropped; a pose after it still comes through.
    uint8_t longer[HEAD_POSE_DATAGRAM_BYTES + 8] = {};
    ASSERT_TRUE(HeadPoseSend(port, longer, sizeof longer));
    ASSERT_TRUE(HeadPoseSend(port, wire, HEAD_POSE_DATAGRAM_BYTES - 1));
    // A dropped datagram counts as no pose rather than an error. The wait runs its full 50 ms
    // here, so it is kept short.
    EXPECT_EQ(HeadPoseWait(pose, 50), HEAD_POSE_NONE);
    EncodeHeadPose(HeadPose{0, 0, 0, -5, 0, 0}, wire);
    ASSERT_TRUE(HeadPoseSend(port, wire, sizeof wire));
    ASSERT_EQ(HeadPoseWait(pose, kArriveMs), HEAD_POSE_NEW);
    EXPECT_EQ(pose.yaw, -5.0);
}

TEST(HeadPoseSocket, ClosedSocketReadsNothingAndBadPortIsRefused)
{
    PoseSocketClosed closed;
    ASSERT_TRUE(HeadPoseOpen(0));
    // Taken before closing, since the port reads 0 afterwards.
    const int port = HeadPosePort();
    HeadPoseClose();
    EXPECT_FALSE(HeadPoseIsOpen());
    EXPECT_EQ(HeadPosePort(), 0);
    HeadPose pose;
    // ERROR tells a closed socket from an open one with nothing waiting, which gives NONE.
    EXPECT_EQ(HeadPosePoll(pose), HEAD_POSE_ERROR);
    EXPECT_EQ(HeadPoseWait(pose, 0), HEAD_POSE_ERROR);
    std::string error;
    // Ports end at 65535, and the message must name the refused number.
    EXPECT_FALSE(HeadPoseOpen(70000, &error));
    EXPECT_NE(error.find("70000"), std::string::npos) << error;
    // The refused open must leave nothing behind that blocks the next one, and the port just
    // closed can be bound again.
    EXPECT_TRUE(HeadPoseOpen(port, &error)) << error;
}

}  // namespace
