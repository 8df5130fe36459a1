#pragma once
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Environment.hpp"

namespace testsupport {

// How long a test waits for an event. The limit only ends a test that has
// already failed: it is generous so a busy machine never reaches it.
inline constexpr double kTestWaitLimit = 60;

// A fresh app home in a temporary folder with the bundle from the source
// tree, the manual clock, and every shared instance and recorder reset.
class AppHomeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    platform::Environment& env() { return platform::Environment::current(); }
    std::filesystem::path home;
    // Runs the main loop until pred holds (real I/O); fails the test on time-out.
    static constexpr double kWaitLimit = kTestWaitLimit;
    bool waitFor(const std::function<bool()>& pred, double seconds = kWaitLimit);
};

std::filesystem::path makeTempDir(const std::string& prefix);

}  // namespace testsupport
