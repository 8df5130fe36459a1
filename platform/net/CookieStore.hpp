#pragma once
#include <curl/curl.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// The app's one cookie jar, shared by every curl transfer of the process
// (HTTP client, web view, downloads) through a curl share handle, and kept
// in Library/Cookies/Cookies.txt (Netscape cookie-file lines, mode 0600).
// Every member may be called from any thread.
class CookieStore {
public:
    struct Cookie {
        std::string name;
        std::string value;
        // "example.com" matches that host only; ".example.com" also its subdomains.
        std::string domain;
        std::string path = "/";
        double expires = 0;  // seconds since 1970; 0: a session cookie
        bool secure = false;
        bool httpOnly = false;
        bool operator==(const Cookie&) const = default;
    };

    static CookieStore& shared();

    // Lets a curl handle send and receive this store's cookies. Keep the
    // returned token until curl_easy_cleanup of that handle; call persist()
    // once its transfer has ended so new cookies reach the file.
    std::shared_ptr<void> attach(CURL* easy);

    std::vector<Cookie> cookies() const;
    // The cookies a browser would send to this address: exact host or
    // dot-suffix domain, path prefix, secure ones over https only.
    std::vector<Cookie> cookiesForUrl(const std::string& url) const;
    // Adds or replaces the cookie of the same name, domain and path.
    void setCookie(const Cookie& cookie);
    // Removes the cookie of the same name, domain and path.
    void deleteCookie(const Cookie& cookie);
    void deleteAll();
    // Writes the file when the cookies differ from what was last written.
    void persist();

    const std::filesystem::path& file() const { return file_; }
    ~CookieStore();

private:
    struct Jar;
    explicit CookieStore(std::filesystem::path file);
    std::vector<Cookie> unexpired() const;
    std::string serialized() const;

    std::filesystem::path file_;
    std::shared_ptr<Jar> jar_;
    mutable std::mutex persistMutex_;
    std::string written_;
};

}  // namespace platform
