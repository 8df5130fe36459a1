/*
 * Checks StoreLookup::fetch against a scripted origin: a reply within the size limit comes back
 * whole, a reply one byte over the limit is refused with an error and no body, and a file address
 * is refused with no body.
 */
#include "platform/services/StoreLookup.hpp"

#include <gtest/gtest.h>

#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

namespace {

using platform::StoreLookup;
using testsupport::ScriptedOrigin;
using testsupport::ScriptedResponse;

class StoreLookupTest : public testsupport::AppHomeTest {
protected:
    // Answers the routes a test registers with on(); url() builds the addresses that reach it.
    ScriptedOrigin origin;
};

TEST_F(StoreLookupTest, FetchReturnsTheBodyAndRefusesAnOversizedOne) {
    const std::string reply = R"({"results":[{"version":"2.0"}]})";
    origin.on("GET", "/lookup", ScriptedResponse::text(reply, "text/javascript"));
    auto ok = StoreLookup::fetch(origin.url("/lookup?id=1"));
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.body, reply);

    // kMaxReplyBytes + 1 bytes, just past the limit, so the refusal comes from the size alone.
    origin.on("GET", "/huge", ScriptedResponse::text(std::string(StoreLookup::kMaxReplyBytes + 1, 'x')));
    auto huge = StoreLookup::fetch(origin.url("/huge"));
    EXPECT_FALSE(huge.ok);
    EXPECT_EQ(huge.error.code, -1103);
    EXPECT_TRUE(huge.body.empty());

    // A file address is not fetched at all: not ok, and no body.
    auto file = StoreLookup::fetch("file:///etc/passwd");
    EXPECT_FALSE(file.ok);
    EXPECT_TRUE(file.body.empty());
}

}  // namespace
