/*
 * Exercises a store of named secrets through its file backend, then the choice of backend when no
 * secret service answers on the session bus. The fixture points the store at a fresh file for each
 * of its tests, which save and load entries and also look at the file itself. The chosen backend
 * is state shared by the whole process, so a test that selects one resets it before it ends. The
 * bus tests steer the probe through one environment variable, which a scope object puts back.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/os/secret.h"

namespace fs = std::filesystem;

namespace {

// Sets or clears an environment variable for the scope.
class EnvScope {
public:
    EnvScope(const char* name, const char* value) : name_(name)
    {
        // The pointer from getenv leads into the environment and may go stale once setenv runs, so
        // the old value is copied before anything changes.
        const char* old = std::getenv(name);
        // Keeps unset apart from set but empty: an empty variable comes back empty, an absent one
        // is removed again.
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvScope()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the scope; the callers pass string
    // literals.
    const char* name_;
    bool had_ = false;
    std::string old_;
};

class SecretFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("zyn_secret_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder left by an aborted run is cleared; the
        // tests count on starting without a file.
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "cfg_secret.txt").string();
        SecretStoreUseFile(path.c_str());
    }
    void TearDown() override
    {
        SecretStoreReset();
        fs::remove_all(dir);
    }
    std::string FileText()
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir;
    std::string path;
};

}  // namespace

TEST_F(SecretFileTest, SaveLoadAndRemove)
{
    std::string v;
    EXPECT_FALSE(SecretLoad("Game Pass", &v)) << "nothing stored yet";
    EXPECT_FALSE(fs::exists(path));

    ASSERT_TRUE(SecretSave("Game Pass", "pa ss=word"));
    ASSERT_TRUE(SecretSave("Server Pass", "other"));
    ASSERT_TRUE(SecretLoad("Game Pass", &v));
    EXPECT_EQ(v, "pa ss=word");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "readable by others";

    ASSERT_TRUE(SecretSave("Game Pass", "changed"));
    ASSERT_TRUE(SecretLoad("Game Pass", &v));
    EXPECT_EQ(v, "changed");
    // An empty value deletes the entry. The other entry must survive this, and the file goes only
    // with the last one.
    ASSERT_TRUE(SecretSave("Game Pass", ""));
    EXPECT_FALSE(SecretLoad("Game Pass", &v));
    ASSERT_TRUE(SecretLoad("Server Pass", &v));
    EXPECT_EQ(v, "other");
    ASSERT_TRUE(SecretSave("Server Pass", ""));
    EXPECT_FALSE(fs::exists(path)) << "an empty store leaves no file";
    EXPECT_TRUE(SecretSave("Never Stored", "")) << "removing nothing succeeds";
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(SecretFileTest, RefusesWhatTheFileCannotHold)
{
    // A line of the file is name, tab, value, so a newline in the value or a tab in the name would
    // read back as something else.
    EXPECT_FALSE(SecretSave("Game Pass", "two\nlines"));
    EXPECT_FALSE(SecretSave("Game\tPass", "x"));
    EXPECT_FALSE(SecretSave("", "x"));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(SecretFileTest, ReadsOnlyWellFormedLines)
{
    {
        std::ofstream out(path, std::ios::binary);
        // The lines that must not load stand between two that must, so a bad line may not end the
        // reading. The value with the control byte 0x01 is rejected whole, and the last line
        // counts although no newline closes it.
        out << "Game Pass\tgood\nno tab here\n\tnokey\nServer Pass\tbad\x01value\nLast\tend";
    }
    std::string v;
    ASSERT_TRUE(SecretLoad("Game Pass", &v));
    EXPECT_EQ(v, "good");
    EXPECT_FALSE(SecretLoad("Server Pass", &v));
    ASSERT_TRUE(SecretLoad("Last", &v));
    EXPECT_EQ(v, "end");
}

TEST(SecretStore, NoBackendStoresNothing)
{
    SecretStoreReset();
    EXPECT_EQ(SecretStoreBackend(), SECRET_BACKEND_NONE);
    std::string v;
    EXPECT_FALSE(SecretSave("Game Pass", "x"));
    EXPECT_FALSE(SecretLoad("Game Pass", &v));
}

TEST(SecretStore, WithoutASessionBusTheFileIsChosen)
{
    {
        EnvScope env("DBUS_SESSION_BUS_ADDRESS", nullptr);
        EXPECT_FALSE(SecretServiceAnswers(500));
        EXPECT_EQ(SecretStoreInit("unused_secret.txt"), SECRET_BACKEND_FILE);
    }
    {
        // Here an address is given but nothing exists at that path, so the probe fails on
        // connecting and not for want of an address.
        EnvScope env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zyn/bus");
        EXPECT_FALSE(SecretServiceAnswers(500));
    }
    SecretStoreReset();
}

TEST(SecretStore, ABusThatNeverAnswersIsGivenUp)
{
    // A socket that takes connections and never speaks: the handshake waits until the
    // watchdog cancels it.
    std::string sock =
        (fs::temp_directory_path() / ("zyn_bus_" + std::to_string(getpid()))).string();
    // bind fails on a path that already exists, even when no process listens there any more.
    unlink(sock.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Listening is enough for a client's connect to succeed from the backlog; accept is never
    // called, so the client gets no answer.
    ASSERT_EQ(listen(fd, 4), 0);
    {
        EnvScope env("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + sock).c_str());
        EXPECT_FALSE(SecretServiceAnswers(200));
    }
    close(fd);
    unlink(sock.c_str());
}
