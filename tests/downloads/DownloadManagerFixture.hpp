/*
 * Shared fixture for the download manager tests. It points the API base URL at a scripted origin
 * that answers the playlist action, while a DownloadTestOrigin serves segment bodies that can
 * stall, fail or ignore ranges. Tests set these routes, insert a DownloadModel record and start
 * the shared VideoDownloadManager. They then read outcomes from the database, the cache folders
 * and the NotificationCenter history. bytesOf and sha256 let tests compare stored files with the
 * bodies that were served.
 */
#pragma once
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/store/DatabaseManager.hpp"
#include "core/util/VideoCacheLayout.hpp"
#include "downloads/VideoDownloadManager.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/DownloadPartialData.hpp"
#include "tests/platform/net/DownloadTestOrigin.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

namespace downloadtest {

namespace fs = std::filesystem;
using Mode = testsupport::DownloadTestOrigin::Mode;
using Route = testsupport::DownloadTestOrigin::Route;

// The same n and seed always give the same bytes; each byte is the low 8 bits of one mt19937 draw.
inline std::string bytesOf(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = char(gen() & 0xff);
    return s;
}

inline std::string sha256(const std::string& bytes) {
    // EVP_Digest reports 32 bytes for SHA-256. Each byte becomes two lowercase hex digits, high
    // nibble first, giving 64 characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

inline std::string sha256OfFile(const fs::path& path) {
    auto bytes = platform::files::readAll(path);
    // A missing file yields a marker naming the path, which never equals a digest, so the
    // comparison fails and shows which file was missing.
    return bytes ? sha256(*bytes) : "<missing " + path.string() + ">";
}

// A missing file reads as 0, so polls on partial-data sizes keep waiting instead of throwing.
inline std::uintmax_t sizeOf(const fs::path& path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

// A fresh app home, an API origin (the playlist action) and a media
// origin that can stall, drop or ignore ranges.
class DownloadManagerTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        env().apiBaseUrl = api.baseUrl();
    }

    VideoDownloadManager& manager() { return VideoDownloadManager::sharedManager(); }
    DatabaseManager& db() { return DatabaseManager::sharedDatabaseManager(); }

    // An ASSERT inside this void helper returns only from the helper, so the calling test goes on
    // after a failed insert.
    void insertRecord(const std::string& id, const std::string& url, std::int32_t type,
                      std::int32_t status = DownloadStatusQueued, std::int64_t finished = 0) {
        DownloadModel m;
        m.setVideo_id(id);
        m.setTitle("video " + id);
        m.setDownload_url(url);
        m.setType(type);
        m.setStatus(status);
        m.setNumberOfFinished(finished);
        ASSERT_TRUE(db().insertDataForModel(m));
    }
    std::shared_ptr<DownloadModel> record(const std::string& id) { return db().getRecordWithVideoId(id); }

    // Payloads of "downLoadSuccessfulOrFaild", in order.
    std::vector<platform::Dictionary> ends() {
        std::vector<platform::Dictionary> out;
        for (auto& n : platform::NotificationCenter::defaultCenter().history()) {
            if (n.name == VideoDownloadManager::kEndNotification) out.push_back(n.userInfo);
        }
        return out;
    }
    // Gives the percentDone of progress posts for this id, in posting order, as float so that
    // exact literals such as 0.25f compare equal.
    std::vector<float> progress(const std::string& id) {
        std::vector<float> out;
        for (auto& n : platform::NotificationCenter::defaultCenter().history()) {
            if (n.name != VideoDownloadManager::kProgressNotification) continue;
            auto it = n.userInfo.find("video_id");
            if (it != n.userInfo.end() && it->second.stringValue() == id) {
                out.push_back(float(n.userInfo.at("percentDone").doubleValue()));
            }
        }
        return out;
    }
    // Counts the ends of every id together, so with several downloads in one test the count is
    // cumulative.
    bool waitForEnds(std::size_t count, double seconds = kWaitLimit) {
        return waitFor([&] { return ends().size() >= count; }, seconds);
    }
    std::string endStatus(std::size_t i) {
        auto all = ends();
        if (i >= all.size()) return "<none>";
        auto it = all[i].find("status");
        return it == all[i].end() ? "<empty>" : it->second.stringValue();
    }

    static fs::path layout(const std::string& id, std::int32_t type) { return VideoCacheLayout::path(id, type); }
    static fs::path partial(const fs::path& target) { return platform::download::partialDataPath(target); }
    static fs::path segment(const std::string& id, int i) {
        return layout(id, DownloadTypeHLS) / VideoCacheLayout::segmentFileName(i);
    }

    // Segments "/hls/<id>/<i>.ts" on the media origin, each with
    // "X-Filesize", and the playlist action answering with them.
    std::vector<std::string> serveHls(const std::string& id, int count, std::size_t size = 48 * 1024) {
        // Body i is size + i bytes from seed i + 1, so no two segments share a length. The reply's
        // data holds the absolute media URLs, and its m3u8 text names the segments "<i>.ts". That
        // text is kept in playlistText for comparison with the stored copy.
        std::vector<std::string> bodies;
        nlohmann::json urls = nlohmann::json::array();
        std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n";
        for (int i = 0; i < count; ++i) {
            bodies.push_back(bytesOf(size + std::size_t(i), unsigned(i + 1)));
            serveSegment(id, i, bodies.back());
            urls.push_back(media.url(segmentPath(id, i)));
            playlist += "#EXTINF:10,\n" + std::to_string(i) + ".ts\n";
        }
        playlist += "#EXT-X-ENDLIST\n";
        playlistText = playlist;
        answerPlaylist({{"status", "200"}, {"data", urls}, {"m3u8", playlist}});
        return bodies;
    }
    static std::string segmentPath(const std::string& id, int i) {
        return "/hls/" + id + "/" + std::to_string(i) + ".ts";
    }
    // Replaces that segment's route. X-Filesize always carries the full body size, whatever the
    // mode or status.
    void serveSegment(const std::string& id, int i, const std::string& body, Mode mode = Mode::Ranged,
                      std::size_t stallAfter = 0, int status = 200) {
        Route r;
        r.body = body;
        r.mode = mode;
        r.stallAfter = stallAfter;
        r.status = status;
        r.headers = {{"X-Filesize", std::to_string(body.size())}};
        media.route(segmentPath(id, i), r);
    }
    // Replaces any earlier reply for GET /index.php. delaySeconds keeps the request outstanding,
    // so a test can pause, cancel or list tasks meanwhile.
    void answerPlaylist(nlohmann::json reply, double delaySeconds = 0) {
        auto response = testsupport::ScriptedResponse::json(reply.dump());
        response.delaySeconds = delaySeconds;
        api.on("GET", "/index.php", response);
    }
    std::size_t playlistRequests() { return api.requestsTo("/index.php").size(); }

    testsupport::ScriptedOrigin api;
    testsupport::DownloadTestOrigin media;
    std::string playlistText;
};

}  // namespace downloadtest
