// The seven venues written once into a work folder of their own for a suite of tests; each
// test of the suite works from it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/testfiles.h"
#include "zyndata/textures.h"
#include "zyndata/venue_files.h"

// The folder itself, for suites whose fixture derives from another base.
struct VenueFolder {
    static void Open()
    {
        dir = new ScopedWorkDir();
        std::filesystem::create_directories("data");
        std::string error;
        // The venues and the ground textures their materials name.
        written = WriteDefaultVenues("data", &error) && WriteGroundTextures("data", &error);
        EXPECT_TRUE(written) << error;
    }
    static void Close()
    {
        delete dir;
        dir = nullptr;
    }

    inline static ScopedWorkDir* dir = nullptr;
    inline static bool written = false;
};

class VenueFolderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VenueFolder::Open(); }
    static void TearDownTestSuite() { VenueFolder::Close(); }
    void SetUp() override { ASSERT_TRUE(VenueFolder::written); }
};
