// The single-instance socket: a second copy finds the running one, hands it a message and gets
// its reply; the socket lives in a folder private to the user.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/instance.h"

namespace {

class Instance : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "zyninstXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        folder_ = base_ + "/sock";
        setenv("ZYN_INSTANCE_DIR", folder_.c_str(), 1);
    }
    void TearDown() override
    {
        InstanceClose();
        unsetenv("ZYN_INSTANCE_DIR");
        std::string cmd = base_ + "/sock/instance.sock";
        unlink(cmd.c_str());
        rmdir(folder_.c_str());
        rmdir(base_.c_str());
    }
    std::string base_, folder_;
};

TEST_F(Instance, SecondCopy_HandsMessageAndGetsReply)
{
    EXPECT_FALSE(InstanceOtherRunning());
    EXPECT_EQ(InstanceSend(reinterpret_cast<const uint8_t*>("x"), 1, 100), -1);
    std::string error;
    ASSERT_TRUE(InstanceListen(&error)) << error;
    struct stat st;
    ASSERT_EQ(stat(folder_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(InstanceOtherRunning());
    InstanceRequest dropped;
    while (InstanceAccept(&dropped))  // the probe above connected without a message
        InstanceReply(&dropped, 0);

    int reply = 0;
    std::thread second(
        [&] { reply = InstanceSend(reinterpret_cast<const uint8_t*>("ZYHO-lap"), 8, 3000); });
    InstanceRequest r;
    bool got = false;
    for (int i = 0; i < 300 && !got; i++) {
        got = InstanceAccept(&r);
        if (!got)
            usleep(10000);
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.data), r.length), "ZYHO-lap");
    InstanceReply(&r, 3);
    second.join();
    EXPECT_EQ(reply, 3);
}

TEST_F(Instance, SecondListener_IsRefusedWithoutError)
{
    ASSERT_TRUE(InstanceListen());
    // A listener in another process is what a second copy meets; the same process holding
    // the name shows the same: a connect succeeds, so the name is taken.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = folder_ + "/instance.sock";
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    EXPECT_NE(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
}

TEST_F(Instance, StaleSocket_IsReplaced)
{
    ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
    // A copy that died leaves its socket file behind.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = folder_ + "/instance.sock";
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
    EXPECT_FALSE(InstanceOtherRunning());
    std::string error;
    EXPECT_TRUE(InstanceListen(&error)) << error;
}

TEST_F(Instance, OpenFolder_IsRefused)
{
    ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
    chmod(folder_.c_str(), 0755);
    std::string path, error;
    EXPECT_FALSE(InstanceSocketPath(&path, &error));
    EXPECT_NE(error.find("not private"), std::string::npos) << error;
    EXPECT_FALSE(InstanceListen(&error));
}

TEST_F(Instance, StalledPeer_IsDroppedWithoutBlocking)
{
    ASSERT_TRUE(InstanceListen());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = folder_ + "/instance.sock";
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(send(fd, "ZY", 2, 0), 2);  // and never finishes
    InstanceRequest r;
    EXPECT_FALSE(InstanceAccept(&r));
    close(fd);
}

// Clients that connect and never finish must not hold the caller: one call looks at a few
// connections only (each costs the grace time) and leaves the rest for the next call.
TEST_F(Instance, ConnectionFlood_IsTakenAFewPerCall)
{
    ASSERT_TRUE(InstanceListen());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = folder_ + "/instance.sock";
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    std::vector<int> clients;
    // Eight fit in the listener's backlog, so no connect waits.
    for (int i = 0; i < 8; i++) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        clients.push_back(fd);  // and sends nothing
    }
    // The listener closes each connection it gave up on: the client then sees its end.
    auto dropped = [&] {
        int n = 0;
        for (int fd : clients) {
            pollfd p{fd, POLLIN, 0};
            n += poll(&p, 1, 0) == 1 ? 1 : 0;
        }
        return n;
    };
    InstanceRequest r;
    EXPECT_FALSE(InstanceAccept(&r));
    int first = dropped();
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 5) << "one call waited on most of the flood";
    for (int call = 0; call < 10 && dropped() < int(clients.size()); call++)
        EXPECT_FALSE(InstanceAccept(&r));
    EXPECT_EQ(dropped(), int(clients.size())) << "every connection is taken in the end";
    for (int fd : clients)
        close(fd);
}

}  // namespace
