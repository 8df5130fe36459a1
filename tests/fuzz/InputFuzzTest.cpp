// Outside bytes, mutated at scale, through every place they enter the app.
// Each target runs its corpus and then mutated inputs for a fixed budget
// (see Fuzz.hpp); a target passes when nothing crashes, no sanitizer
// complains and its own checks hold.
#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/AppDelegate.hpp"
#include "core/models/ActivityModel.hpp"
#include "core/models/ChoicenessModel.hpp"
#include "core/models/CommentModel.hpp"
#include "core/models/ListFetcher.hpp"
#include "core/models/MatchModel.hpp"
#include "core/models/MatchVideoModel.hpp"
#include "core/models/RankLastModel.hpp"
#include "core/models/RecommendModel.hpp"
#include "core/models/SeeLaterModel.hpp"
#include "core/models/VideoModel.hpp"
#include "core/models/WelfareModel.hpp"
#include "core/net/ApiReply.hpp"
#include "core/store/AppConfig.hpp"
#include "core/store/DatabaseManager.hpp"
#include "core/store/DownloadModel.hpp"
#include "core/store/StoredUserInfo.hpp"
#include "core/store/UserModel.hpp"
#include "core/util/VideoCacheLayout.hpp"
#include "downloads/VideoDownloadManager.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Json.hpp"
#include "platform/foundation/PropertyList.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/SharedInstance.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/CookieStore.hpp"
#include "platform/net/HttpServer.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "platform/services/ImageDecoder.hpp"
#include "platform/services/PushClient.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/Window.hpp"
#include "platform/web/HtmlDocument.hpp"
#include "platform/web/PageScript.hpp"
#include "platform/web/Url.hpp"
#include "tests/fuzz/Fuzz.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"
#include "tests/support/RunningSampleServer.hpp"

namespace fs = std::filesystem;
using testsupport::RecordedRequest;
using testsupport::ScriptedResponse;

namespace {

// Real replies, pages and playlists from the sample server, fetched once.
struct SampleSeeds {
    // Bodies of the API calls that answered 200; failed or non-200 fetches leave an empty string,
    // which is dropped at the end.
    std::vector<std::string> replies;
    std::vector<std::string> pages;
    std::vector<std::string> playlists;  // "parseM3u8" replies
};

// Starts the sample server once per process. A non-empty string from start() returns empty lists,
// so each target then has only its own seeds. Otherwise it fetches the list calls, the detail,
// comments and page of up to four video ids read from videos.json, one match's detail and videos,
// and a playlist per stream. It then stops the server.
const SampleSeeds& sampleSeeds() {
    static SampleSeeds seeds = [] {
        SampleSeeds s;
        testsupport::RunningSampleServer server;
        if (!server.start().empty()) return s;
        // The client wants the origin without the trailing slash; the slash is dropped here, and
        // each request path brings its own leading one.
        httplib::Client client(server->baseUrl().substr(0, server->baseUrl().size() - 1));
        auto get = [&](const std::string& path) -> std::string {
            auto res = client.Get(path.c_str());
            return res && res->status == 200 ? res->body : std::string();
        };
        // Ids of the data set: the first videos and matches the lists name.
        std::vector<std::string> videoIds;
        std::vector<std::string> streams;
        // With exceptions off, bad JSON parses to a discarded value, so neither branch below runs
        // and no ids or streams are gathered.
        auto videos = nlohmann::json::parse(fuzz::readFile(std::string(MATCHDAY_SAMPLE_DATA_DIR) + "/videos.json"),
                                            nullptr, false);
        if (videos.is_array()) {
            for (auto& v : videos) {
                if (videoIds.size() >= 4) break;
                // Numeric ids are kept as their JSON text, so 12 becomes "12" in the query.
                if (v.contains("id")) videoIds.push_back(v["id"].is_string() ? v["id"].get<std::string>()
                                                                            : v["id"].dump());
            }
        } else if (videos.is_object()) {
            // Only this object form yields streams. Once four ids are held, the inner break skips
            // the rest of each array, its streams included.
            for (auto& [key, v] : videos.items()) {
                if (!v.is_array()) continue;
                for (auto& e : v) {
                    if (videoIds.size() >= 4) break;
                    if (e.is_object() && e.contains("id"))
                        videoIds.push_back(e["id"].is_string() ? e["id"].get<std::string>() : e["id"].dump());
                    if (e.is_object() && e.contains("stream") && e["stream"].is_string())
                        streams.push_back(e["stream"].get<std::string>());
                }
            }
        }
        // Each entry below is appended after "a=", so entries that carry extra parameters simply
        // add "&name=value" pairs to the same query.
        const std::string base = "/index.php?c=zvnoFour&a=";
        for (const char* a : {"indexVideo&type=1", "indexVideo&type=2", "indexVideo&type=3", "tobtob", "match",
                              "match&day=1", "recommendVideo", "fuliVideo", "isSaleing", "watchLaterVideo",
                              "matchVideo&a=matchVideo", "relatedVideo", "userInfo&uid=800001"}) {
            s.replies.push_back(get(base + a));
        }
        for (auto& id : videoIds) {
            s.replies.push_back(get(base + "videoOne&video_id=" + id));
            s.replies.push_back(get(base + "videoComment&video_id=" + id));
            s.pages.push_back(get("/pages/video/" + id + ".html"));
        }
        // The match list is fetched again to find an id; only the first day whose first entry is
        // an object with an id is used, then the loop stops.
        auto matches = nlohmann::json::parse(get(base + "match"), nullptr, false);
        if (matches.is_object() && matches["data"].is_array()) {
            for (auto& day : matches["data"]) {
                if (!day.is_array() || day.empty() || !day[0].is_object() || !day[0].contains("id")) continue;
                auto id = day[0]["id"].is_string() ? day[0]["id"].get<std::string>() : day[0]["id"].dump();
                s.replies.push_back(get(base + "matchOne&match_id=" + id));
                s.replies.push_back(get(base + "matchVideo&match_id=" + id));
                break;
            }
        }
        for (auto& stream : streams) {
            // The stream address is percent-encoded so its own "?" and "&" stay inside the url
            // parameter.
            s.playlists.push_back(get("/index.php?c=main&a=parseM3u8&url=" + httplib::detail::encode_query_param(stream)));
        }
        // One playlist from the server's own HLS sample is requested whether or not videos.json
        // named any streams.
        s.playlists.push_back(get("/index.php?c=main&a=parseM3u8&url=" +
                                  httplib::detail::encode_query_param(server->baseUrl() + "media/hls/a/index.m3u8")));
        server.stop();
        // Removes every empty body, so a failed fetch never becomes an empty seed.
        auto drop = [](std::vector<std::string>& v) {
            v.erase(std::remove(v.begin(), v.end(), std::string()), v.end());
        };
        drop(s.replies);
        drop(s.pages);
        drop(s.playlists);
        return s;
    }();
    return seeds;
}

// Fragments the mutator may splice in: status as a string and as a number, data as array, object
// and string, the row, section and id keys, nested arrays and an escaped non-ASCII character.
const std::vector<std::string> kJsonTokens = {R"("status":"200")", R"("status":200)", R"("data":[])", R"("data":{})",
                                              R"("data":"")", R"("row":)", R"("section":)", R"("id":)", R"({"id":"1"})",
                                              R"([[],[{}]])", R"("m3u8":")", "\"\\u00e4\""};

// Converts parsed JSON to a platform::Value. Beyond depth 64 an empty Value is returned, so
// nesting from mutated input cannot recurse without bound; null and discarded values also become
// empty.
platform::Value toValue(const nlohmann::json& j, int depth = 0) {
    if (depth > 64) return {};
    switch (j.type()) {
        case nlohmann::json::value_t::boolean: return platform::Value(j.get<bool>());
        case nlohmann::json::value_t::number_integer: return platform::Value(static_cast<long long>(j.get<std::int64_t>()));
        // Unsigned values only arrive above the signed range and become double;
        // 18446744073709551615 loses its exact digits.
        case nlohmann::json::value_t::number_unsigned: return platform::Value(static_cast<double>(j.get<std::uint64_t>()));
        case nlohmann::json::value_t::number_float: return platform::Value(j.get<double>());
        case nlohmann::json::value_t::string: return platform::Value(j.get<std::string>());
        case nlohmann::json::value_t::array: {
            platform::Array a;
            for (auto& e : j) a.push_back(toValue(e, depth + 1));
            return platform::Value(std::move(a));
        }
        case nlohmann::json::value_t::object: {
            platform::Dictionary d;
            for (auto& [k, v] : j.items()) d[k] = toValue(v, depth + 1);
            return platform::Value(std::move(d));
        }
        default: return {};
    }
}

// Builds the element as each listed record type, discarding the results, then runs the video-list
// and match-day appenders over it as well.
template <class... Records>
void buildEvery(const nlohmann::json& element) {
    (void)std::initializer_list<int>{(Records::fromJSON(element), 0)...};
    std::vector<std::shared_ptr<VideoModel>> list;
    listfetch::Records<VideoModel>::append(list, element);
    std::vector<MatchModel::Day> days;
    listfetch::Days<MatchModel>::append(days, element);
}

class InputFuzzTest : public testsupport::AppHomeTest {
protected:
    // Drops every shared instance so the next use reads the files again.
    void restartApp() {
        // The environment is copied before the reset and installed again after it, so the next use
        // finds the fixture's home; the manual clock is set again as well. Unlike
        // fuzzsupport::restartApp, the notification center is left as is.
        platform::Environment saved = env();
        platform::shared::resetAll();
        platform::Environment::install(saved);
        platform::RunLoop::main().useManualClock();
    }
    // Runs the main loop until no network activity is counted or the time runs out, then advances
    // the manual clock by 1 so work queued at the end also runs.
    void settleNetwork(double seconds = 2) {
        platform::RunLoop::main().runUntil(
            [] { return platform::NetworkActivityIndicator::shared().activityCount() == 0; }, seconds);
        platform::RunLoop::main().advance(1);
    }
};

// Each mutated text goes through the reply wrapper, every record type and both list readings, so a
// malformed field reaches every parser that could see it.
TEST_F(InputFuzzTest, ApiRepliesThroughTheReplyAndEveryRecord) {
    fuzz::Target t{"api_reply", sampleSeeds().replies, kJsonTokens, [](const std::string& text) {
                       nlohmann::json json = platform::json::parse(text);
                       ApiReply reply(json);
                       (void)reply.message();
                       (void)reply.error();
                       (void)reply.row();
                       (void)reply.section();
                       // Only an object data is built as a single record, and only this path
                       // includes UserModel.
                       if (reply.dataObject()) {
                           buildEvery<VideoModel, MatchModel, CommentModel, ActivityModel, ChoicenessModel,
                                      MatchVideoModel, RankLastModel, RecommendModel, SeeLaterModel, WelfareModel,
                                      UserModel>(reply.data());
                       }
                       // The list reader is tried with and without positions; a reply it cannot
                       // read as a list has no elements and is skipped.
                       for (bool givesPosition : {true, false}) {
                           auto outcome = listfetch::readReply(json, givesPosition);
                           if (!outcome.elements) continue;
                           for (const auto& element : *outcome.elements) {
                               buildEvery<VideoModel, MatchModel, CommentModel, ActivityModel, ChoicenessModel,
                                          MatchVideoModel, RankLastModel, RecommendModel, SeeLaterModel,
                                          WelfareModel>(element);
                           }
                       }
                       (void)VideoModel::fromJSONText(text);
                   }};
    // The target must report at least one kept input.
    EXPECT_GT(fuzz::run(t).kept, 0u);
}

TEST_F(InputFuzzTest, PropertyListsReadBackAsSettingsAndStoredUser) {
    // Seeds: the bundle's settings, a stored user and the defaults file as written.
    AppConfig::sharedInstance().setValue(platform::Value("1"), "isSaleing");
    // The uid is stored in its encoded form, as the stored-user reader expects; the nickname adds
    // non-ASCII text to the seed.
    platform::Dictionary user{{"uid", StoredUserInfo::encodeUid("800001")}, {"nickname", "球迷"}, {"credits", "12"}};
    AppConfig::sharedInstance().setValue(platform::Value(user), StoredUserInfo::kKey);
    platform::UserDefaults::standard().setObject("fuzz", platform::Value(platform::Array{1, "a", 2.5}));
    std::vector<std::string> seeds;
    for (auto path : {AppConfig::settingsPath(), platform::UserDefaults::standard().path()}) {
        // A file that cannot be read adds no seed.
        if (auto bytes = platform::files::readAll(path)) seeds.push_back(*bytes);
    }
    std::vector<std::string> tokens = {"<dict>", "</dict>", "<array>", "</array>", "<key>", "</key>", "<string>",
                                       "<integer>", "<real>", "<date>", "<data>", "<true/>", "bplist00"};
    const fs::path settings = AppConfig::settingsPath();
    const fs::path defaults = platform::UserDefaults::standard().path();
    fuzz::Target t{"property_list", seeds, tokens, [&](const std::string& bytes) {
                       // Parses the bytes and, on success, serialises them back to XML.
                       if (auto v = platform::plist::parse(bytes)) (void)platform::plist::toXml(*v);
                       // The same mutated bytes replace both the settings file and the defaults
                       // file before the restart, so the config, the stored user and the defaults
                       // all read them afresh.
                       for (const fs::path& file : {settings, defaults}) {
                           std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
                       }
                       restartApp();
                       (void)AppConfig::sharedInstance().boolForKey("isSaleing");
                       UserModel::sharedUser().readUserInfoFromPlist();
                       (void)UserModel::sharedUser().uid();
                       (void)platform::UserDefaults::standard().objectForKey("fuzz");
                   }};
    // Inputs are capped at 16 KiB.
    t.maxLength = 16 * 1024;
    EXPECT_GT(fuzz::run(t).kept, 0u);
}

TEST_F(InputFuzzTest, CookieFileReadAtStart) {
    auto& store = platform::CookieStore::shared();
    // Two cookies with different domain and path forms, so the persisted file seeds both kinds of
    // line.
    store.setCookie({"PHPSESSID", "abc123", "127.0.0.1", "/", 4102444800, false, true});
    store.setCookie({"lang", "zh", ".example.com", "/app", 0, true, false});
    store.persist();
    const fs::path file = store.file();
    std::vector<std::string> seeds;
    if (auto bytes = platform::files::readAll(file)) seeds.push_back(*bytes);
    fuzz::Target t{"cookie_file", seeds, {"#HttpOnly_", "\tTRUE\t", "\tFALSE\t", "# Netscape HTTP Cookie File"},
                   [&](const std::string& bytes) {
                       // The restart comes before the write, so the jar first used below reads the
                       // mutated file rather than one already loaded.
                       restartApp();
                       std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
                       auto& jar = platform::CookieStore::shared();
                       (void)jar.cookies();
                       (void)jar.cookiesForUrl("http://127.0.0.1/index.php");
                       // Writing back what was parsed also exercises serialising odd fields.
                       jar.persist();
                   }};
    t.maxLength = 16 * 1024;
    EXPECT_GT(fuzz::run(t).kept, 0u);
}

TEST_F(InputFuzzTest, WebPagesThroughTheParserAndItsTwoScripts) {
    std::vector<std::string> seeds = sampleSeeds().pages;
    // A seed with a base element, a padded title and a relative video source.
    seeds.push_back(R"(<html><head><base href="/media/"><title> A  b </title></head><body><video src="x.mp4"></video></body></html>)");
    // A page with a charset meta and raw non-UTF-8 title bytes, for the decoding step.
    seeds.push_back("<meta charset=gbk><title>\xc7\xf2</title><video><source src=\"a.m3u8\"></video>");
    std::vector<std::string> tokens = {"<title>", "</title>", "<video ", "<source src=", "<base href=", "<meta charset=",
                                       "<div>", "<table>", "<td>", "<p>", "<b>", "<svg>", "<math>", "<template>",
                                       "<!--", "-->", "<script>", "src=\"", "<iframe src=//a>", "<img src=>"};
    fuzz::Target t{"web_page", seeds, tokens, [](const std::string& bytes) {
                       for (const char* type : {"text/html", "text/html; charset=gb2312", "text/html; charset=bogus"}) {
                           // The bytes are converted to UTF-8 according to the content type before
                           // the page is parsed.
                           std::string page = platform::HtmlDocument::decodeToUtf8(bytes, type);
                           auto doc = platform::HtmlDocument::parse(page);
                           (void)platform::evaluatePageScript("document.title", doc, "http://127.0.0.1/p/v.html");
                           for (const char* tag : {"video", "source", "img"}) {
                               (void)platform::evaluatePageScript(
                                   std::string("document.getElementsByTagName('") + tag + "')[0].src;", doc,
                                   "http://127.0.0.1/pages/video/1.html");
                           }
                           // The page's own text in the script's tag slot.
                           (void)platform::evaluatePageScript(
                               "document.getElementsByTagName('" + bytes.substr(0, 16) + "')[0].src;", doc,
                               bytes.substr(0, 64));
                           if (type[9] == '\0') break;
                       }
                   }};
    // Pages may be up to 256 KiB.
    t.maxLength = 256 * 1024;
    EXPECT_GT(fuzz::run(t).kept, 0u);
}

// Gives the dispatch targets a local API origin, a tab bar holding a navigation stack on the key
// window, and an AppDelegate that receives pushes, so routes from payloads and addresses can push
// screens.
class DispatchFuzzTest : public InputFuzzTest {
protected:
    void SetUp() override {
        InputFuzzTest::SetUp();
        // Any request that dispatch triggers goes to the scripted origin instead of the real API.
        env().apiBaseUrl = origin.baseUrl();
        // matchOne gets a match; every other GET gets a video whose address is on the loopback
        // host.
        origin.on("GET", "/index.php", [](const RecordedRequest& r) {
            if (r.param("a") == "matchOne")
                return ScriptedResponse::json(R"({"status":"200","data":{"id":"7","home_team":"A","away_team":"B"}})");
            return ScriptedResponse::json(R"({"status":"200","data":{"id":"5","video_url":"http://127.0.0.1/v.html"}})");
        });
        // Every POST gets a success with empty data.
        origin.on("POST", "/index.php", ScriptedResponse::json(R"({"status":"200","data":""})"));
        home = std::make_shared<platform::ui::ViewController>();
        nav = platform::ui::NavigationController::withRoot(home);
        tabs = std::make_shared<platform::ui::TabBarController>();
        tabs->setViewControllers({nav});
        // The tabs become the window's root so routes push onto nav.
        platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(tabs);
        delegate = std::make_shared<AppDelegate>();
        delegate->addRoute();
        platform::PushClient::shared().setDelegate(delegate);
    }
    // Pops any pushed screens without animation and advances the clock, so each input starts from
    // the root screen.
    void reset() {
        if (nav->viewControllers().size() > 1) nav->popToRootViewController(false);
        platform::RunLoop::main().advance(1);
    }
    testsupport::ScriptedOrigin origin;
    std::shared_ptr<platform::ui::ViewController> home;
    std::shared_ptr<platform::ui::NavigationController> nav;
    std::shared_ptr<platform::ui::TabBarController> tabs;
    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(DispatchFuzzTest, PushPayloadsAndFiredReminders) {
    std::vector<std::string> seeds = {
        R"({"aps":{"alert":"进球了","sound":"default","badge":1},"path":"match/7","title":"t","message":"m"})",
        R"({"aps":{"alert":{"body":"b","title":"t"}},"path":"video/5"})",
        R"({"aps":{"alert":""},"path":"video/../../x"})",
        R"({"matchId":"7","type":"match","video_id":"5"})",
        R"({"aps":{},"path":"match/ab_c-1","extra":[1,2,{"a":null}]})"};
    std::vector<std::string> tokens = {R"("path":")", "match/", "video/", R"("aps":)", R"("alert":)", R"("body":)"};
    // Counts inputs so the application state can alternate between them.
    std::uint64_t n = 0;
    fuzz::Target t{"push_payload", seeds, tokens, [&](const std::string& text) {
                       auto json = platform::json::parse(text);
                       platform::Value value = toValue(json);
                       platform::Dictionary payload;
                       // Payloads that are not JSON objects arrive as an empty dictionary.
                       if (auto d = value.asDictionary()) payload = *d;
                       // Odd counts are Active and even ones Background: the first input is
                       // handled in the foreground, the second in the background, and so on.
                       platform::ui::Application::shared().setState(
                           (++n & 1) ? platform::ui::ApplicationState::Active
                                     : platform::ui::ApplicationState::Background);
                       delegate->didReceiveRemoteNotification(payload);
                       platform::LocalNotification reminder;
                       // The same input also arrives as a fired local reminder, its body capped at
                       // 200 bytes.
                       reminder.alertBody = text.substr(0, 200);
                       reminder.userInfo = payload;
                       delegate->didReceiveLocalNotification(reminder);
                       settleNetwork();
                       reset();
                   }};
    t.maxLength = 4096;
    EXPECT_GT(fuzz::run(t).kept, 0u);
}

TEST_F(DispatchFuzzTest, InboundAddresses) {
    std::vector<std::string> seeds = {
        "tencent100424468://qzapp/mqzone/0?generalpastboard=1",
        "tencent100424468.content=...&openid=1&access_token=2",
        "wb1234567://response?id=1&sdkversion=2",
        "wx1234567://oauth?code=abc&state=xyz",
        "wx1234567://platformId=wechat",
        "matchday://match/7",
        "matchday://video/5?x=1",
        "http://127.0.0.1/a b",
        "%E4%B8%AD://x"};
    fuzz::Target t{"inbound_address", seeds, {"://", "tencent", "wb", "wx", "?code=", "&state=", "oauth"},
                   [&](const std::string& address) {
                       // Each address is offered as if from three source apps and from none.
                       for (const char* source : {"com.tencent.mqq", "com.sina.weibo", "com.tencent.xin", ""}) {
                           (void)delegate->openURL(address, source);
                       }
                       (void)platform::url::fromString(address);
                       (void)platform::url::resolve("http://127.0.0.1/a/b", address);
                       (void)platform::url::resolve(address, "../c?d#e");
                       settleNetwork(1);
                       reset();
                   }};
    t.maxLength = 2048;
    EXPECT_GT(fuzz::run(t).kept, 0u);
}

TEST_F(InputFuzzTest, PlaylistRepliesThroughTheDownloadManager) {
    testsupport::ScriptedOrigin api;
    env().apiBaseUrl = api.baseUrl();
    // The origin handler reads current under the same lock the fuzz body writes it with.
    std::mutex lock;
    std::string current;
    api.on("GET", "/index.php", [&](const RecordedRequest&) {
        std::lock_guard g(lock);
        return ScriptedResponse::text(current, "application/json");
    });
    api.on("GET", "/seg", [](const RecordedRequest& r) { return ScriptedResponse::bytes(r, std::string(1000, 's')); });
    const std::string base = api.baseUrl();
    std::vector<std::string> seeds = sampleSeeds().playlists;
    // A success reply whose two segment addresses are on this origin, with a two-entry playlist
    // text.
    seeds.push_back(R"({"status":"200","data":[")" + base + R"(seg?i=0",")" + base +
                    R"(seg?i=1"],"m3u8":"#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n0.ts\n#EXTINF:10,\n1.ts\n#EXT-X-ENDLIST\n"})");
    // A failure reply whose data is a string.
    seeds.push_back(R"({"status":"404","data":"no playlist"})");
    std::uint64_t n = 0;
    fuzz::Target t{"playlist_reply", seeds, {"#EXTINF:", "#EXT-X-ENDLIST", ".ts", R"("m3u8":)", "\"http://\""},
                   [&](const std::string& text) {
                       // Every web address of the reply goes to this origin (never
                       // elsewhere); everything else of the reply is as mutated.
                       auto json = nlohmann::json::parse(text, nullptr, false);
                       std::string body = text;
                       if (json.is_object() && json.contains("data") && json["data"].is_array()) {
                           for (auto& e : json["data"]) {
                               if (e.is_string() && platform::strings::isWebAddress(e.get<std::string>()) &&
                                   e.get<std::string>().rfind(base, 0) != 0)
                                   e = base + "seg?i=" + std::to_string(n);
                           }
                           // The replace handler turns invalid UTF-8 from mutation into
                           // replacement characters, so dump does not throw.
                           body = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                       }
                       {
                           std::lock_guard g(lock);
                           current = body;
                       }
                       // Each input gets a new id ("f1", "f2", ...), so its database row and task
                       // never meet an earlier one.
                       const std::string id = "f" + std::to_string(++n);
                       DownloadModel m;
                       m.setVideo_id(id);
                       m.setTitle("video");
                       m.setDownload_url(base + "live/index.m3u8");
                       m.setType(DownloadTypeHLS);
                       m.setStatus(DownloadStatusQueued);
                       DatabaseManager::sharedDatabaseManager().insertDataForModel(m);
                       auto& manager = VideoDownloadManager::sharedManager();
                       manager.addTaskWithVideoId(id);
                       // Waits up to 5 on the run loop for the manager to drop the task.
                       platform::RunLoop::main().runUntil(
                           [&] {
                               auto task = manager.taskWithVideoId(id);
                               return !task;
                           },
                           5);
                       // Cancelling and waiting for background work ensures that nothing from this
                       // input is still running when the next one starts.
                       manager.cancelTaskWithVideoId(id);
                       manager.waitForBackgroundWork();
                       platform::RunLoop::main().advance(1);
                   }};
    t.maxLength = 8192;
    EXPECT_GT(fuzz::run(t).kept, 0u);
}

// One raw request to 127.0.0.1:port; the reply's bytes (up to a limit).
std::string rawRequest(std::uint16_t port, const std::string& request) {
    // A socket that cannot be opened gives an empty reply.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    // A 2-second receive timeout keeps a server that never answers from stalling the fuzzer.
    timeval tv{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char buf[16384];
        ssize_t got;
        while (reply.size() < (1 << 20) && (got = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, size_t(got));
    }
    ::close(fd);
    return reply;
}

TEST_F(InputFuzzTest, EmbeddedServerRequestPaths) {
    // The document root holds one playlist and one segment; the secret file sits in home, one
    // level above the root.
    const fs::path root = home / "root";
    fs::create_directories(root / "abc");
    platform::files::writeAtomically(root / "abc" / "index.m3u8", "#EXTM3U\n0.ts\n");
    platform::files::writeAtomically(root / "abc" / "0.ts", std::string(5000, 'G'));
    const std::string secret = "SECRET-OUTSIDE-THE-ROOT-7f3a";
    platform::files::writeAtomically(home / "secret.txt", secret);
    platform::HttpServer server;
    server.setDocumentRoot(root);
    ASSERT_TRUE(server.start());
    const auto port = server.listeningPort();
    std::vector<std::string> seeds = {"/abc/index.m3u8\nbytes=0-", "/abc/0.ts\nbytes=100-199",
                                      "/abc/0.ts\nbytes=4990-", "/abc/\nbytes=-10", "/../secret.txt\n",
                                      "/abc/%2e%2e/%2e%2e/secret.txt\n", "/abc/0.ts\nbytes=9999999999999999999-"};
    fuzz::Target t{"server_path", seeds, {"%2e", "%2f", "%5c", "..", "/abc/", "bytes=", "-", ",", "0.ts"},
                   [&](const std::string& input) {
                       // Text before the first newline is the path and the rest the Range value;
                       // with no newline the whole input is the path and no Range header is sent.
                       auto nl = input.find('\n');
                       std::string path = input.substr(0, nl);
                       std::string range = nl == std::string::npos ? "" : input.substr(nl + 1);
                       std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
                       if (!range.empty()) request += "Range: " + range + "\r\n";
                       request += "\r\n";
                       std::string reply = rawRequest(port, request);
                       // The secret's text in any reply means a path escaped the root; the failed
                       // assertion ends this input.
                       ASSERT_EQ(reply.find(secret), std::string::npos) << "served from outside the root: " << path;
                   }};
    t.maxLength = 2048;
    EXPECT_GT(fuzz::run(t).kept, 0u);
    server.stop();
}

// Scanned text is parsed as an address; only a successful parse is classified and resolved, while
// the web-address check runs on all text.
TEST_F(InputFuzzTest, ScannedTexts) {
    std::vector<std::string> seeds = {"http://127.0.0.1/pages/video/1.html", "https://例子.测试/路径?q=1",
                                      "httpx:/nothing", "just a text", "WIFI:S:net;T:WPA;P:pw;;",
                                      "http://[::1]:80/a%zz", "http://a b/"};
    fuzz::Target t{"scanned_text", seeds, {"http", "://", "%", "[", "]", "@", ":"}, [](const std::string& text) {
                       auto address = platform::url::fromString(text);
                       if (address) {
                           (void)platform::url::isHttpOrHttps(*address);
                           (void)platform::url::scheme(*address);
                           (void)platform::url::resolve("http://127.0.0.1/", *address);
                       }
                       (void)platform::strings::isWebAddress(text);
                   }};
    EXPECT_GT(fuzz::run(t).kept, 0u);
}

TEST_F(InputFuzzTest, PicturesThroughTheImageDecoder) {
    auto picture = [](const char* name) {
        return fuzz::readFile(std::string(MATCHDAY_SAMPLE_DATA_DIR) + "/images/" + name);
    };
    std::vector<std::string> seeds = {picture("team-arsenal.png"), picture("avatar-800002.jpg"),
                                      picture("team-chelsea.png"), picture("avatar-800003.jpg")};
    std::vector<std::string> tokens = {"\x89PNG\r\n\x1a\n", "IHDR", "IDAT", "IEND", "PLTE", "tRNS", "iCCP", "zTXt",
                                       "\xff\xd8\xff", "\xff\xc0", "\xff\xc2", "\xff\xc4", "\xff\xda",
                                       "\xff\xdb", "\xff\xd9", "\xff\xdd", std::string("\xff\xff\xff\xff", 4),
                                       std::string("\x00\x01\x86\xa0", 4)};
    fuzz::Target t{"image_decode", seeds, tokens, [](const std::string& bytes) {
                       auto decoded = platform::decodeImage(bytes);
                       // A decoded bitmap must have positive sides, no more than the pixel limit,
                       // and exactly four bytes per pixel: 3 × 2 gives 24 bytes.
                       if (auto* pixels = std::get_if<std::shared_ptr<const platform::ui::Bitmap>>(&decoded)) {
                           const auto& p = **pixels;
                           ASSERT_GT(p.width, 0);
                           ASSERT_GT(p.height, 0);
                           // Multiplying in 64 bits keeps two large sides from overflowing.
                           ASSERT_LE(std::uint64_t(p.width) * std::uint64_t(p.height),
                                     platform::ImageLimits::kMaxPixels);
                           ASSERT_EQ(p.rgba.size(), std::size_t(p.width) * std::size_t(p.height) * 4);
                       } else {
                           // A failed decode must still carry a description.
                           ASSERT_FALSE(std::get<platform::Error>(decoded).description.empty());
                       }
                   }};
    t.maxLength = 16 * 1024;
    EXPECT_GT(fuzz::run(t).kept, 0u);
}

}  // namespace
