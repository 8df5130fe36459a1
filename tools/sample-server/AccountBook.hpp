#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace sampleserver {

// Accounts of the sample data plus those registered while the server runs,
// and the signed-in sessions (cookie token -> user number). Kept in memory,
// found by user number, e-mail, outside id and session in constant time;
// saved() and restore() carry what the server added across a restart.
class AccountBook {
public:
    struct Result {
        std::optional<std::string> token;  // set on success
        std::string message;               // the refusal shown to the user
        nlohmann::json user;               // the user object on success
    };

    // accounts.json: [{"email", "pwd_md5", "user": {uid, nickname, level, avatar, credits, checkin}}]
    static std::optional<AccountBook> fromJson(const nlohmann::json& doc, std::string& error);

    AccountBook() = default;
    AccountBook(AccountBook&& other) noexcept;

    // `account` is an e-mail address or a user number; `pwdMd5` the hex MD5 of the password.
    Result login(const std::string& account, const std::string& pwdMd5);
    // `password` as typed; it is kept only as its MD5.
    Result registerAccount(const std::string& email, const std::string& password, const std::string& nickname);
    Result loginForOther(const std::string& from, const std::string& outsideId, const std::string& nickname,
                         const std::string& avatar);

    std::optional<nlohmann::json> userForToken(const std::string& token) const;
    std::optional<nlohmann::json> userByUid(const std::string& uid) const;
    void logout(const std::string& token);

    static std::string md5Hex(const std::string& text);

    // Open sessions are capped: past the cap the oldest is signed out.
    static constexpr std::size_t kMaxSessions = 10000;
    // Accounts added by clients are capped too, in memory as on disk: past
    // the cap the oldest added one is dropped (the data's own stay).
    static constexpr std::size_t kMaxAddedAccounts = 10000;
    // Accounts added while the server runs, with their password hashes, and
    // the open sessions: {"accounts": [...], "sessions": [[token, uid], ...]}.
    nlohmann::json saved() const;
    // Takes back what saved() gave; entries of the wrong shape, accounts the
    // book already has and sessions of unknown users are skipped.
    void restore(const nlohmann::json& saved);

private:
    struct Account {
        std::string email;
        std::string pwdMd5;
        std::string outsideKey;  // "<from>:<id>" for accounts made by an outside sign-in
        nlohmann::json user;
    };

    std::string openSessionLocked(const Account& account);
    std::string nextUidLocked() const;
    // False (and nothing kept) when its user number, e-mail or outside id
    // is taken already.
    bool knownLocked(const Account& account) const;
    const Account& insertLocked(Account account, bool addedByClient);
    const Account* findLocked(const std::unordered_map<std::string, std::string>& index, const std::string& key) const;

    void addSessionLocked(const std::string& token, const std::string& uid);

    mutable std::mutex mutex_;
    std::unordered_map<std::string, Account> byUid_;
    std::unordered_map<std::string, std::string> uidByEmail_;
    std::unordered_map<std::string, std::string> uidByOutside_;  // "<from>:<id>" -> uid
    std::deque<std::string> added_;  // user numbers of the accounts clients added, oldest first
    long long highestUid_ = 800000;
    std::unordered_map<std::string, std::string> sessions_;
    std::deque<std::string> sessionOrder_;  // tokens, oldest first
};

}  // namespace sampleserver
