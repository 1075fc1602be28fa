#include "platform/headtrack/headtrack.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// The descriptor of the pose socket, closed at exit if nobody closed it.
struct PoseSocket {
    int fd = -1;
    int port = 0;
    ~PoseSocket()
    {
        if (fd >= 0)
            close(fd);
    }
};
PoseSocket Sock;

// Datagrams one poll takes at most: a tracker sends a few hundred a second at the very most,
// so this empties the queue of any frame rate the program runs at, yet bounds the work a
// flood of local datagrams can cause in one frame.
constexpr int kDrainMax = 256;

std::string SystemError(const char* what)
{
    return std::string(what) + " : " + std::strerror(errno);
}

sockaddr_in LoopbackAddress(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace

bool DecodeHeadPose(const uint8_t* bytes, int size, HeadPose& pose)
{
    if (!bytes || size != HEAD_POSE_DATAGRAM_BYTES)
        return false;
    double v[6];
    for (int i = 0; i < 6; i++) {
        uint64_t bits = 0;
        for (int b = 7; b >= 0; b--)
            bits = bits << 8 | bytes[i * 8 + b];
        v[i] = std::bit_cast<double>(bits);
        if (!std::isfinite(v[i]))
            return false;
    }
    pose = HeadPose{v[0], v[1], v[2], v[3], v[4], v[5]};
    return true;
}

void EncodeHeadPose(const HeadPose& pose, uint8_t (&out)[HEAD_POSE_DATAGRAM_BYTES])
{
    const double v[6] = {pose.x, pose.y, pose.z, pose.yaw, pose.pitch, pose.roll};
    for (int i = 0; i < 6; i++) {
        uint64_t bits = std::bit_cast<uint64_t>(v[i]);
        for (int b = 0; b < 8; b++, bits >>= 8)
            out[i * 8 + b] = uint8_t(bits);
    }
}

bool HeadPoseOpen(int port, std::string* error)
{
    HeadPoseClose();
    if (port < 0 || port > 65535) {
        if (error)
            *error = "Head tracker port out of range : " + std::to_string(port);
        return false;
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error)
            *error = SystemError("Head tracker socket");
        return false;
    }
    sockaddr_in a = LoopbackAddress(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (error)
            *error = SystemError(("Head tracker port " + std::to_string(port)).c_str());
        close(fd);
        return false;
    }
    socklen_t length = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        if (error)
            *error = SystemError("Head tracker socket");
        close(fd);
        return false;
    }
    Sock.fd = fd;
    Sock.port = ntohs(a.sin_port);
    return true;
}

void HeadPoseClose()
{
    if (Sock.fd >= 0)
        close(Sock.fd);
    Sock.fd = -1;
    Sock.port = 0;
}

bool HeadPoseIsOpen()
{
    return Sock.fd >= 0;
}

int HeadPosePort()
{
    return Sock.port;
}

HeadPoseRead HeadPosePoll(HeadPose& pose)
{
    if (Sock.fd < 0)
        return HEAD_POSE_ERROR;
    HeadPoseRead result = HEAD_POSE_NONE;
    // One byte more than a pose, so that a longer datagram shows its size instead of being
    // cut to a pose.
    uint8_t buffer[HEAD_POSE_DATAGRAM_BYTES + 1];
    for (int i = 0; i < kDrainMax; i++) {
        ssize_t n = recv(Sock.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            // An error a previous send caused (ICMP) belongs to no datagram of ours.
            if (errno == EINTR || errno == ECONNREFUSED)
                continue;
            return HEAD_POSE_ERROR;
        }
        if (DecodeHeadPose(buffer, int(n), pose))
            result = HEAD_POSE_NEW;
    }
    return result;
}

HeadPoseRead HeadPoseWait(HeadPose& pose, int timeoutMs)
{
    if (Sock.fd < 0)
        return HEAD_POSE_ERROR;
    pollfd p{Sock.fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs) < 0 && errno != EINTR)
        return HEAD_POSE_ERROR;
    return HeadPosePoll(pose);
}

bool HeadPoseSend(int port, const void* bytes, int size)
{
    if (port <= 0 || port > 65535 || size < 0)
        return false;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in a = LoopbackAddress(port);
    ssize_t n = sendto(fd, bytes, size_t(size), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    close(fd);
    return n == size;
}
