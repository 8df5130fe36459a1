#pragma once
#include <ctime>
#include <functional>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/RunningSampleServer.hpp"

namespace testsupport {

// A test of screens against the sample server on 127.0.0.1, which is the
// app's API server for the test. A test chooses the server's options by
// overriding serverOptions().
class SampleServerTest : public AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        ASSERT_EQ(server.start(serverOptions()), "");
        env().apiBaseUrl = server->baseUrl();
    }
    void TearDown() override {
        AppHomeTest::TearDown();
        server.stop();
    }
    virtual sampleserver::SampleServer::Options serverOptions() { return {}; }
    // The server's "now" is the app's clock at the start, so kick-offs line up.
    static sampleserver::SampleServer::Options clockedAtStart() {
        const auto start = static_cast<std::time_t>(platform::RunLoop::main().now());
        sampleserver::SampleServer::Options options;
        options.clock = [start] { return start; };
        return options;
    }
    // Turns the manual clock in small steps until `pred` holds.
    bool settle(const std::function<bool()>& pred) {
        return waitFor([&] {
            platform::RunLoop::main().advance(0.05);
            return pred();
        }, kWaitLimit);
    }

    RunningSampleServer server;
};

}  // namespace testsupport
