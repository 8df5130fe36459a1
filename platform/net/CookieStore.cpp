/*
 * Keeps the process's cookies in one libcurl share handle and mirrors them to a Netscape-format
 * cookie file. Jar owns the share handle, one recursive mutex per curl lock kind, and a private
 * easy handle through which cookies are listed, added and cleared; each handle given to attach()
 * joins the same share. Reads parse curl's cookie lines with parseLine and drop expired ones.
 * Edits go through Jar under the cookie lock and then call persist(), which writes the file only
 * when the serialized text differs from written_. The file is read once, in the constructor.
 */
#include "platform/net/CookieStore.hpp"

#include <ctime>
#include <optional>
#include <string_view>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/net/HttpEngine.hpp"

namespace platform {

// The curl share handle that holds the cookies, its locks, and a private
// easy handle through which the store reads and edits them.
struct CookieStore::Jar {
    CURLSH* share = nullptr;
    CURL* editor = nullptr;
    // Recursive: the store holds the cookie lock across a read-then-rewrite
    // while curl takes the same lock inside each call.
    std::recursive_mutex locks[CURL_LOCK_DATA_LAST];

    // The share's user data is this Jar's address, so a Jar must stay where it was built; the
    // store keeps it behind a shared_ptr. The editor gets an empty cookie file name, which turns
    // its cookie engine on so CURLOPT_COOKIELIST and CURLINFO_COOKIELIST reach the shared cookies.
    Jar() {
        HttpEngine::ensureCurlInitialized();
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Jar::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Jar::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        editor = curl_easy_init();
        curl_easy_setopt(editor, CURLOPT_SHARE, share);
        curl_easy_setopt(editor, CURLOPT_COOKIEFILE, "");
    }
    // The editor goes first because libcurl will not clean up a share handle that an easy handle
    // still uses.
    ~Jar() {
        curl_easy_cleanup(editor);
        curl_share_cleanup(share);
    }
    std::recursive_mutex& cookieLock() { return locks[CURL_LOCK_DATA_COOKIE]; }

    // The access kind is ignored: shared and single access take the same exclusive recursive
    // mutex.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Jar*>(self)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) { static_cast<Jar*>(self)->locks[data].unlock(); }

    // Netscape cookie-file lines of every cookie curl holds.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        curl_slist* list = nullptr;
        // A failed query is treated as an empty jar; the slist libcurl returns is copied and then
        // freed here.
        if (curl_easy_getinfo(editor, CURLINFO_COOKIELIST, &list) != CURLE_OK) return out;
        for (curl_slist* l = list; l; l = l->next) out.emplace_back(l->data);
        curl_slist_free_all(list);
        return out;
    }
    // A Netscape line given to CURLOPT_COOKIELIST adds the cookie, replacing one of the same name,
    // domain and path; "ALL" erases every cookie. Callers hold the cookie lock.
    void add(const std::string& line) { curl_easy_setopt(editor, CURLOPT_COOKIELIST, line.c_str()); }
    void clear() { curl_easy_setopt(editor, CURLOPT_COOKIELIST, "ALL"); }
};

namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

// Splits on every tab and keeps empty fields: "a\t\tb" gives three fields, the middle one empty,
// and a line without tabs gives one field.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Fields are domain, subdomain flag, path, secure flag, expiry, name, then an optional value.
// Example: "#HttpOnly_.example.com\tTRUE\t/\tFALSE\t0\tsid\tabc" gives an httpOnly session cookie
// sid=abc for .example.com on path /. Other lines starting with '#', and empty lines, are comments
// and give nothing.
std::optional<CookieStore::Cookie> parseLine(std::string line) {
    CookieStore::Cookie c;
    if (line.starts_with(kHttpOnlyPrefix)) {
        c.httpOnly = true;
        line.erase(0, kHttpOnlyPrefix.size());
    } else if (line.empty() || line[0] == '#') {
        return std::nullopt;
    }
    auto f = splitTabs(line);
    // Fewer than six fields, an empty domain or an empty name rejects the line; a missing seventh
    // field means an empty value.
    if (f.size() < 6 || f[0].empty() || f[5].empty()) return std::nullopt;
    c.domain = strings::toLower(f[0]);
    // curl writes a subdomain-matching cookie with a leading dot; keep that form.
    if (f[1] == "TRUE" && c.domain[0] != '.') c.domain.insert(c.domain.begin(), '.');
    c.path = f[2].empty() ? std::string(1, '/') : f[2];
    c.secure = f[3] == "TRUE";
    c.expires = static_cast<double>(strings::integerValue(f[4]));
    c.name = f[5];
    c.value = f.size() > 6 ? f[6] : "";
    return c;
}

// Any byte below 0x20 (tab and newline included) or DEL counts, so a field that passes cannot add
// a column or a line to the file.
bool hasControl(const std::string& s) {
    for (unsigned char ch : s) {
        if (ch < 0x20 || ch == 0x7f) return true;
    }
    return false;
}

// A cookie that could break the file's line format is refused.
bool isStorable(const CookieStore::Cookie& c) {
    return !c.name.empty() && !c.domain.empty() && c.domain != "." && !hasControl(c.name) &&
           !hasControl(c.value) && !hasControl(c.domain) && !hasControl(c.path) &&
           c.name.find(' ') == std::string::npos && c.domain.find(' ') == std::string::npos;
}

// Needs a non-empty domain, which isStorable and parseLine ensure for every caller. The subdomain
// flag comes from the leading dot, and the expiry is clamped to a 64-bit integer before printing.
std::string netscapeLine(const CookieStore::Cookie& c) {
    std::string line = c.httpOnly ? std::string(kHttpOnlyPrefix) : std::string();
    line += strings::toLower(c.domain);
    line += c.domain[0] == '.' ? "\tTRUE\t" : "\tFALSE\t";
    line += c.path.empty() ? "/" : c.path;
    line += c.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(strings::clampToInt64(c.expires));
    line += "\t" + c.name + "\t" + c.value;
    return line;
}

// The name is compared exactly, the domain without case, and an empty path counts as "/";
// ".example.com" and "example.com" stay different cookies.
bool sameIdentity(const CookieStore::Cookie& a, const CookieStore::Cookie& b) {
    auto path = [](const std::string& p) { return p.empty() ? std::string("/") : p; };
    return a.name == b.name && strings::toLower(a.domain) == strings::toLower(b.domain) && path(a.path) == path(b.path);
}

// Expiry 0 is a session cookie and never expires here; any other time at or before now is expired.
bool isExpired(const CookieStore::Cookie& c, double now) { return c.expires != 0 && c.expires <= now; }

// With a leading dot the domain matches itself and any longer host ending in "." plus it:
// ".example.com" matches "example.com" and "a.example.com" but not "badexample.com". Without the
// dot only the exact host matches.
bool domainMatches(const std::string& host, const std::string& domain) {
    if (domain.empty()) return false;
    bool subdomains = domain[0] == '.';
    std::string bare = subdomains ? domain.substr(1) : domain;
    if (host == bare) return true;
    return subdomains && host.size() > bare.size() && strings::endsWith(host, "." + bare);
}

// The cookie path must be a prefix that ends at a '/' boundary: "/docs" matches "/docs" and
// "/docs/a" but not "/docsx". Callers pass "/" for an empty cookie path, so back() and the index
// just past the prefix stay in range.
bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
    if (requestPath == cookiePath) return true;
    if (!strings::startsWith(requestPath, cookiePath)) return false;
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

struct UrlParts {
    std::string scheme, host, path;
};

// Parses with libcurl's URL API and gives nullopt when curl rejects the address. Scheme and host
// are lowercased for comparison, a missing path becomes "/", and any part curl cannot give stays
// empty.
std::optional<UrlParts> splitUrl(const std::string& url) {
    CURLU* u = curl_url();
    std::optional<UrlParts> out;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        auto get = [u](CURLUPart part) {
            char* text = nullptr;
            std::string s;
            if (curl_url_get(u, part, &text, 0) == CURLUE_OK && text) s = text;
            curl_free(text);
            return s;
        };
        out = UrlParts{strings::toLower(get(CURLUPART_SCHEME)), strings::toLower(get(CURLUPART_HOST)),
                       get(CURLUPART_PATH)};
        if (out->path.empty()) out->path.assign(1, '/');  // not = "/": GCC 12 warns wrongly (-Wrestrict)
    }
    curl_url_cleanup(u);
    return out;
}

double wallClock() { return static_cast<double>(std::time(nullptr)); }

std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<CookieStore>& instance() {
    static std::unique_ptr<CookieStore> store;
    return store;
}

}  // namespace

// The reset hook is registered once, on the first call. It moves the store out under
// instanceMutex; because old is declared before the guard, the store is destroyed after the guard
// releases, so the destructor's persist() runs without that mutex. The next call after a reset
// builds a new store from the file.
CookieStore& CookieStore::shared() {
    static const bool registered = [] {
        shared::onReset([] {
            std::unique_ptr<CookieStore> old;
            std::lock_guard lock(instanceMutex());
            old = std::move(instance());
        });
        return true;
    }();
    (void)registered;
    std::lock_guard lock(instanceMutex());
    if (!instance()) {
        instance().reset(new CookieStore(Environment::current().library() / "Cookies" / "Cookies.txt"));
    }
    return *instance();
}

// Loads the file under the cookie lock. A trailing '\r' is dropped from each line, and unparsable,
// unstorable and expired cookies are skipped. written_ is then set to what persist() would write
// now, so a store with nothing changed never rewrites its file.
CookieStore::CookieStore(std::filesystem::path file) : file_(std::move(file)), jar_(std::make_shared<Jar>()) {
    if (auto text = files::readAll(file_)) {
        std::lock_guard lock(jar_->cookieLock());
        double now = wallClock();
        for (auto& line : strings::split(*text, '\n')) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            auto cookie = parseLine(line);
            if (cookie && isStorable(*cookie) && !isExpired(*cookie, now)) jar_->add(netscapeLine(*cookie));
        }
    }
    written_ = serialized();
}

CookieStore::~CookieStore() { persist(); }

// The token shares ownership of the Jar, so the share handle outlives this store for as long as
// the caller keeps the token.
std::shared_ptr<void> CookieStore::attach(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_SHARE, jar_->share);
    // An empty file name turns curl's cookie engine on without reading a file.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    return jar_;
}

// Curl's lines are copied under the cookie lock and parsed after it is released, so transfers wait
// only for the copy.
std::vector<CookieStore::Cookie> CookieStore::unexpired() const {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(jar_->cookieLock());
        lines = jar_->lines();
    }
    std::vector<Cookie> out;
    double now = wallClock();
    for (auto& line : lines) {
        auto cookie = parseLine(line);
        if (cookie && !isExpired(*cookie, now)) out.push_back(std::move(*cookie));
    }
    return out;
}

std::vector<CookieStore::Cookie> CookieStore::cookies() const { return unexpired(); }

std::vector<CookieStore::Cookie> CookieStore::cookiesForUrl(const std::string& url) const {
    std::vector<Cookie> out;
    auto parts = splitUrl(url);
    if (!parts || parts->host.empty()) return out;
    // Secure cookies are left out unless the scheme, lowercased by splitUrl, is exactly https.
    bool https = parts->scheme == "https";
    for (auto& c : unexpired()) {
        if (c.secure && !https) continue;
        if (domainMatches(parts->host, c.domain) && pathMatches(parts->path, c.path.empty() ? "/" : c.path)) {
            out.push_back(c);
        }
    }
    return out;
}

void CookieStore::setCookie(const Cookie& cookie) {
    // Unstorable cookies are ignored without notice. The lock scope closes before persist(),
    // because persist() takes persistMutex_ before the cookie lock; waiting for persistMutex_
    // while holding the cookie lock would take the two in the opposite order.
    if (!isStorable(cookie)) return;
    {
        std::lock_guard lock(jar_->cookieLock());
        jar_->add(netscapeLine(cookie));
    }
    persist();
}

void CookieStore::deleteCookie(const Cookie& cookie) {
    {
        // curl has no single-cookie removal: rewrite the jar without it,
        // holding the lock so no transfer sees the jar half rebuilt.
        std::lock_guard lock(jar_->cookieLock());
        auto lines = jar_->lines();
        jar_->clear();
        for (auto& line : lines) {
            auto c = parseLine(line);
            // Kept lines are re-added exactly as curl wrote them; a line parseLine rejects is not
            // re-added.
            if (c && !sameIdentity(*c, cookie)) jar_->add(line);
        }
    }
    persist();
}

void CookieStore::deleteAll() {
    {
        std::lock_guard lock(jar_->cookieLock());
        jar_->clear();
    }
    persist();
}

std::string CookieStore::serialized() const {
    // The format's header line comes first, then one line per unexpired cookie.
    std::string text = "# Netscape HTTP Cookie File\n";
    for (auto& c : unexpired()) text += netscapeLine(c) + "\n";
    return text;
}

// persistMutex_ stops concurrent callers from interleaving writes and updates of written_.
// written_ changes only after a successful write, so a failed write is tried again on the next
// call.
void CookieStore::persist() {
    std::lock_guard lock(persistMutex_);
    std::string text = serialized();
    if (text == written_) return;
    if (files::writeAtomically(file_, text)) written_ = std::move(text);
}

}  // namespace platform
