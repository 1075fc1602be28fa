// The single-instance socket: how a second copy of the program finds the running one and
// hands it a short message (the file hand-over), waiting for a one-byte reply.
//
// The running copy listens on a local (Unix domain) socket in a folder that only the user can
// open: $ZYN_INSTANCE_DIR when set (tests give each run its own), else
// $XDG_RUNTIME_DIR/zynorace, else /tmp/zynorace-<uid>. The folder is created with mode 0700
// and refused when another user owns it, when it is a symbolic link or when others may enter
// it; a connecting peer of another user is refused too. The frame loop polls the socket, so
// the listener never blocks: a request whose bytes do not arrive within a short time is
// dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t INSTANCE_MESSAGE_MAX = 256;

// The socket folder (created when missing) and the socket's path. False with a message when
// the folder cannot be made or is not private to the user.
bool InstanceSocketPath(std::string* path, std::string* error = nullptr);

// Becomes the running copy: listens on the socket. False when another copy listens already
// (error empty) or on failure (error says why). A socket left by a copy that died is replaced.
bool InstanceListen(std::string* error = nullptr);
bool InstanceListening();
// Stops listening and removes the socket.
void InstanceClose();

// Whether a copy listens (a connection succeeds); asked before this copy listens itself.
bool InstanceOtherRunning();

// Sends the message to the running copy and waits up to timeoutMs for its reply byte.
// Returns the reply (0..255), -1 when no copy listens, -2 when the exchange failed or timed
// out.
int InstanceSend(const uint8_t* message, size_t length, int timeoutMs);

// One request taken from the socket.
struct InstanceRequest {
    int fd = -1;
    uint8_t data[INSTANCE_MESSAGE_MAX];
    size_t length = 0;
};

// Takes one waiting request without blocking (the sender's bytes get a short grace time).
// False when none is waiting, and when the few connections one call looks at held no whole
// request from this user (the rest wait for the next call).
bool InstanceAccept(InstanceRequest* request);
// Answers a request with one byte and closes it.
void InstanceReply(InstanceRequest* request, uint8_t reply);
