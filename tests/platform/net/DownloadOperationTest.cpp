#include "platform/net/DownloadOperation.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "platform/foundation/Files.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/DownloadPartialData.hpp"
#include "platform/net/HttpReply.hpp"
#include "tests/platform/net/DownloadTestOrigin.hpp"
#include "tests/support/AppHome.hpp"

namespace {

namespace fs = std::filesystem;
using platform::DownloadOperation;
using testsupport::DownloadTestOrigin;
using Mode = DownloadTestOrigin::Mode;

// The fixed seed makes the payload the same in every run, so a byte mismatch can be reproduced.
std::string randomBytes(std::size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    // Each byte is the low 8 bits of one generator draw, so all 256 byte values can occur,
    // including zeros.
    for (auto& c : s) c = char(gen() & 0xff);
    return s;
}

// Creates missing parent folders first, which lets tests seed a partial-data file whose folder the
// operation has not made yet.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the operation under test opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// An absent file reads as "<missing>", so comparing it with a payload fails rather than matching
// an empty file.
std::string readFile(const fs::path& path) { return platform::files::readAll(path).value_or("<missing>"); }

// A missing file counts as 0 bytes, so waitFor predicates can poll a partial file before it
// exists, and a check for 0 passes whether the file is absent or empty.
std::uintmax_t sizeOf(const fs::path& path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

// Records what an operation reports, in order.
struct Recorder {
    // "success" or "failure" in call order, so a test can prove exactly one completion fired.
    std::vector<std::string> events;
    // One (bytes, total) pair per progress call, in call order.
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    platform::HttpHeaders headers;
    platform::Error error;
    // Set by either completion handler; waitFor predicates poll it.
    bool ended = false;

    // The lambdas capture this, so the Recorder must outlive the operation's callbacks; tests
    // reassign rec in place, which keeps the captured address valid.
    void attach(DownloadOperation& op) {
        op.setCompletion(
            [this](DownloadOperation&, const platform::HttpHeaders& h) {
                headers = h;
                events.push_back("success");
                ended = true;
            },
            [this](DownloadOperation&, const platform::Error& e) {
                error = e;
                events.push_back("failure");
                ended = true;
            });
        op.setProgress([this](std::int64_t bytes, std::int64_t total) { progress.emplace_back(bytes, total); });
    }
};

class DownloadOperationTest : public testsupport::AppHomeTest {
protected:
    // Each test gets its own target under the app's caches folder, with the Video folder already
    // created.
    void SetUp() override {
        AppHomeTest::SetUp();
        target = env().caches() / "Video" / "file.mp4";
        fs::create_directories(target.parent_path());
    }

    // The request carries the URL, the timeout in seconds and empty headers; the returned
    // operation already reports into rec.
    std::shared_ptr<DownloadOperation> make(const std::string& path, double timeout = 3600) {
        auto op = DownloadOperation::create({origin.url(path), timeout, {}}, target, true);
        rec.attach(*op);
        return op;
    }

    DownloadTestOrigin origin;
    fs::path target;
    Recorder rec;
    // 3 MiB plus 123 bytes, so the size is not a round number and the 1 MiB bounds in the last
    // test are exceeded.
    const std::string payload = randomBytes(3 * 1024 * 1024 + 123);
};

TEST_F(DownloadOperationTest, CompleteDownloadIsRenamedIntoPlaceBeforeCallbacksWithReplyHeaders) {
    origin.route("/v.mp4", {payload, Mode::Ranged, 200, 0, {{"X-Filesize", std::to_string(payload.size())}}});
    auto op = make("/v.mp4");
    bool fileThereAtCallback = false;
    // This replaces the handlers make() set, so these handlers can read the target at callback
    // time; rec.events stays empty in this test.
    op->setCompletion(
        [&](DownloadOperation&, const platform::HttpHeaders& h) {
            fileThereAtCallback = readFile(target) == payload;
            rec.headers = h;
            rec.ended = true;
        },
        [&](DownloadOperation&, const platform::Error& e) {
            rec.error = e;
            rec.ended = true;
        });
    op->start();
    // Completions are delivered later and never synchronously from start().
    EXPECT_FALSE(rec.ended);  // never inside start()
    ASSERT_TRUE(waitFor([&] { return rec.ended; }));

    EXPECT_TRUE(fileThereAtCallback);
    EXPECT_TRUE(op->isFinished());
    EXPECT_EQ(op->state(), DownloadOperation::State::Succeeded);
    // The route sent "X-Filesize", so a lowercase lookup passing means header names match without
    // regard to case.
    EXPECT_EQ(rec.headers["x-filesize"], std::to_string(payload.size()));  // any case
    EXPECT_EQ(op->response().status, 200);
    EXPECT_FALSE(fs::exists(op->partialDataPath()));
    // With no partial data, exactly one request is made and it carries no Range header.
    EXPECT_EQ(origin.ranges("/v.mp4"), std::vector<std::string>{""});
    // Partial data lives outside the target's folder.
    EXPECT_NE(op->partialDataPath().parent_path(), target.parent_path());
}

TEST_F(DownloadOperationTest, ProgressIsMonotonicAndReachesTheTotal) {
    origin.route("/v.mp4", {payload, Mode::Ranged});
    // A quarter of 3145851 bytes, truncated to 786462, is seeded as earlier progress.
    std::size_t kept = payload.size() / 4;
    auto op = make("/v.mp4");
    writeFile(op->partialDataPath(), payload.substr(0, kept));
    op->start();
    ASSERT_TRUE(waitFor([&] { return rec.ended; }));
    ASSERT_EQ(rec.events, std::vector<std::string>{"success"});
    ASSERT_FALSE(rec.progress.empty());
    std::int64_t last = 0;
    for (auto& [bytes, total] : rec.progress) {
        EXPECT_GE(bytes, last);
        // Reported bytes include the seeded prefix, so the first report is at least 786462 and
        // never starts from 0.
        EXPECT_GE(bytes, std::int64_t(kept));  // counts the earlier run's bytes
        EXPECT_EQ(total, std::int64_t(payload.size()));
        last = bytes;
    }
    EXPECT_EQ(last, std::int64_t(payload.size()));
    EXPECT_EQ(op->totalBytesRead(), std::int64_t(payload.size()));
}

TEST_F(DownloadOperationTest, ResumeAsksForTheRestAndAppendsA206) {
    origin.route("/v.mp4", {payload, Mode::Ranged});
    // Seeding exactly 1000000 bytes should yield the request "bytes=1000000-".
    std::size_t kept = 1000000;
    auto op = make("/v.mp4");
    writeFile(op->partialDataPath(), payload.substr(0, kept));
    op->start();
    ASSERT_TRUE(waitFor([&] { return rec.ended; }));
    EXPECT_EQ(rec.events, std::vector<std::string>{"success"});
    EXPECT_EQ(origin.ranges("/v.mp4"), std::vector<std::string>{"bytes=1000000-"});
    EXPECT_EQ(op->response().status, 206);
    EXPECT_TRUE(readFile(target) == payload);
}

// The partial data does not fit what the origin answers: the file must
// still come out whole.
TEST_F(DownloadOperationTest, StartsOverWhenTheOriginIgnoresRangeOrAnswers416) {
    struct Case {
        const char* name;
        Mode mode;
        std::string partial;
        std::vector<std::string> expectedRanges;
    };
    std::string tooLong = payload + "extra bytes beyond the end";
    // The first case gets a 200 with the whole body, so the 5000 'z' bytes must be dropped rather
    // than kept in front of it. In the second case the partial is longer than the payload, so the
    // range start is past the end: the origin answers 416 and a second request without Range
    // follows.
    std::vector<Case> cases = {
        {"200 to a range", Mode::IgnoreRange, std::string(5000, 'z'), {"bytes=5000-"}},
        {"416 to a range", Mode::Ranged, tooLong, {"bytes=" + std::to_string(tooLong.size()) + "-", ""}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Separate paths keep each case's Range log apart in origin.ranges().
        std::string path = std::string("/") + (c.mode == Mode::IgnoreRange ? "ignore" : "range") + ".mp4";
        origin.route(path, {payload, c.mode});
        fs::remove(target);
        // Resetting in place keeps the address the lambdas captured.
        rec = Recorder{};
        auto op = make(path);
        writeFile(op->partialDataPath(), c.partial);
        op->start();
        ASSERT_TRUE(waitFor([&] { return rec.ended; }));
        EXPECT_EQ(rec.events, std::vector<std::string>{"success"});
        EXPECT_EQ(origin.ranges(path), c.expectedRanges);
        EXPECT_TRUE(readFile(target) == payload);
        EXPECT_FALSE(fs::exists(op->partialDataPath()));
    }
}

TEST_F(DownloadOperationTest, DroppedConnectionFailsKeepsPartialDataAndALaterRunFinishesIt) {
    // Drop announces the full length, sends half of the body, then breaks the connection.
    origin.route("/v.mp4", {payload, Mode::Drop});
    auto op = make("/v.mp4");
    op->start();
    ASSERT_TRUE(waitFor([&] { return rec.ended; }));
    EXPECT_EQ(rec.events, std::vector<std::string>{"failure"});
    EXPECT_EQ(rec.error.domain, platform::kURLErrorDomain);
    EXPECT_FALSE(fs::exists(target));
    // The partial file must hold some but not all of the payload, and that size is the offset the
    // second run has to ask for.
    auto kept = sizeOf(op->partialDataPath());
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, payload.size());

    origin.route("/v.mp4", {payload, Mode::Ranged});
    rec = Recorder{};
    auto again = make("/v.mp4");
    again->start();
    ASSERT_TRUE(waitFor([&] { return rec.ended; }));
    EXPECT_EQ(rec.events, std::vector<std::string>{"success"});
    // back() is the request the second operation made; earlier entries belong to the failed run.
    EXPECT_EQ(origin.ranges("/v.mp4").back(), "bytes=" + std::to_string(kept) + "-");
    EXPECT_TRUE(readFile(target) == payload);
}

TEST_F(DownloadOperationTest, ErrorStatusesFailWithoutTouchingTheTarget) {
    // A complete file already in place must survive every failed status.
    writeFile(target, "an earlier complete file");
    for (int status : {500, 404, 403}) {
        SCOPED_TRACE(status);
        origin.route("/v.mp4", {"", Mode::Status, status});
        rec = Recorder{};
        auto op = make("/v.mp4");
        op->start();
        ASSERT_TRUE(waitFor([&] { return rec.ended; }));
        EXPECT_EQ(rec.events, std::vector<std::string>{"failure"});
        // Each of the three statuses maps to this one error code.
        EXPECT_EQ(rec.error.code, -1011);
        EXPECT_EQ(op->response().status, status);
        EXPECT_EQ(readFile(target), "an earlier complete file");
        EXPECT_EQ(sizeOf(op->partialDataPath()), 0u);  // the error page is not kept as data
    }
}

TEST_F(DownloadOperationTest, PauseKeepsPartialDataCallsNothingAndStartContinuesByteIdentical) {
    std::size_t first = 700000;
    // The origin sends the first 700000 bytes, then waits until release().
    origin.route("/v.mp4", {payload, Mode::Stall, 200, first});
    auto op = make("/v.mp4");
    op->start();
    ASSERT_TRUE(waitFor([&] { return sizeOf(op->partialDataPath()) == first; }));
    op->pause();
    EXPECT_TRUE(op->isPaused());
    origin.release();  // the stalled reply closes now; the operation must not notice
    // The predicate is never true, so this just runs the main loop for 0.3 seconds; any callback
    // the closed reply could cause would land in that time.
    platform::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(sizeOf(op->partialDataPath()), first);

    // The stalled reply has ended, so the same operation resumes against a route that honors
    // ranges.
    origin.route("/v.mp4", {payload, Mode::Ranged});
    op->start();
    ASSERT_TRUE(waitFor([&] { return rec.ended; }));
    EXPECT_EQ(rec.events, std::vector<std::string>{"success"});
    EXPECT_EQ(origin.ranges("/v.mp4").back(), "bytes=" + std::to_string(first) + "-");
    EXPECT_TRUE(readFile(target) == payload);
}

TEST_F(DownloadOperationTest, CancelCallsNothingAndDeletePartialDataRemovesTheBytes) {
    // The stalled reply keeps the transfer open at exactly 300000 bytes while cancel() is called.
    origin.route("/v.mp4", {payload, Mode::Stall, 200, 300000});
    auto op = make("/v.mp4");
    op->start();
    ASSERT_TRUE(waitFor([&] { return sizeOf(op->partialDataPath()) == 300000; }));
    op->cancel();
    EXPECT_TRUE(op->isCancelled());
    // Cancel leaves the partial data on disk; only deletePartialData() removes it.
    EXPECT_TRUE(fs::exists(op->partialDataPath()));
    EXPECT_TRUE(op->deletePartialData());
    EXPECT_FALSE(fs::exists(op->partialDataPath()));
    origin.release();
    platform::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_FALSE(fs::exists(target));
    op->start();  // a cancelled operation stays cancelled
    EXPECT_TRUE(op->isCancelled());
}

TEST_F(DownloadOperationTest, DroppingARunningOperationStopsItSoANewOneCanResume) {
    origin.route("/v.mp4", {payload, Mode::Stall, 200, 400000});
    auto op = make("/v.mp4");
    auto partial = op->partialDataPath();
    op->start();
    ASSERT_TRUE(waitFor([&] { return sizeOf(partial) == 400000; }));
    // Destroying the last reference to a running operation must stop its transfer and free the
    // target, or the next operation would fail as a second writer.
    op.reset();

    origin.route("/v.mp4", {payload, Mode::Ranged});
    auto again = make("/v.mp4");
    again->start();
    ASSERT_TRUE(waitFor([&] { return rec.ended; }));
    EXPECT_EQ(rec.events, std::vector<std::string>{"success"});
    EXPECT_TRUE(readFile(target) == payload);
}

// Two writers on one partial file would interleave their bytes.
TEST_F(DownloadOperationTest, ASecondOperationOnTheSameTargetFailsWhileTheFirstRuns) {
    origin.route("/v.mp4", {payload, Mode::Stall, 200, 200000});
    auto first = make("/v.mp4");
    first->start();
    ASSERT_TRUE(waitFor([&] { return sizeOf(first->partialDataPath()) == 200000; }));
    Recorder second;
    // Same URL and the same target as first, so both map to one partial file.
    auto other = DownloadOperation::create({origin.url("/v.mp4"), 3600, {}}, target, true);
    second.attach(*other);
    other->start();
    ASSERT_TRUE(waitFor([&] { return second.ended; }));
    EXPECT_EQ(second.events, std::vector<std::string>{"failure"});
    // The rejected second operation must not disturb the first, whose partial size stays at
    // 200000.
    EXPECT_TRUE(first->isRunning());
    EXPECT_EQ(sizeOf(first->partialDataPath()), 200000u);

    // Pausing first lets the same operation start again and resume from its 200000 bytes.
    first->pause();
    origin.route("/v.mp4", {payload, Mode::Ranged});
    first->start();
    ASSERT_TRUE(waitFor([&] { return rec.ended; }));
    EXPECT_EQ(rec.events, std::vector<std::string>{"success"});
    EXPECT_TRUE(readFile(target) == payload);
}

TEST_F(DownloadOperationTest, OnlyHttpAndHttpsAreFetchedAlsoAcrossRedirects) {
    writeFile(home / "local.txt", "local secret");
    // Both redirects come from an allowed http origin, so the scheme check must also apply to each
    // redirect target.
    origin.route("/to-file", {"", Mode::Status, 302, 0, {{"Location", "file://" + (home / "local.txt").string()}}});
    origin.route("/to-ftp", {"", Mode::Status, 302, 0, {{"Location", "ftp://127.0.0.1/x"}}});
    for (const std::string& url : std::vector<std::string>{"ftp://127.0.0.1/x", "file://" + (home / "local.txt").string(), "gopher://127.0.0.1/",
                            origin.url("/to-file"), origin.url("/to-ftp")}) {
        SCOPED_TRACE(url);
        rec = Recorder{};
        auto op = DownloadOperation::create({url, 3600, {}}, target, true);
        rec.attach(*op);
        op->start();
        // Even a scheme rejected before any I/O reports its failure later, never inside start().
        EXPECT_FALSE(rec.ended);
        ASSERT_TRUE(waitFor([&] { return rec.ended; }));
        EXPECT_EQ(rec.events, std::vector<std::string>{"failure"});
        EXPECT_FALSE(fs::exists(target));
    }
}

TEST_F(DownloadOperationTest, SilenceLongerThanTheTimeOutFailsTheDownload) {
    // One byte is sent, then silence that outlasts the 1-second timeout passed on the next line.
    origin.route("/v.mp4", {payload, Mode::Stall, 200, 1});
    auto op = make("/v.mp4", 1);
    op->start();
    ASSERT_TRUE(waitFor([&] { return rec.ended; }, 15));
    EXPECT_EQ(rec.events, std::vector<std::string>{"failure"});
    EXPECT_EQ(rec.error.code, -1001);
    // The single byte received before the silence is kept as partial data.
    EXPECT_EQ(sizeOf(op->partialDataPath()), 1u);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(DownloadOperationTest, WithoutOverwriteAnExistingFileIsKept) {
    origin.route("/v.mp4", {payload, Mode::Ranged});
    writeFile(target, "keep me");
    auto op = make("/v.mp4");
    // Called before start(); with an existing target the download ends in failure instead of
    // replacing it.
    op->setShouldOverwrite(false);
    op->start();
    ASSERT_TRUE(waitFor([&] { return rec.ended; }));
    EXPECT_EQ(rec.events, std::vector<std::string>{"failure"});
    EXPECT_EQ(readFile(target), "keep me");
}

// A reply that is not the rest of the file fails and leaves the partial
// data exactly as it was; a later resume from a sane origin then makes the
// file whole.
TEST_F(DownloadOperationTest, RepliesThatAreNotTheRestOfTheFileFailAndKeepThePartialData) {
    // 50000 bytes of the real payload, so a later ranged resume from this prefix yields the whole
    // file.
    const std::string kept = payload.substr(0, 50000);
    struct Case {
        const char* name;
        DownloadTestOrigin::Route route;
        std::string partialBefore, partialAfter;
    } cases[] = {
        {"206 with an unrequested coding", {payload, Mode::Ranged, 200, 0, {{"Content-Encoding", "gzip"}}}, kept, kept},
        {"200 with an unrequested coding", {payload, Mode::IgnoreRange, 200, 0, {{"Content-Encoding", "br"}}}, kept,
         kept},
        {"204 to a resume", {"", Mode::Raw, 204}, kept, kept},
        {"201 to a resume", {"", Mode::Raw, 201}, kept, kept},
        {"empty 200 to a resume", {"", Mode::Raw, 200}, kept, kept},
        {"empty chunked 200 to a resume", {"", Mode::IgnoreRange}, kept, kept},
        // Shorter than its own Content-Range total: what came is kept, the
        // file is not put in place.
        {"206 short of its total",
         {payload.substr(0, 100), Mode::Raw, 206, 0, {{"Content-Range", "bytes 0-99/300000"}}},
         "",
         payload.substr(0, 100)},
    };
    // Each case first checks the failure and the partial file, then resumes against a sane Ranged
    // route, which must finish the file from whatever partial data the failure left.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        origin.route("/v.mp4", c.route);
        rec = Recorder{};
        auto op = make("/v.mp4");
        std::error_code ec;
        // The error_code overload does not throw when there is no partial file to remove.
        fs::remove(op->partialDataPath(), ec);
        // An empty partialBefore, as in the short 206 case, means starting with no partial file at
        // all.
        if (!c.partialBefore.empty()) writeFile(op->partialDataPath(), c.partialBefore);
        op->start();
        ASSERT_TRUE(waitFor([&] { return rec.ended; }));
        EXPECT_EQ(rec.events, std::vector<std::string>{"failure"});
        EXPECT_FALSE(fs::exists(target));
        // On failure the partial file's size is printed, which shows how much was kept.
        EXPECT_TRUE(readFile(op->partialDataPath()) == c.partialAfter) << sizeOf(op->partialDataPath());

        origin.route("/v.mp4", {payload, Mode::Ranged});
        rec = Recorder{};
        auto again = make("/v.mp4");
        again->start();
        ASSERT_TRUE(waitFor([&] { return rec.ended; }));
        EXPECT_EQ(rec.events, std::vector<std::string>{"success"});
        EXPECT_TRUE(readFile(target) == payload);
        // Removing the target lets the next case check again that a failure leaves no target.
        fs::remove(target, ec);
    }
}

// A proxy that tunnels to an https origin answers CONNECT with its own
// "200 Connection established": that is not the origin's reply.
TEST_F(DownloadOperationTest, AProxysAnswerToConnectIsNotTakenForTheReply) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // The zeroed port asks the kernel for a free one; getsockname below reads back the port it
    // chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // This fake proxy accepts one connection, reads until the end of the request headers, answers
    // as a tunnelling proxy would, and closes.
    std::thread proxy([listener] {
        int conn = ::accept(listener, nullptr, nullptr);
        if (conn < 0) return;
        std::string request;
        char buffer[1024];
        // Reading stops at the blank line that ends the headers, or when the peer closes or the
        // read fails.
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::read(conn, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, std::size_t(n));
        }
        std::string reply = "HTTP/1.1 200 Connection established\r\nContent-Length: 0\r\n\r\n";
        (void)!::write(conn, reply.data(), reply.size());
        ::close(conn);  // the tunnel ends before any TLS
    });
    // Sets https_proxy to the fake proxy for this test and, on scope exit, restores the earlier
    // value or removes the variable.
    struct ProxyVariable {
        std::optional<std::string> before;
        explicit ProxyVariable(int port) {
            if (const char* value = std::getenv("https_proxy")) before = value;
            ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
        }
        ~ProxyVariable() {
            if (before) {
                ::setenv("https_proxy", before->c_str(), 1);
            } else {
                ::unsetenv("https_proxy");
            }
        }
    } variable(ntohs(address.sin_port));

    // Never resolved or reached: only the proxy on 127.0.0.1 is.
    auto op = DownloadOperation::create({"https://media.invalid/v.mp4", 3600, {}}, target, true);
    rec.attach(*op);
    writeFile(op->partialDataPath(), payload.substr(0, 50000));
    op->start();
    // The result is stored rather than asserted at once, so the thread is joined first; an ASSERT
    // that returned with a joinable std::thread would call std::terminate.
    bool ended = waitFor([&] { return rec.ended; });
    proxy.join();
    ::close(listener);
    ASSERT_TRUE(ended);
    EXPECT_EQ(rec.events, std::vector<std::string>{"failure"});
    // The proxy's 200 must not be taken as the origin's status.
    EXPECT_EQ(op->response().status, 0);  // no reply of the origin came
    EXPECT_TRUE(readFile(op->partialDataPath()) == payload.substr(0, 50000));
    EXPECT_FALSE(fs::exists(target));
}

// Cancel stops the transfer for good: bytes the origin goes on sending
// after it are never written, and the file is never put in place.
TEST_F(DownloadOperationTest, ACancelledOperationIsNeverRenamedIntoPlaceWhileTheOriginKeepsSending) {
    // Hold sends 300000 bytes, waits for release(), then sends the rest and ends the reply
    // normally.
    origin.route("/v.mp4", {payload, Mode::Hold, 200, 300000});
    auto op = make("/v.mp4");
    op->start();
    ASSERT_TRUE(waitFor([&] { return sizeOf(op->partialDataPath()) == 300000; }));
    op->cancel();
    origin.release();  // the origin sends the rest now
    // Waiting until the origin has sent the whole reply means every later byte has been offered to
    // the cancelled operation.
    ASSERT_TRUE(waitFor([&] { return origin.repliesEnded() == 1; }));
    platform::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_TRUE(op->isCancelled());
    EXPECT_FALSE(fs::exists(target));
    // None of the bytes sent after cancel reached the partial file.
    EXPECT_EQ(sizeOf(op->partialDataPath()), 300000u);
}

}  // namespace

// An endless body must neither fill the disk nor be resumed: past a bound
// the download fails and its partial data goes.
TEST_F(DownloadOperationTest, AFilePastItsBoundFailsAndItsPartialDataGoes) {
    // 1 MiB, below the payload's 3 MiB plus 123 bytes, so any bound set to it is exceeded.
    constexpr std::int64_t kMiB = 1 << 20;
    // Each case sets the three request bounds and the expected error domain; in this table -1 sets
    // no limit on that field.
    const struct {
        const char* what;
        Mode mode;  // Ranged announces the length, IgnoreRange is chunked without one
        std::int64_t maxBytes, maxBytesWithoutLength, keepFreeBytes;
        std::string failure;  // "" when it succeeds
    } cases[] = {
        {"past the bound, length announced", Mode::Ranged, kMiB, -1, 0, platform::kURLErrorDomain},
        {"past the bound for no length", Mode::IgnoreRange, -1, kMiB, 0, platform::kURLErrorDomain},
        {"a length announced passes the bound for none", Mode::Ranged, -1, kMiB, 0, ""},
        {"the disk keeps more free than it has", Mode::Ranged, -1, -1, std::int64_t(1) << 62,
         platform::kPosixErrorDomain},
    };
    // In the third case only the bound for bodies without a length is set, and the announced
    // length lets the full payload through.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(target);
        origin.route("/v.mp4", {payload, c.mode});
        rec = Recorder{};
        // Built by hand rather than through make() because the bound fields are set before
        // create().
        platform::DownloadRequest request{origin.url("/v.mp4"), 3600, {}};
        request.maxBytes = c.maxBytes;
        request.maxBytesWithoutLength = c.maxBytesWithoutLength;
        request.keepFreeBytes = c.keepFreeBytes;
        auto op = DownloadOperation::create(request, target, true);
        rec.attach(*op);
        op->start();
        ASSERT_TRUE(waitFor([&] { return rec.ended; }));
        // The success case checks the file and skips the failure checks below.
        if (c.failure.empty()) {
            EXPECT_EQ(rec.events, std::vector<std::string>{"success"});
            EXPECT_TRUE(readFile(target) == payload);
            continue;
        }
        EXPECT_EQ(rec.events, std::vector<std::string>{"failure"});
        EXPECT_EQ(rec.error.domain, c.failure);
        // Only the two byte-bound cases check this code; the free-space case fails in the POSIX
        // domain with a code not fixed here.
        if (c.failure == platform::kURLErrorDomain) {
            EXPECT_EQ(rec.error.code, platform::kURLErrorDataLengthExceedsMaximum);
        }
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(op->partialDataPath()));
    }
}
