#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/web/HtmlDocument.hpp"
#include "platform/web/URLRequest.hpp"
#include "platform/web/WebPageLines.hpp"

namespace platform {

class PageFetch;
class WebView;

// What a web view tells its delegate; every call comes from the main loop,
// never from inside the web view call that caused it.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void webViewDidFailLoadWithError(WebView&, const Error&) {}
};

// A headless web view. A page is fetched over http/https (libcurl, shared
// cookies), parsed with gumbo and kept as a document that answers the page
// scripts the app runs; no page script runs, so elements built by script
// do not exist here. In a screen it shows the page's readable text as
// lines down its width (WebPageLines), scrolling when they are taller; a
// tap on a link loads its address (resolved against the page's).
//
// Each load is started -> finished or started -> failed. A load replaced by
// another, or stopped, fails with NSURLErrorCancelled (-999) once it has
// been reported started. An HTTP error status still finishes: the server's
// page is shown. request() is the page on show (empty until one loaded).
class WebView : public ui::ScrollView {
public:
    static std::shared_ptr<WebView> create();
    ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }

    // An empty address loads nothing; other schemes than http/https fail
    // with NSURLErrorUnsupportedURL.
    void loadRequest(const URLRequest& request);
    // The page's address is baseUrl ("about:blank" when empty).
    void loadHTMLString(const std::string& html, const std::string& baseUrl);
    void stopLoading();
    // Loads the page on show again, or tries the last load again when it
    // failed or was stopped.
    void reload();
    void goBack();
    void goForward();

    bool canGoBack() const { return index_ > 0; }
    bool canGoForward() const { return index_ >= 0 && index_ + 1 < static_cast<int>(history_.size()); }
    bool isLoading() const { return pending_.has_value(); }
    // Whether any web view of the app, shown or hidden, is loading a page.
    static bool anyLoading();
    const URLRequest& request() const { return request_; }
    std::size_t historyCount() const { return history_.size(); }

    // Answers synchronously from the page on show (see PageScript.hpp).
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script) const;

    // Loads a link of the page on show, as a tap on it does.
    void followLink(const std::string& href);

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override;

private:
    WebView() = default;
    std::shared_ptr<WebView> self() { return std::static_pointer_cast<WebView>(shared_from_this()); }
    std::weak_ptr<WebView> weakSelf() { return self(); }
    void showVisibleLines();

    struct Entry {
        URLRequest request;
        bool isHtml = false;
        std::string html;
    };
    enum class Kind { New, Jump, Reload };
    struct Pending {
        std::uint64_t id = 0;
        Entry entry;
        Kind kind = Kind::New;
        int target = -1;  // history index a Jump or Reload lands on
        bool startReported = false;
        std::shared_ptr<PageFetch> fetch;
    };

    void navigate(Entry entry, Kind kind, int target);
    void cancelPending();
    void reportStarted(std::uint64_t id);
    void fail(std::uint64_t id, const Error& error);
    void commit(std::uint64_t id, std::string finalUrl, std::shared_ptr<const HtmlDocument> document);

    std::weak_ptr<WebViewDelegate> delegate_;
    std::vector<Entry> history_;
    int index_ = -1;
    std::optional<Pending> pending_;
    std::optional<Pending> lastFailed_;  // a failed or stopped load, for reload()
    std::uint64_t nextId_ = 0;
    URLRequest request_;
    std::shared_ptr<const HtmlDocument> document_;
    WebPageLines lines_;
};

}  // namespace platform
