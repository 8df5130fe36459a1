/*
 * Keeps accounts and sign-in sessions in memory behind one mutex. fromJson loads the data's
 * accounts, the three sign-in paths find or add accounts and open sessions, and saved()/restore()
 * carry the client-added part across a restart. Methods ending in Locked expect mutex_ to be held:
 * public methods lock first and then call them. Each account lives once in byUid_, while the
 * e-mail, outside-key and session maps hold only user numbers, so every lookup resolves through
 * byUid_ and an index entry whose account was dropped finds nothing. Client-added accounts and
 * sessions are each capped, oldest first, through their deques.
 */
#include "tools/sample-server/AccountBook.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <random>

namespace sampleserver {

namespace {

// Two lowercase digits per byte, high nibble first: 0xa5 becomes "a5".
std::string toHex(const unsigned char* bytes, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0f];
    }
    return out;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool looksLikeEmail(const std::string& s) {
    auto at = s.find('@');
    return at != std::string::npos && at > 0 && s.find('.', at) != std::string::npos && s.back() != '.';
}

const std::string kDefaultAvatar = "{{base}}img/avatar-default.png";

// An avatar is shown as an image from the web: only an http(s) address with
// a host is kept ("javascript:", "file:", data and bare paths are not).
bool isWebAddress(const std::string& url) {
    const std::string start = lower(url.substr(0, 8));
    const std::size_t host = start.rfind("https://", 0) == 0 ? 8 : start.rfind("http://", 0) == 0 ? 7 : 0;
    if (host == 0 || host >= url.size() || url.find_first_of("/?#", host) == host) return false;
    return url.find_first_of(" \t\r\n\"<>\\") == std::string::npos;
}

}  // namespace

// A mutex cannot be moved, so this book keeps its own fresh one and locks the other's while taking
// its maps. This lets fromJson return the book inside an optional.
AccountBook::AccountBook(AccountBook&& other) noexcept {
    std::lock_guard lock(other.mutex_);
    byUid_ = std::move(other.byUid_);
    uidByEmail_ = std::move(other.uidByEmail_);
    uidByOutside_ = std::move(other.uidByOutside_);
    added_ = std::move(other.added_);
    highestUid_ = other.highestUid_;
    sessions_ = std::move(other.sessions_);
    sessionOrder_ = std::move(other.sessionOrder_);
}

std::optional<AccountBook> AccountBook::fromJson(const nlohmann::json& doc, std::string& error) {
    if (!doc.is_array()) {
        error = "accounts.json: expected a list";
        return std::nullopt;
    }
    // The book is still local, so the Locked helpers run here without taking the lock.
    AccountBook book;
    for (const auto& item : doc) {
        // json::value() throws on a value of another kind: check the kinds first.
        auto text = [&](const char* key) { return !item.contains(key) || item[key].is_string(); };
        if (!item.is_object() || !text("email") || !text("pwd_md5") ||
            (item.contains("user") && !item["user"].is_object())) {
            error = "accounts.json: every account is an object with text \"email\" and \"pwd_md5\" and an object \"user\"";
            return std::nullopt;
        }
        Account a;
        a.email = lower(item.value("email", ""));
        a.pwdMd5 = lower(item.value("pwd_md5", ""));
        a.user = item.value("user", nlohmann::json::object());
        // "checkin" is not required; only these five fields are.
        for (const char* key : {"uid", "nickname", "level", "avatar", "credits"}) {
            if (!a.user.contains(key) || !a.user[key].is_string()) {
                // Not the whole entry: it holds the password hash.
                error = std::string("accounts.json: user without text \"") + key + "\" (account \"" + a.email + "\")";
                return std::nullopt;
            }
        }
        // A repeated user number or e-mail: the first account holds it.
        if (!book.knownLocked(a)) book.insertLocked(std::move(a), false);
    }
    return book;
}

// The uid is always checked. E-mail and outside key are checked only when set, so accounts without
// them never collide on "".
bool AccountBook::knownLocked(const Account& a) const {
    return byUid_.count(a.user.value("uid", "")) || (!a.email.empty() && uidByEmail_.count(a.email)) ||
           (!a.outsideKey.empty() && uidByOutside_.count(a.outsideKey));
}

const AccountBook::Account& AccountBook::insertLocked(Account account, bool addedByClient) {
    const std::string uid = account.user.value("uid", "");
    try {
        // A numeric uid such as "800123" raises highestUid_, making the next new account "800124".
        // For a uid that stoll rejects, the exception is swallowed and the counter stays.
        highestUid_ = std::max(highestUid_, std::stoll(uid));
    } catch (...) {
    }
    if (!account.email.empty()) uidByEmail_[account.email] = uid;
    if (!account.outsideKey.empty()) uidByOutside_[account.outsideKey] = uid;
    // References into an unordered_map stay valid across later inserts and rehashing, so returning
    // this one is fine as long as the account is not dropped.
    const Account& kept = byUid_[uid] = std::move(account);
    // The data's own accounts come in with false: they never enter added_, so they are neither
    // evicted nor saved.
    if (addedByClient) {
        added_.push_back(uid);
        while (added_.size() > kMaxAddedAccounts) {
            // Its sessions end with it: a token of a user the book does not
            // know signs nobody in, and the sessions are capped on their own.
            auto oldest = byUid_.find(added_.front());
            if (oldest != byUid_.end()) {
                uidByEmail_.erase(oldest->second.email);
                uidByOutside_.erase(oldest->second.outsideKey);
                byUid_.erase(oldest);
            }
            added_.pop_front();
        }
    }
    return kept;
}

// Resolves in two steps, key to uid and then uid to account. It returns null when either step
// misses.
const AccountBook::Account* AccountBook::findLocked(const std::unordered_map<std::string, std::string>& index,
                                                    const std::string& key) const {
    auto it = index.find(key);
    if (it == index.end()) return nullptr;
    auto account = byUid_.find(it->second);
    return account == byUid_.end() ? nullptr : &account->second;
}

std::string AccountBook::md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // MD5 gives 16 bytes, so the result is 32 hex characters.
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
    return toHex(digest, len);
}

std::string AccountBook::openSessionLocked(const Account& account) {
    unsigned char raw[16];
    if (RAND_bytes(raw, sizeof raw) != 1) {
        // Sessions of a local sample server need no strong secret; keep going.
        std::random_device device;
        for (auto& b : raw) b = static_cast<unsigned char>(device());
    }
    // 16 random bytes make a 32-character token.
    std::string token = toHex(raw, sizeof raw);
    addSessionLocked(token, account.user.value("uid", ""));
    return token;
}

void AccountBook::addSessionLocked(const std::string& token, const std::string& uid) {
    // A token that is already present changes nothing, so sessions_ and sessionOrder_ always hold
    // the same tokens exactly once.
    if (!sessions_.emplace(token, uid).second) return;
    sessionOrder_.push_back(token);
    while (sessionOrder_.size() > kMaxSessions) {
        sessions_.erase(sessionOrder_.front());
        sessionOrder_.pop_front();
    }
}

std::string AccountBook::nextUidLocked() const {
    // Never one used before, even by a dropped account: its comments keep
    // pointing at it.
    return std::to_string(highestUid_ + 1);
}

AccountBook::Result AccountBook::login(const std::string& account, const std::string& pwdMd5) {
    std::lock_guard lock(mutex_);
    // An e-mail is tried first, lower-cased. If none matches, the text as given is tried as a user
    // number.
    const Account* a = findLocked(uidByEmail_, lower(account));
    if (!a) {
        auto byUid = byUid_.find(account);
        if (byUid != byUid_.end()) a = &byUid->second;
    }
    if (!a) return {std::nullopt, "该账户不存在", {}};
    // Accounts made by an outside sign-in have no hash, so the empty check keeps them from signing
    // in with a password. The client's hash is compared in lower case.
    if (a->pwdMd5.empty() || a->pwdMd5 != lower(pwdMd5)) return {std::nullopt, "密码错误", {}};
    return {openSessionLocked(*a), "", a->user};
}

AccountBook::Result AccountBook::registerAccount(const std::string& email, const std::string& password,
                                                 const std::string& nickname) {
    // The checks that need no shared state run before the lock is taken.
    if (!looksLikeEmail(email)) return {std::nullopt, "邮箱输入有误", {}};
    if (password.size() < 6) return {std::nullopt, "密码不能少于6位数", {}};
    if (nickname.empty()) return {std::nullopt, "昵称太短啦", {}};
    std::lock_guard lock(mutex_);
    const std::string key = lower(email);
    if (uidByEmail_.count(key)) return {std::nullopt, "该邮箱已被注册", {}};
    Account a;
    a.email = key;
    a.pwdMd5 = md5Hex(password);
    a.user = {{"uid", nextUidLocked()}, {"nickname", nickname}, {"level", "0"},
              {"avatar", kDefaultAvatar}, {"credits", "0"}, {"checkin", "0"}};
    const Account& kept = insertLocked(std::move(a), true);
    return {openSessionLocked(kept), "", kept.user};
}

AccountBook::Result AccountBook::loginForOther(const std::string& from, const std::string& outsideId,
                                               const std::string& nickname, const std::string& avatar) {
    // Only these three sources are accepted. From "2" with id "77", the key below becomes "2:77".
    if (outsideId.empty() || (from != "2" && from != "4" && from != "5")) return {std::nullopt, "登录失败", {}};
    std::lock_guard lock(mutex_);
    const std::string key = from + ":" + outsideId;
    // The protocol carries no proof of the outside id, so a repeat sign-in
    // only opens a session: the name and avatar it sends are not taken over
    // the account's own, which are set once, when the account is made.
    if (const Account* known = findLocked(uidByOutside_, key)) return {openSessionLocked(*known), "", known->user};
    Account a;
    a.outsideKey = key;
    // Without a nickname, a fixed prefix followed by the outside id is used. An avatar that fails
    // isWebAddress falls back to the default image.
    a.user = {{"uid", nextUidLocked()}, {"nickname", nickname.empty() ? "球迷" + outsideId : nickname},
              {"level", "0"}, {"avatar", isWebAddress(avatar) ? avatar : kDefaultAvatar}, {"credits", "0"},
              {"checkin", "0"}};
    const Account& kept = insertLocked(std::move(a), true);
    return {openSessionLocked(kept), "", kept.user};
}

std::optional<nlohmann::json> AccountBook::userForToken(const std::string& token) const {
    std::lock_guard lock(mutex_);
    // An empty token is refused outright.
    if (token.empty()) return std::nullopt;
    // A session whose account was dropped is still in sessions_, but findLocked finds no account
    // for it and returns null here.
    if (const Account* a = findLocked(sessions_, token)) return a->user;
    return std::nullopt;
}

std::optional<nlohmann::json> AccountBook::userByUid(const std::string& uid) const {
    std::lock_guard lock(mutex_);
    auto it = byUid_.find(uid);
    if (it == byUid_.end()) return std::nullopt;
    return it->second.user;
}

void AccountBook::logout(const std::string& token) {
    std::lock_guard lock(mutex_);
    // Because sessions_ and sessionOrder_ hold the same tokens, find succeeds whenever erase
    // removed something. The deque search is linear in the number of open sessions.
    if (sessions_.erase(token)) sessionOrder_.erase(std::find(sessionOrder_.begin(), sessionOrder_.end(), token));
}

nlohmann::json AccountBook::saved() const {
    std::lock_guard lock(mutex_);
    nlohmann::json accounts = nlohmann::json::array();
    for (const auto& uid : added_) {
        // Eviction removes a uid from added_ and byUid_ together, so at() finds every uid still
        // listed.
        const Account& a = byUid_.at(uid);
        accounts.push_back({{"email", a.email}, {"pwd_md5", a.pwdMd5}, {"outside", a.outsideKey}, {"user", a.user}});
    }
    nlohmann::json sessions = nlohmann::json::array();
    // Sessions of dropped accounts are written too; restore skips them because their uid is
    // unknown.
    for (const auto& token : sessionOrder_) sessions.push_back({token, sessions_.at(token)});
    return {{"accounts", std::move(accounts)}, {"sessions", std::move(sessions)}};
}

void AccountBook::restore(const nlohmann::json& saved) {
    if (!saved.is_object()) return;
    std::lock_guard lock(mutex_);
    auto text = [](const nlohmann::json& o, const char* key) {
        return o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : std::string();
    };
    // A missing or non-array "accounts" is treated as an empty list.
    const auto accounts = saved.value("accounts", nlohmann::json::array());
    for (const auto& item : accounts.is_array() ? accounts : nlohmann::json::array()) {
        if (!item.is_object() || !item.contains("user") || !item["user"].is_object()) continue;
        Account a;
        a.email = lower(text(item, "email"));
        a.pwdMd5 = lower(text(item, "pwd_md5"));
        a.outsideKey = text(item, "outside");
        a.user = item["user"];
        // An account needs an e-mail or an outside key to be found again, plus a text uid.
        // Otherwise it is skipped.
        bool whole = (!a.email.empty() || !a.outsideKey.empty()) && !text(a.user, "uid").empty();
        for (const char* key : {"nickname", "level", "avatar", "credits"})
            whole = whole && a.user.contains(key) && a.user[key].is_string();
        // Restored accounts count as client-added, so they fall under kMaxAddedAccounts and are
        // saved again next time.
        if (whole && !knownLocked(a)) insertLocked(std::move(a), true);
    }
    const auto sessions = saved.value("sessions", nlohmann::json::array());
    for (const auto& pair : sessions.is_array() ? sessions : nlohmann::json::array()) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) continue;
        const std::string uid = pair[1];
        // This runs after the accounts, so sessions of accounts restored just above are kept.
        if (byUid_.count(uid) && !pair[0].get<std::string>().empty()) addSessionLocked(pair[0], uid);
    }
}

}  // namespace sampleserver
