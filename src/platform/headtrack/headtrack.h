// Head pose from the UDP output of open-source head trackers.
//
// Wire form: one datagram of exactly 48 bytes, six IEEE 754 doubles, little-endian, in the
// order x, y, z (centimetres), yaw, pitch, roll (degrees). The frame is the user's, facing the
// screen, right-handed: x to the right, y up, z back toward the user (away from the screen);
// yaw turns about y (positive: the face turns left), pitch about x (positive: the face looks
// up), roll about z (positive: the top of the head tilts left). A datagram of another size, or
// one holding a value that is not finite, is not a pose and is dropped.
//
// The socket is bound to 127.0.0.1 only: the tracker runs on this machine, and nothing from
// the network reaches it. Reading never blocks except in HeadPoseWait.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int HEAD_POSE_DATAGRAM_BYTES = 48;

struct HeadPose {
    double x = 0, y = 0, z = 0;           // centimetres
    double yaw = 0, pitch = 0, roll = 0;  // degrees
};

// The pose of one datagram; false for a wrong size or a value that is not finite.
bool DecodeHeadPose(const uint8_t* bytes, int size, HeadPose& pose);
void EncodeHeadPose(const HeadPose& pose, uint8_t (&out)[HEAD_POSE_DATAGRAM_BYTES]);

// Opens the one pose socket on 127.0.0.1:port (port 0: any free port, see HeadPosePort);
// an open socket is closed first. False with the reason in error.
bool HeadPoseOpen(int port, std::string* error = nullptr);
void HeadPoseClose();
bool HeadPoseIsOpen();
int HeadPosePort();  // the bound port, 0 when closed

enum HeadPoseRead {
    HEAD_POSE_ERROR = -1,  // the socket failed (or is closed)
    HEAD_POSE_NONE = 0,    // no new pose
    HEAD_POSE_NEW = 1,     // pose holds the newest pose that arrived
};

// Takes every datagram waiting, without blocking; the newest valid pose wins, so a slow frame
// never lags behind the tracker.
HeadPoseRead HeadPosePoll(HeadPose& pose);
// As HeadPosePoll, first waiting up to timeoutMs for a datagram to arrive.
HeadPoseRead HeadPoseWait(HeadPose& pose, int timeoutMs);

// Sends one datagram to 127.0.0.1:port: how tests and tools stand in for a tracker.
bool HeadPoseSend(int port, const void* bytes, int size);
