// The angle tables that the track geometry turns its points with, built once per test program.
#include <gtest/gtest.h>

#include "core/fixed.h"

namespace {

class TrackEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        BuildTrigTables();
        ResetReferenceAxes();
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new TrackEnvironment);

}  // namespace
