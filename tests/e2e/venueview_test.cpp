// The program's venue view entry: "/view=S1" shows the chosen track from start position 1 and
// "/view=C1" from the trackside camera that covers it, frame after frame, until a quit request
// ends the program cleanly; a view it cannot show is a command-line error.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e/run_helper.h"

namespace {

TEST(VenueViewEntry, DrawsTheVenueFromStartAndCameraUntilAQuitRequest)
{
    const struct {
        const char* view;
        const char* opened;
    } cases[] = {
        {"/view=S1", "Venue view : Saltmarsh Ring, start position 1"},
        {"/view=c2", "Venue view : Saltmarsh Ring, trackside camera at 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        RunFolder folder = MakeRunFolder();
        ProgramRun run = StartRun(folder, {c.view, "/track=TG1"});
        const std::string log = folder.path + "/deb.log";
        ASSERT_TRUE(WaitForText(log, "Venue view : first frame drawn", kWaitMs))
            << ReadText(log) << ReadText(run.err);
        Signal(run, SIGTERM);
        EXPECT_EQ(WaitRun(run, kWaitMs), 0) << ReadText(run.err) << ReadText(log);
        const std::string text = ReadText(log);
        EXPECT_EQ(text.find("Venue view : frame not drawn"), std::string::npos) << text;
        const char* const steps[] = {c.opened, "Venue view : first frame drawn",
                                     "Venue view : ", "EXIT"};
        ASSERT_NO_FATAL_FAILURE(ExpectInOrder(text, steps));
        EXPECT_NE(text.find(" frames drawn"), std::string::npos) << text;
    }
}

TEST(VenueViewEntry, AViewItCannotShowIsACommandLineError)
{
    for (const char* bad : {"/view=S0", "/view=S33", "/view=X1", "/view=S", "/view=S1x"}) {
        SCOPED_TRACE(bad);
        RunFolder folder = MakeRunFolder();
        ProgramRun run = StartRun(folder, {bad, "/track=TG1"});
        EXPECT_NE(WaitRun(run, kWaitMs), 0);
    }
}

}  // namespace
