#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Error.hpp"
#include "platform/net/HttpReply.hpp"  // the NSURLErrorDomain codes the web view reports
#include "platform/web/HtmlDocument.hpp"
#include "platform/web/URLRequest.hpp"

namespace platform {

struct PageFetchResult {
    bool ok = false;
    Error error;            // when !ok (NSURLErrorDomain codes)
    long status = 0;        // HTTP status of the last response
    std::string finalUrl;   // after redirects
    std::shared_ptr<const HtmlDocument> document;
};

// One page fetched for the web view on the shared network thread: http and
// https only (redirects too), the shared cookie store, the body decoded to
// UTF-8 and parsed on a queue of its own (neither the main thread nor the
// network thread). done runs on the main loop, once,
// unless cancel() came first.
class PageFetch {
public:
    using Done = std::function<void(PageFetchResult)>;
    static std::shared_ptr<PageFetch> start(const URLRequest& request, Done done);
    void cancel();
    ~PageFetch();
    // At exit, once the network thread has stopped: the pages not yet
    // parsed are dropped and the parse queue's thread is joined.
    static void stopParsing();

    // Pages beyond this are cut there (a live stream would never end).
    static constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::uint64_t transferId_ = 0;
    std::uint64_t engineGeneration_ = 0;
};

// The failure of a page that was fetched but not read (HtmlDocument's
// refusal), logged as a failed load of url.
Error unreadablePage(const std::string& url, const std::string& refusal);

}  // namespace platform
