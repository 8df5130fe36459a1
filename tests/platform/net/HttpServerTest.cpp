/*
 * Runs HttpServer over a cached video folder and checks it with an httplib client and with raw
 * sockets. SetUp writes a playlist and a segment under caches/Video. It also plants links that
 * point inside and outside that root, and a sibling folder whose name starts with the root's, then
 * starts the server and connects a client to listeningPort. TearDown drops the client before
 * stopping the server. The tests cover content types, single, multiple and clamped byte ranges,
 * HEAD, concurrent kept-alive connections, slow or idle clients, a paused reader, refusal of paths
 * outside the root and of other methods, loopback-only listening with its service announcement,
 * and a resumed download.
 */
#include "platform/net/HttpServer.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <random>
#include <sstream>

#include "platform/foundation/Files.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/DownloadOperation.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/HostileClients.hpp"
#include "tests/support/LoopbackConnection.hpp"

namespace {

namespace fs = std::filesystem;
using platform::HttpServer;

std::string randomBytes(std::size_t n) {
    // The fixed seed 11 makes every call yield the same sequence, so equal sizes give equal bytes;
    // each byte is the generator's low 8 bits.
    std::mt19937 gen(11);
    std::string s(n, '\0');
    for (auto& c : s) c = char(gen() & 0xff);
    return s;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    // The parent folders are created first. Opening in binary mode keeps the bytes untranslated,
    // and an existing file is truncated.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class HttpServerTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        root = env().caches() / "Video";
        writeFile(root / "abc" / "index.m3u8", playlist);
        writeFile(root / "abc" / "0.ts", segment);
        writeFile(env().caches() / "secret.txt", "outside the root");
        // leak.ts points to a file outside the root and up points to the root's parent. alias.ts
        // points to a file inside the root, so only alias may be served.
        fs::create_symlink(env().caches() / "secret.txt", root / "leak.ts");
        fs::create_directory_symlink(env().caches(), root / "up");
        fs::create_symlink(root / "abc" / "0.ts", root / "alias.ts");
        // A sibling whose name starts with the root's: outside all the same.
        writeFile(env().caches() / "VideoX" / "secret.txt", "outside the root");
        // VideoX shares the root's name as a prefix, so a plain string-prefix check would wrongly
        // treat these links as inside.
        fs::create_symlink(env().caches() / "VideoX" / "secret.txt", root / "sibling.ts");
        fs::create_directory_symlink(env().caches() / "VideoX", root / "siblingdir");
        server.setDocumentRoot(root);
        // The type set before start is the one announcedServices reports later.
        server.setType("_http._tcp.");
        platform::Error error;
        ASSERT_TRUE(server.start(&error)) << error.description;
        // The client connects to the port the running server reports.
        client = std::make_unique<httplib::Client>("127.0.0.1", server.listeningPort());
    }
    void TearDown() override {
        // The client goes first, so its connections close before the server stops.
        client.reset();
        server.stop();
        AppHomeTest::TearDown();
    }

    fs::path root;
    HttpServer server;
    std::unique_ptr<httplib::Client> client;
    const std::string playlist = "#EXTM3U\n#EXTINF:10,\n0.ts\n#EXT-X-ENDLIST\n";
    // 700 KiB plus 5 is 716805 bytes, an odd size that holds the offsets 500000 and 700000 used by
    // the range tests.
    const std::string segment = randomBytes(700 * 1024 + 5);
};

TEST_F(HttpServerTest, ServesFilesByteIdenticalWithTheirContentTypes) {
    struct Case {
        std::string path, body, type;
    };
    // The Content-Type follows the extension: the HLS playlist type for .m3u8 and MPEG transport
    // stream for .ts.
    for (auto& c : std::vector<Case>{{"/abc/index.m3u8", playlist, "application/vnd.apple.mpegurl"},
                                     {"/abc/0.ts", segment, "video/mp2t"},
                                     {"/alias.ts", segment, "video/mp2t"}}) {  // a link that stays inside
        SCOPED_TRACE(c.path);
        auto res = client->Get(c.path.c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
        // EXPECT_TRUE on == stops a failure from printing both 700 KiB strings, which EXPECT_EQ
        // would do.
        EXPECT_TRUE(res->body == c.body);
    }
}

TEST_F(HttpServerTest, AnswersRangeRequestsAndHead) {
    // Both ends are inclusive, so 100-199 is 100 bytes. Content-Range gives the file's total size
    // after the slash.
    auto part = client->Get("/abc/0.ts", {{"Range", "bytes=100-199"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 100-199/" + std::to_string(segment.size()));
    EXPECT_TRUE(part->body == segment.substr(100, 100));

    // An open end runs to the last byte: 716805 - 700000 = 16805 bytes.
    auto tail = client->Get("/abc/0.ts", {{"Range", "bytes=700000-"}});
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    EXPECT_TRUE(tail->body == segment.substr(700000));

    // A start equal to the size lies past the last byte (size - 1), so the range cannot be met:
    // 416, with "*" for the range.
    auto beyond = client->Get("/abc/0.ts", {{"Range", "bytes=" + std::to_string(segment.size()) + "-"}});
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->status, 416);
    EXPECT_EQ(beyond->get_header_value("Content-Range"), "bytes */" + std::to_string(segment.size()));

    // HEAD gives the full length and type with an empty body.
    auto head = client->Head("/abc/0.ts");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(segment.size()));
    EXPECT_EQ(head->get_header_value("Content-Type"), "video/mp2t");
    EXPECT_TRUE(head->body.empty());
}

// A range that runs past the end ends at the file's last byte; the reply
// never announces more than the file holds.
TEST_F(HttpServerTest, RangesPastTheEndAreClampedToTheLastByte) {
    writeFile(root / "ten.ts", "0123456789");
    // ten.ts holds 10 bytes with the last at index 9. 0-99999 and the largest signed 64-bit end
    // both clamp to 0-9, and 6-99 clamps to 6-9 (4 bytes). HEAD announces the 10 bytes that 0-9
    // covers but sends no body.
    struct Case {
        const char* range;
        bool head;
        std::string contentRange, body;
    } cases[] = {
        {"bytes=0-99999", false, "bytes 0-9/10", "0123456789"},
        {"bytes=0-9223372036854775807", false, "bytes 0-9/10", "0123456789"},
        {"bytes=6-99", false, "bytes 6-9/10", "6789"},
        {"bytes=0-99999", true, "bytes 0-9/10", ""},
        {"bytes=3-4", false, "bytes 3-4/10", "34"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.range) + (c.head ? " HEAD" : " GET"));
        httplib::Headers headers{{"Range", c.range}};
        auto res = c.head ? client->Head("/ten.ts", headers) : client->Get("/ten.ts", headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 206);
        EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
        EXPECT_EQ(res->get_header_value("Content-Length"),
                  std::to_string(c.head ? std::string("0123456789").size() : c.body.size()));
        EXPECT_EQ(res->body, c.body);
    }
}

// File bytes leave straight from the file, after the headers or a part's
// boundary gathered before them: every byte lands where it belongs.
TEST_F(HttpServerTest, MultipleRangesAndLargeFilesArriveInOrder) {
    // Three ranges: the first ten bytes, 20 bytes at 500000, and the suffix -7, meaning the last
    // seven bytes.
    auto res = client->Get("/abc/0.ts", {{"Range", "bytes=0-9,500000-500019,-7"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 206);
    auto type = res->get_header_value("Content-Type");
    ASSERT_EQ(type.rfind("multipart/byteranges; boundary=", 0), 0u) << type;
    // In the body, each part starts with the boundary from Content-Type preceded by two dashes.
    std::string boundary = "--" + type.substr(type.find('=') + 1);
    std::vector<std::string> parts;
    for (std::size_t at = res->body.find(boundary); at != std::string::npos;) {
        std::size_t next = res->body.find(boundary, at + boundary.size());
        // The closing delimiter has no delimiter after it, so the loop stops having collected only
        // the real parts.
        if (next == std::string::npos) break;
        std::string part = res->body.substr(at, next - at);
        std::size_t body = part.find("\r\n\r\n");
        ASSERT_NE(body, std::string::npos);
        // The 6 removed are the 4-byte blank line after the part headers plus the 2-byte line end
        // before the next delimiter.
        parts.push_back(part.substr(body + 4, part.size() - body - 6));  // without the closing "\r\n"
        at = next;
    }
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_TRUE(parts[0] == segment.substr(0, 10));
    EXPECT_TRUE(parts[1] == segment.substr(500000, 20));
    EXPECT_TRUE(parts[2] == segment.substr(segment.size() - 7));

    // More than one send's worth, whole and from an offset, on one connection.
    const std::string big = randomBytes(9 * 1024 * 1024 + 3);
    writeFile(root / "big.ts", big);
    auto whole = client->Get("/big.ts");
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->body == big);
    // The range starts about 4 MB into the 9 MB file, on the same connection as the whole-file
    // request.
    auto from = client->Get("/big.ts", {{"Range", "bytes=4194000-"}});
    ASSERT_TRUE(from);
    EXPECT_EQ(from->status, 206);
    EXPECT_TRUE(from->body == big.substr(4194000));
}

// Many kept-alive connections fetching at the same moment each get their
// own file's bytes whole, never another connection's.
TEST_F(HttpServerTest, ManyKeptAliveConnectionsAreServedTogether) {
    constexpr int kClients = 24;
    std::vector<std::unique_ptr<httplib::Client>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<httplib::Client>("127.0.0.1", server.listeningPort()));
        clients.back()->set_keep_alive(true);
        auto res = clients.back()->Get("/abc/index.m3u8");  // each connection stays open after this
        ASSERT_TRUE(res);
        EXPECT_EQ(res->body, playlist);
    }
    // bytesOf(i) rotates the segment left by i*1000 bytes, so each file differs and a body from
    // another connection would not match. For i=2 the file starts at segment byte 2000 and ends
    // with the segment's first 2000 bytes.
    auto bytesOf = [&](int i) { return segment.substr(std::size_t(i) * 1000) + segment.substr(0, std::size_t(i) * 1000); };
    for (int i = 0; i < kClients; ++i) writeFile(root / "many" / (std::to_string(i) + ".ts"), bytesOf(i));
    std::vector<std::thread> threads;
    std::atomic<int> whole{0};
    for (int i = 0; i < kClients; ++i) {
        // Each thread captures its own index and client pointer by value. whole counts only
        // complete, correct 200 replies, and it is atomic because the threads finish concurrently.
        threads.emplace_back([&, i, raw = clients[std::size_t(i)].get()] {
            auto res = raw->Get(("/many/" + std::to_string(i) + ".ts").c_str());
            if (res && res->status == 200 && res->body == bytesOf(i)) ++whole;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(whole.load(), kClients);
}

// One multipart piece: its Content-Range value and its body. The defaulted == compares both.
struct Part {
    std::string contentRange, body;
    bool operator==(const Part&) const = default;
};

// The parts of a multipart/byteranges reply, with each one's Content-Range.
std::vector<Part> partsOf(const httplib::Response& res) {
    const std::string type = res.get_header_value("Content-Type");
    const std::string boundary = "--" + type.substr(type.find('=') + 1);
    std::vector<Part> parts;
    for (std::size_t at = res.body.find(boundary); at != std::string::npos;) {
        // headEnd is the blank line ending this part's headers. next includes the CRLF before the
        // following delimiter, so that CRLF stays out of the body.
        std::size_t headEnd = res.body.find("\r\n\r\n", at);
        std::size_t next = res.body.find("\r\n" + boundary, at + boundary.size());
        if (headEnd == std::string::npos || next == std::string::npos) break;
        const std::string head = res.body.substr(at, headEnd - at);
        const std::string key = "Content-Range: ";
        std::size_t range = head.find(key);
        // A part without Content-Range gets an empty string, which cannot equal any expected Part.
        parts.push_back({range == std::string::npos ? "" : head.substr(range + key.size(), head.find("\r\n", range) - range - key.size()),
                         res.body.substr(headEnd + 4, next - headEnd - 4)});
        // Adding 2 skips that CRLF to land on the delimiter; a delimiter followed by -- closes the
        // reply.
        at = next + 2;
        if (res.body.compare(at + boundary.size(), 2, "--") == 0) break;  // the closing line
    }
    return parts;
}

// Every part of a multi-range reply names its own range and the file's
// whole size; open ends and suffixes are resolved against the file.
TEST_F(HttpServerTest, MultiRangePartsCarryTheirRealRangeAndTheFileSize) {
    const std::string file = randomBytes(13160);
    writeFile(root / "m.ts", file);
    // Builds the expected part for an inclusive range of the 13160-byte file.
    auto part = [&](std::size_t first, std::size_t last) {
        return Part{"bytes " + std::to_string(first) + "-" + std::to_string(last) + "/13160", file.substr(first, last - first + 1)};
    };
    struct Case {
        // -5 is bytes 13155-13159, and -20000 asks for more than the file holds, so it covers
        // 0-13159. 13000-99999 clamps to end at 13159, and the overlapping 0-,0- is served twice
        // rather than merged.
        const char* range;
        std::vector<Part> parts;
    } cases[] = {
        {"bytes=0-3,13150-", {part(0, 3), part(13150, 13159)}},
        {"bytes=0-,0-", {part(0, 13159), part(0, 13159)}},
        {"bytes=-5,0-1", {part(13155, 13159), part(0, 1)}},
        {"bytes=-20000,5-9", {part(0, 13159), part(5, 9)}},
        {"bytes=10-20,13000-99999", {part(10, 20), part(13000, 13159)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        auto res = client->Get("/m.ts", {{"Range", c.range}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 206);
        EXPECT_EQ(res->get_header_value("Content-Type").rfind("multipart/byteranges; boundary=", 0), 0u);
        // Content-Length must equal the multipart body actually received.
        EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(res->body.size()));
        EXPECT_TRUE(partsOf(*res) == c.parts);
        // HEAD with the same ranges must announce the same length that GET delivered.
        auto head = client->Head("/m.ts", {{"Range", c.range}});
        ASSERT_TRUE(head);
        EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(res->body.size()));
    }
}

// Idle connections and headers trickling in a byte at a time, more of them
// than the server has threads, wait without a thread: the player's request
// is answered all the same.
TEST_F(HttpServerTest, SlowAndIdleClientsDoNotStarveARequest) {
    // The two counts add up to the 350 connections asserted, all held open while the client below
    // sends its request.
    testsupport::HostileClients hostile(server.listeningPort(), 50, 300);
    ASSERT_EQ(hostile.connected(), 350u);
    client->set_read_timeout(20, 0);  // generous: a starved server never answers
    auto res = client->Get("/abc/index.m3u8");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, playlist);
}

// A player paused on an offline video stops reading for a while, then reads
// on: the rest of the file follows, byte for byte, however long the reply
// waited (within the send time-out).
TEST_F(HttpServerTest, AReaderThatPausesGetsTheWholeFile) {
    const std::string big = randomBytes(8 << 20);
    writeFile(root / "big.mp4", big);
    int fd = testsupport::connectToLoopback(server.listeningPort(), 4096, std::chrono::seconds(30));
    ASSERT_GE(fd, 0);
    const std::string request = "GET /big.mp4 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE in the test process.
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    std::string reply;
    char buffer[64 * 1024];
    bool paused = false;
    // The loop reads until the server closes the connection, which Connection: close asks for
    // after the full reply.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        reply.append(buffer, std::size_t(n));
        // Once more than 1 MiB has arrived, the reader stops for 2 seconds, once, leaving the
        // server's sends waiting on a full socket buffer.
        if (!paused && reply.size() > (1 << 20)) {
            paused = true;  // longer than any one send used to wait
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
    }
    ::close(fd);
    // The file's bytes start after the blank line that ends the reply headers.
    const auto body = reply.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    EXPECT_TRUE(reply.substr(body + 4) == big) << "got " << reply.size() - body - 4 << " of " << big.size() << " bytes";
}

TEST_F(HttpServerTest, RefusesEverythingOutsideTheRootFoldersAndOtherMethods) {
    // The paths cover ".." written plainly and percent-encoded in either case, links leading out
    // of the root, the sibling folder with the root's prefix, folders and the root itself, a
    // missing file, and a file path ending in / or /.. Each must give 403 or 404, leaking neither
    // the outside contents nor a listing.
    for (std::string path : {"/../secret.txt", "/abc/../../secret.txt", "/%2e%2e/secret.txt", "/abc/%2E%2E/%2e%2e/secret.txt",
                             "/leak.ts", "/up/secret.txt", "/sibling.ts", "/siblingdir/secret.txt",
                             "/up/VideoX/secret.txt", "/", "/abc", "/abc/", "/missing.ts", "/abc/0.ts/", "/abc/0.ts/."}) {
        SCOPED_TRACE(path);
        auto res = client->Get(path.c_str());
        ASSERT_TRUE(res);
        EXPECT_TRUE(res->status == 403 || res->status == 404) << res->status;
        EXPECT_EQ(res->body.find("outside the root"), std::string::npos);
        EXPECT_EQ(res->body.find("0.ts"), std::string::npos);  // no listing
    }
    // It takes no request body: one is refused unread, whatever the method.
    auto post = client->Post("/abc/0.ts", "x", "text/plain");
    ASSERT_TRUE(post);
    // A POST with a one-byte body gets 413 while the same POST with no body gets 405, so the body
    // is refused before the method is looked at.
    EXPECT_EQ(post->status, 413);
    auto empty = client->Post("/abc/0.ts", "", "text/plain");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 405);
    auto remove = client->Delete("/abc/0.ts");
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->status, 405);
    // The DELETE left the file in place.
    EXPECT_TRUE(fs::exists(root / "abc" / "0.ts"));
}

// The listening socket is bound to the loopback address, not to all interfaces.
TEST_F(HttpServerTest, ListensOnLoopbackOnlyAndStopsForGood) {
    // /proc/net/tcp gives each socket's local address as hex IPv4, a colon and the hex port; state
    // 0A is LISTEN.
    std::ifstream tcp("/proc/net/tcp");
    std::string line, local;
    char portHex[8];
    // The port is formatted as a colon and four uppercase hex digits to match address.substr(8).
    std::snprintf(portHex, sizeof portHex, ":%04X", unsigned(server.listeningPort()));
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string sl, address, remote, state;
        fields >> sl >> address >> remote >> state;
        if (state == "0A" && address.size() > 8 && address.substr(8) == portHex) local = address.substr(0, 8);
    }
    EXPECT_EQ(local, "0100007F");  // 127.0.0.1

    // A server given a type announces one service in the local. domain with an empty name and its
    // port; stop withdraws it.
    ASSERT_EQ(HttpServer::announcedServices().size(), 1u);
    EXPECT_EQ(HttpServer::announcedServices()[0],
              (platform::BonjourService{"_http._tcp.", "local.", "", server.listeningPort()}));

    // The port is saved first because listeningPort reads 0 after stop, and the connection attempt
    // below must fail.
    auto port = server.listeningPort();
    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.listeningPort(), 0);
    EXPECT_TRUE(HttpServer::announcedServices().empty());
    httplib::Client after("127.0.0.1", port);
    EXPECT_FALSE(after.Get("/abc/0.ts"));
}

TEST_F(HttpServerTest, ADownloadOperationResumesAgainstIt) {
    auto target = env().caches() / "copy.ts";
    auto op = platform::DownloadOperation::create(
        {"http://127.0.0.1:" + std::to_string(server.listeningPort()) + "/abc/0.ts", 3600, {}}, target, true);
    // Writing the first 12345 bytes to partialDataPath makes start resume from there, so the
    // server answers 206 and the target must end up as the whole segment.
    writeFile(op->partialDataPath(), segment.substr(0, 12345));
    bool ok = false, ended = false;
    // Both callbacks set ended so the wait also stops on failure; only success sets ok.
    op->setCompletion([&](platform::DownloadOperation&, const platform::HttpHeaders&) { ended = ok = true; },
                      [&](platform::DownloadOperation&, const platform::Error&) { ended = true; });
    op->start();
    ASSERT_TRUE(waitFor([&] { return ended; }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(op->response().status, 206);
    EXPECT_TRUE(platform::files::readAll(target).value_or("") == segment);
}

}  // namespace
