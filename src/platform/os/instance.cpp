#include "platform/os/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/clock.h"

namespace {

int listenFd = -1;
std::string listenPath;

// How long an accepted connection may take to deliver its bytes, in ms. The sender writes its
// whole message at once, so this is only a guard against a peer that connects and stalls.
constexpr int kRequestGraceMs = 200;
constexpr int kConnectionsPerCall = 4;

std::string SystemError(const char* what, const std::string& path)
{
    return std::string(what) + " " + path + " : " + std::strerror(errno);
}

bool MakeAddress(const std::string& path, sockaddr_un* addr, std::string* error)
{
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path) {
        if (error)
            *error = "Instance socket path is too long : " + path;
        return false;
    }
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A private folder: made when missing, owned by us, a real folder, closed to everyone else.
bool PrivateFolder(const std::string& folder, std::string* error)
{
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = SystemError("Could not create", folder);
        return false;
    }
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0) {
        if (error)
            *error = SystemError("Could not check", folder);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0077) != 0) {
        if (error)
            *error = "Instance folder is not private to this user : " + folder;
        return false;
    }
    return true;
}

// Connects to the socket; the descriptor, or -1 with errno from connect.
int Connect(const std::string& path)
{
    sockaddr_un addr;
    if (!MakeAddress(path, &addr, nullptr))
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// The peer must be this user: the folder already keeps others out, this also covers a
// folder named by the environment.
bool PeerIsUs(int fd)
{
    ucred cred;
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}

// Waits until fd is ready for the events or the deadline passes.
bool WaitFor(int fd, short events, uint32_t deadline)
{
    for (;;) {
        int32_t left = int32_t(deadline - RealTimeMs());
        if (left < 0)
            left = 0;
        pollfd p = {fd, events, 0};
        int r = poll(&p, 1, left);
        if (r > 0)
            return true;
        if (r == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

}  // namespace

bool InstanceSocketPath(std::string* path, std::string* error)
{
    std::string folder;
    const char* forced = std::getenv("ZYN_INSTANCE_DIR");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (forced && *forced) {
        folder = forced;
    } else if (runtime && *runtime) {
        folder = std::string(runtime) + "/zynorace";
    } else {
        folder = "/tmp/zynorace-" + std::to_string(getuid());
    }
    if (!PrivateFolder(folder, error))
        return false;
    *path = folder + "/instance.sock";
    return true;
}

bool InstanceListen(std::string* error)
{
    if (error)
        error->clear();
    if (listenFd >= 0)
        return true;
    std::string path;
    if (!InstanceSocketPath(&path, error))
        return false;
    sockaddr_un addr;
    if (!MakeAddress(path, &addr, error))
        return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (error)
            *error = SystemError("Could not open socket", path);
        return false;
    }
    for (int attempt = 0; attempt < 2; attempt++) {
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            break;
        if (errno != EADDRINUSE || attempt == 1) {
            if (error)
                *error = SystemError("Could not bind", path);
            close(fd);
            return false;
        }
        // The name is taken: by a live copy (it answers) or by one that died.
        int other = Connect(path);
        if (other >= 0) {
            close(other);
            close(fd);
            return false;
        }
        if (errno != ECONNREFUSED && errno != ENOENT) {
            if (error)
                *error = SystemError("Could not check", path);
            close(fd);
            return false;
        }
        unlink(path.c_str());
    }
    if (listen(fd, 8) != 0) {
        if (error)
            *error = SystemError("Could not listen on", path);
        close(fd);
        unlink(path.c_str());
        return false;
    }
    listenFd = fd;
    listenPath = path;
    return true;
}

bool InstanceListening()
{
    return listenFd >= 0;
}

void InstanceClose()
{
    if (listenFd < 0)
        return;
    close(listenFd);
    listenFd = -1;
    // Only our own socket goes: a newer copy may have replaced the name meanwhile.
    struct stat st;
    if (lstat(listenPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        unlink(listenPath.c_str());
    listenPath.clear();
}

bool InstanceOtherRunning()
{
    std::string path;
    if (!InstanceSocketPath(&path))
        return false;
    int fd = Connect(path);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

int InstanceSend(const uint8_t* message, size_t length, int timeoutMs)
{
    std::string path;
    if (!InstanceSocketPath(&path))
        return -1;
    int fd = Connect(path);
    if (fd < 0)
        return -1;
    int result = -2;
    uint32_t deadline = RealTimeMs() + uint32_t(timeoutMs > 0 ? timeoutMs : 0);
    size_t sent = 0;
    while (sent < length) {
        ssize_t n = send(fd, message + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    if (sent == length) {
        shutdown(fd, SHUT_WR);  // the end of the message
        uint8_t reply = 0;
        while (WaitFor(fd, POLLIN, deadline)) {
            ssize_t n = recv(fd, &reply, 1, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 1)
                result = reply;
            break;
        }
    }
    close(fd);
    return result;
}

bool InstanceAccept(InstanceRequest* request)
{
    if (listenFd < 0)
        return false;
    // Connections that are refused or never finish their message cost up to kRequestGraceMs
    // each: one call looks at a few only, so a flood cannot hold its caller.
    for (int tried = 0; tried < kConnectionsPerCall; tried++) {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return false;  // EAGAIN: none waiting
        }
        if (!PeerIsUs(fd)) {
            close(fd);
            continue;
        }
        request->fd = fd;
        request->length = 0;
        uint32_t deadline = RealTimeMs() + kRequestGraceMs;
        bool complete = false;
        while (request->length < sizeof request->data && WaitFor(fd, POLLIN, deadline)) {
            ssize_t n = recv(fd, request->data + request->length,
                             sizeof request->data - request->length, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                complete = n == 0;  // the sender closed its side: the message is whole
                break;
            }
            request->length += size_t(n);
        }
        if (!complete) {
            // Too long, stalled or broken: answered with nothing.
            close(fd);
            request->fd = -1;
            continue;
        }
        return true;
    }
    return false;
}

void InstanceReply(InstanceRequest* request, uint8_t reply)
{
    if (request->fd < 0)
        return;
    send(request->fd, &reply, 1, MSG_NOSIGNAL);
    close(request->fd);
    request->fd = -1;
}
