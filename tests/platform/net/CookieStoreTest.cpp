/*
 * Tests the shared CookieStore jar through an HttpClient talking to a ScriptedOrigin. The tests
 * cover cookies from Set-Cookie replies being stored and sent back, and listing by address under
 * domain, path, secure and expiry rules. They also cover deletion, persistence to a file that is
 * reloaded after platform::shared::resetAll(), refusal of cookies that would corrupt that
 * tab-separated file, and changes made by replies and by the main thread at the same time. Each
 * test assumes the jar starts empty, as the first request checks.
 */
#include "platform/net/CookieStore.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/foundation/Files.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/services/ImageFetch.hpp"
#include "tests/platform/net/HttpTestSupport.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

using platform::CookieStore;
using testsupport::ScriptedOrigin;
using testsupport::ScriptedResponse;

namespace {
// Sorted, so comparisons do not depend on the order in which the store lists cookies.
std::vector<std::string> names(const std::vector<CookieStore::Cookie>& cookies) {
    std::vector<std::string> out;
    for (auto& c : cookies) out.push_back(c.name);
    std::sort(out.begin(), out.end());
    return out;
}

// The value is derived from the name, so "sid" gets "v-sid". The default expires of 0 matches how
// the store reports a cookie sent without an expiry, as the session cookie below shows.
CookieStore::Cookie cookie(std::string name, std::string domain, std::string path = "/", double expires = 0) {
    CookieStore::Cookie c;
    c.name = std::move(name);
    c.value = "v-" + c.name;
    c.domain = std::move(domain);
    c.path = std::move(path);
    c.expires = expires;
    return c;
}

// A year ahead of now, so the cookie is not dropped as expired when the file is reloaded.
const double kNextYear = static_cast<double>(std::time(nullptr)) + 365 * 86400.0;
}  // namespace

class CookieStoreTest : public testsupport::AppHomeTest {
protected:
    ScriptedOrigin origin;
    platform::HttpClient client{origin.baseUrl(), 10};

    void SetUp() override {
        AppHomeTest::SetUp();
        // Login sets two cookies: a session one with no expiry, and one with Max-Age and HttpOnly,
        // so the tests can tell the two kinds apart.
        ScriptedResponse login = ScriptedResponse::json(R"({"status":"200","data":"ok"})");
        login.headers = {{"Set-Cookie", "PHPSESSID=s3cr3t; Path=/"},
                         {"Set-Cookie", "remember=yes; Path=/; Max-Age=86400; HttpOnly"}};
        origin.on("POST", "/login", login);
        origin.on("GET", "/me", ScriptedResponse::json(R"({"status":"200","data":{}})"));
    }

    void request(const std::string& method, const std::string& path) {
        CallbackRecorder rec;
        if (method == "GET") {
            client.GET(path, {}, rec.success(), rec.failure());
        } else {
            client.POST(path, {}, rec.success(), rec.failure());
        }
        // The wait's result is not checked; a timeout shows up in the next check as zero
        // successes, with the failure description attached.
        waitFor([&] { return rec.calls() > 0; });
        EXPECT_EQ(rec.successes, 1) << rec.error.description;
    }

    // This is the Cookie header of the most recent request the origin received; it is empty when
    // none was sent.
    std::string lastCookieHeader() { return origin.requests().back().header("Cookie"); }
};

TEST_F(CookieStoreTest, CookiesFromOneReplyGoBackOnTheNextRequest) {
    request("GET", "me");
    EXPECT_EQ(lastCookieHeader(), "");
    request("POST", "login");
    request("GET", "me");
    std::string sent = lastCookieHeader();
    EXPECT_NE(sent.find("PHPSESSID=s3cr3t"), std::string::npos) << sent;
    EXPECT_NE(sent.find("remember=yes"), std::string::npos) << sent;

    auto listed = CookieStore::shared().cookiesForUrl(origin.baseUrl());
    EXPECT_EQ(names(listed), (std::vector<std::string>{"PHPSESSID", "remember"}));
    for (auto& c : listed) {
        // The domain is the host the reply came from, and the path comes from Path=/.
        EXPECT_EQ(c.domain, "127.0.0.1");
        EXPECT_EQ(c.path, "/");
        if (c.name == "PHPSESSID") {
            EXPECT_EQ(c.expires, 0);
        } else {
            EXPECT_TRUE(c.httpOnly);
            // Max-Age becomes a positive absolute expiry time, while the cookie without one keeps
            // 0.
            EXPECT_GT(c.expires, 0);
        }
    }
}

// Transfers reuse curl's handles: one that sent the session's cookies must
// not send them again for a picture, which goes without cookies.
TEST_F(CookieStoreTest, APictureFetchedAfterSignedInRequestsSendsNoCookies) {
    origin.on("GET", "/pic.jpg", ScriptedResponse::text("not really a picture", "image/jpeg"));
    request("POST", "login");
    // Alternating a signed-in request and a picture fetch three times checks that a reused
    // transfer handle never carries the previous cookies over.
    for (int i = 0; i < 3; ++i) {
        request("GET", "me");
        ASSERT_NE(lastCookieHeader().find("PHPSESSID"), std::string::npos);
        bool fetched = false;
        auto fetch = platform::ImageFetch::start(
            origin.url("/pic.jpg"), [&](platform::ImageFetch::Result result) { fetched = result.ok; }, 10);
        waitFor([&] { return fetched; });
        ASSERT_TRUE(fetched);
        EXPECT_EQ(origin.requests().back().path, "/pic.jpg");
        EXPECT_EQ(lastCookieHeader(), "") << "round " << i;
    }
}

TEST_F(CookieStoreTest, DeletedCookiesAreNoLongerSent) {
    request("POST", "login");
    auto& store = CookieStore::shared();
    for (auto& c : store.cookiesForUrl(origin.url("me"))) {
        // Only the session cookie is deleted, so the next request carries the other one alone.
        if (c.name == "PHPSESSID") store.deleteCookie(c);
    }
    request("GET", "me");
    EXPECT_EQ(lastCookieHeader(), "remember=yes");

    store.deleteAll();
    EXPECT_TRUE(store.cookies().empty());
    request("GET", "me");
    EXPECT_EQ(lastCookieHeader(), "");
}

TEST_F(CookieStoreTest, CookiesSurviveARestartInTheSameHome) {
    request("POST", "login");
    auto file = CookieStore::shared().file();
    EXPECT_EQ(file, env().library() / "Cookies" / "Cookies.txt");
    // Written as soon as the reply is in, not only at a clean exit.
    EXPECT_NE(platform::files::readAll(file).value_or("").find("PHPSESSID"), std::string::npos);
    // Added after the login reply was written, so the reload below must also pick up a change made
    // directly on the store.
    CookieStore::shared().setCookie(cookie("lang", ".example.com", "/", kNextYear));

    // Dropping the shared instances makes the next CookieStore::shared() read the jar back from
    // the file.
    platform::shared::resetAll();
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The file is readable and writable only by its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(names(CookieStore::shared().cookies()), (std::vector<std::string>{"PHPSESSID", "lang", "remember"}));

    request("GET", "me");
    EXPECT_NE(lastCookieHeader().find("PHPSESSID=s3cr3t"), std::string::npos);
}

TEST_F(CookieStoreTest, ListsCookiesForAnAddressAsABrowserWould) {
    auto& store = CookieStore::shared();
    auto secure = cookie("secure", ".example.com");
    secure.secure = true;
    store.setCookie(cookie("wide", ".example.com"));
    store.setCookie(cookie("hostOnly", "example.com"));
    store.setCookie(cookie("deep", ".example.com", "/video"));
    store.setCookie(cookie("other", "other.com"));
    // An expiry of 1000 seconds lies long in the past, so this cookie is neither listed for any
    // address nor kept in cookies().
    store.setCookie(cookie("expired", ".example.com", "/", 1000));
    store.setCookie(secure);

    struct Case {
        std::string url;
        std::vector<std::string> expected;
    };
    // Host matching ignores case. A domain without a leading dot matches only that exact host, and
    // a dotted domain also matches subdomains but not look-alike hosts such as badexample.com.
    // Path /video matches /video and /video/1 but not /videos, secure is sent only over https, and
    // text that is not an address gets nothing.
    std::vector<Case> cases = {
        {"http://example.com/", {"hostOnly", "wide"}},
        {"http://EXAMPLE.com/video/1", {"deep", "hostOnly", "wide"}},
        {"http://example.com/video", {"deep", "hostOnly", "wide"}},
        {"http://example.com/videos", {"hostOnly", "wide"}},
        {"http://www.example.com/video?x=1", {"deep", "wide"}},
        {"https://www.example.com/", {"secure", "wide"}},
        {"http://badexample.com/", {}},
        {"http://other.com", {"other"}},
        {"not a url", {}},
    };
    for (auto& c : cases) EXPECT_EQ(names(store.cookiesForUrl(c.url)), c.expected) << c.url;
    // Every cookie is listed except the expired one.
    EXPECT_EQ(names(store.cookies()), (std::vector<std::string>{"deep", "hostOnly", "other", "secure", "wide"}));
}

TEST_F(CookieStoreTest, SettingACookieReplacesTheOneOfTheSameNameDomainAndPath) {
    auto& store = CookieStore::shared();
    auto first = cookie("sid", "example.com");
    store.setCookie(first);
    first.value = "second";
    store.setCookie(first);
    // Same name and domain but another path is a separate cookie, so the jar ends with two and the
    // root one holds the replaced value.
    store.setCookie(cookie("sid", "example.com", "/other"));
    auto all = store.cookies();
    ASSERT_EQ(all.size(), 2u);
    auto root = std::find_if(all.begin(), all.end(), [](auto& c) { return c.path == "/"; });
    ASSERT_NE(root, all.end());
    EXPECT_EQ(root->value, "second");
}

TEST_F(CookieStoreTest, RefusesCookiesThatWouldBreakTheFile) {
    auto& store = CookieStore::shared();
    auto injected = cookie("sid", "example.com");
    // A newline and tabs in the value would add fields or lines to the tab-separated file. This
    // cookie, the empty name and the name containing a tab are all refused.
    injected.value = "x\n.evil.com\tTRUE\t/\tFALSE\t0\tadmin\t1";
    store.setCookie(injected);
    store.setCookie(cookie("", "example.com"));
    store.setCookie(cookie("tab\tname", "example.com"));
    EXPECT_TRUE(store.cookies().empty());

    // A damaged file loses only its damaged lines.
    platform::files::writeAtomically(store.file(),
                                     "# Netscape HTTP Cookie File\ngarbage\nexample.com\tFALSE\t/\tFALSE\t0\tok\t1\n"
                                     "short\tline\n");
    // The lines written just above are one with too few fields, one complete seven-field line and
    // a short line; only the complete line survives the reload.
    platform::shared::resetAll();
    EXPECT_EQ(names(CookieStore::shared().cookies()), (std::vector<std::string>{"ok"}));
}

TEST_F(CookieStoreTest, RepliesAndTheMainThreadCanChangeTheJarAtOnce) {
    origin.on("GET", "/set", [](const testsupport::RecordedRequest& r) {
        ScriptedResponse res = ScriptedResponse::json("{}");
        // Each reply sets a cookie named after its request parameter, so 20 requests yield 20
        // distinct cookies.
        res.headers = {{"Set-Cookie", "c" + r.param("i") + "=1; Path=/"}};
        return res;
    });
    const int n = 20;
    int done = 0;
    for (int i = 0; i < n; ++i) {
        client.GET(
            "set", {{"i", i}}, [&](auto&, auto&) { ++done; },
            [&](auto&, const platform::Error& e) {
                ADD_FAILURE() << e.description;
                ++done;
            });
    }
    auto& store = CookieStore::shared();
    auto local = cookie("local", "example.com");
    // On every poll the main thread adds and removes a cookie while replies store theirs, so both
    // kinds of change overlap.
    waitFor([&] {
        store.setCookie(local);
        store.deleteCookie(local);
        return done == n;
    });
    // No reply's cookie is lost to the concurrent edits, and the local cookie, deleted each time,
    // is left nowhere.
    EXPECT_EQ(store.cookiesForUrl(origin.baseUrl()).size(), static_cast<std::size_t>(n));
    EXPECT_TRUE(store.cookiesForUrl("http://example.com/").empty());
}
