/*
 * Runs a web view's loads as a small state machine over pending_, lastFailed_ and the history
 * list. navigate cancels any load in flight, gives the new one a fresh id and posts its start
 * report to the main run loop. It then parses the given HTML, fails an address it won't fetch, or
 * starts a PageFetch. The outcome arrives later through fail or commit, which, like reportStarted,
 * ignore any id but the pending one. commit files the page into history_, shows it through lines_
 * and tells the delegate.
 */
#include "platform/web/WebView.hpp"

#include "platform/foundation/RunLoop.hpp"
#include "platform/web/PageFetch.hpp"
#include "platform/web/PageScript.hpp"
#include "platform/web/Url.hpp"

namespace platform {

namespace {
// Every web view made, so the app's loads can be asked about (main thread only).
std::vector<std::weak_ptr<WebView>>& madeViews() {
    // Weak pointers, so the registry keeps no view alive; create prunes the expired ones.
    static std::vector<std::weak_ptr<WebView>> views;
    return views;
}
}  // namespace

std::shared_ptr<WebView> WebView::create() {
    // The constructor is private, and the view must be owned by a shared_ptr because weakSelf
    // relies on shared_from_this.
    auto view = std::shared_ptr<WebView>(new WebView());
    auto& made = madeViews();
    std::erase_if(made, [](const std::weak_ptr<WebView>& w) { return w.expired(); });
    made.push_back(view);
    return view;
}

bool WebView::anyLoading() {
    for (auto& w : madeViews())
        if (auto v = w.lock(); v && v->isLoading()) return true;
    return false;
}

WebView::~WebView() {
    if (pending_ && pending_->fetch) pending_->fetch->cancel();
}

void WebView::loadRequest(const URLRequest& request) {
    if (request.empty()) return;
    navigate(Entry{request, false, {}}, Kind::New, -1);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseUrl) {
    // The HTML is kept in the entry, so a reload, back or forward parses it again rather than
    // fetching baseUrl.
    navigate(Entry{URLRequest{baseUrl.empty() ? "about:blank" : baseUrl}, true, html}, Kind::New, -1);
}

void WebView::stopLoading() { cancelPending(); }

// An in-flight load is restarted with its kind and target first; otherwise the last failed or
// stopped load is retried; otherwise the current history entry reloads in place.
void WebView::reload() {
    if (pending_) {
        // A copy is needed because navigate's cancelPending moves *pending_ out.
        Pending p = *pending_;
        navigate(p.entry, p.kind, p.target);
    } else if (lastFailed_) {
        Pending p = *lastFailed_;
        navigate(p.entry, p.kind, p.target);
    } else if (index_ >= 0) {
        navigate(history_[index_], Kind::Reload, index_);
    }
}

void WebView::goBack() {
    // index_ changes only when the jump commits, so a failed jump leaves the current page in
    // place.
    if (canGoBack()) navigate(history_[index_ - 1], Kind::Jump, index_ - 1);
}

void WebView::goForward() {
    if (canGoForward()) navigate(history_[index_ + 1], Kind::Jump, index_ + 1);
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) const {
    if (!document_) return {};
    return evaluatePageScript(script, *document_, request_.url);
}

// The base is the page's address, or its <base href> resolved against that address. An href that
// doesn't resolve loads nothing; a resolved one whose scheme is not http(s) fails in navigate.
void WebView::followLink(const std::string& href) {
    std::string base = request_.url;
    if (document_ && document_->baseHref())
        if (auto b = url::resolve(request_.url, *document_->baseHref())) base = *b;
    if (auto address = url::resolve(base, href)) loadRequest(URLRequest{*address});
}

void WebView::layoutSubviews() {
    const double width = bounds().width;
    contentSize = {width, lines_.layOut(width)};
    clampOffsetToContent();
    showVisibleLines();
}

void WebView::contentOffsetDidChange() { showVisibleLines(); }

// The link handler holds a weak pointer, so the line buttons do not keep the web view alive.
void WebView::showVisibleLines() {
    std::weak_ptr<WebView> weak = weakSelf();
    lines_.showVisible(*this, bounds(), [weak](const std::string& href) {
        if (auto me = weak.lock()) me->followLink(href);
    });
}

// Cancelling before lastFailed_.reset means a load replaced by a new one is not what reload
// retries. The increment of nextId_ makes every callback of older loads miss the id check.
void WebView::navigate(Entry entry, Kind kind, int target) {
    cancelPending();
    lastFailed_.reset();
    Pending p;
    p.id = ++nextId_;
    p.entry = std::move(entry);
    p.kind = kind;
    p.target = target;
    std::uint64_t id = p.id;
    std::weak_ptr<WebView> weak = weakSelf();
    // Posted before any outcome post of this call, so on the main loop the start report runs first
    // and sets startReported, which fail and commit require.
    RunLoop::main().post([weak, id] {
        if (auto self = weak.lock()) self->reportStarted(id);
    });

    if (p.entry.isHtml) {
        // Given HTML is parsed right here; only its outcome is posted.
        auto document = std::make_shared<const HtmlDocument>(HtmlDocument::parse(p.entry.html));
        std::string address = p.entry.request.url;
        // A non-empty refusal from the parser ends the load as failed instead of showing the page.
        if (!document->refusal().empty()) {
            Error error = unreadablePage(address, document->refusal());
            RunLoop::main().post([weak, id, error] {
                if (auto self = weak.lock()) self->fail(id, error);
            });
        } else {
            RunLoop::main().post([weak, id, address, document] {
                if (auto self = weak.lock()) self->commit(id, address, document);
            });
        }
    } else if (!url::isHttpOrHttps(p.entry.request.url)) {
        // Addresses from pages and codes are only fetched over http(s).
        Error error{kURLErrorDomain, kURLErrorUnsupportedURL, http::urlErrorDescription(kURLErrorUnsupportedURL)};
        RunLoop::main().post([weak, id, error] {
            if (auto self = weak.lock()) self->fail(id, error);
        });
    } else {
        // The callback carries the id, so a result for a load that has since been replaced or
        // stopped is ignored.
        p.fetch = PageFetch::start(p.entry.request, [weak, id](PageFetchResult result) {
            auto self = weak.lock();
            if (!self) return;
            if (result.ok) {
                self->commit(id, result.finalUrl, result.document);
            } else {
                self->fail(id, result.error);
            }
        });
    }
    // The posts above run later on the main loop, by which time pending_ holds this load with its
    // id.
    pending_ = std::move(p);
}

// The stopped load is kept in lastFailed_ without its fetch and with startReported false, so a
// reload reports a fresh start.
void WebView::cancelPending() {
    if (!pending_) return;
    Pending p = std::move(*pending_);
    pending_.reset();
    if (p.fetch) p.fetch->cancel();
    // A stopped load is what reload() tries again (navigate() forgets it).
    lastFailed_ = p;
    lastFailed_->fetch.reset();
    lastFailed_->startReported = false;
    // A load that was never reported started ends silently.
    if (!p.startReported) return;
    std::weak_ptr<WebView> weak = weakSelf();
    // The cancel error (-999) is posted, so the delegate hears it after the call that stopped the
    // load has returned.
    RunLoop::main().post([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate_.lock())
            d->webViewDidFailLoadWithError(*self, Error{kURLErrorDomain, kURLErrorCancelled, http::urlErrorDescription(kURLErrorCancelled)});
    });
}

// A stale id is dropped. For example, a load replaced before this post ran is never reported
// started, and its cancel sent nothing.
void WebView::reportStarted(std::uint64_t id) {
    if (!pending_ || pending_->id != id) return;
    pending_->startReported = true;
    auto keep = self();  // a delegate may drop the last owner
    if (auto d = delegate_.lock()) d->webViewDidStartLoad(*this);
}

// The failed load moves to lastFailed_ for reload, without its fetch and with startReported false.
void WebView::fail(std::uint64_t id, const Error& error) {
    if (!pending_ || pending_->id != id || !pending_->startReported) return;
    lastFailed_ = std::move(*pending_);
    lastFailed_->fetch.reset();
    lastFailed_->startReported = false;
    pending_.reset();
    auto keep = self();
    if (auto d = delegate_.lock()) d->webViewDidFailLoadWithError(*this, error);
}

void WebView::commit(std::uint64_t id, std::string finalUrl, std::shared_ptr<const HtmlDocument> document) {
    if (!pending_ || pending_->id != id || !pending_->startReported) return;
    Pending p = std::move(*pending_);
    pending_.reset();
    Entry entry = std::move(p.entry);
    // A non-empty final address, such as the one a fetch ends on, replaces the requested address
    // in history and request_.
    if (!finalUrl.empty()) entry.request.url = std::move(finalUrl);
    // A new load, or a target outside history, truncates everything ahead of the current page and
    // appends. For example, history [A, B, C] with index_ 0 and a new load D gives [A, D] with
    // index_ 1; with index_ -1, it gives [D].
    if (p.kind == Kind::New || p.target < 0 || p.target >= static_cast<int>(history_.size())) {
        // A new page drops whatever was ahead of the current one.
        history_.resize(static_cast<std::size_t>(index_ + 1));
        history_.push_back(entry);
        index_ = static_cast<int>(history_.size()) - 1;
    } else {
        // A Jump or Reload overwrites the entry it targets, so that entry takes the final address.
        history_[static_cast<std::size_t>(p.target)] = entry;
        index_ = p.target;
    }
    request_ = entry.request;
    document_ = std::move(document);
    // The new page shows from its top.
    lines_.setPage(document_, *this);
    // setPage marks the width unknown, so the layout requested next rebuilds the lines for the new
    // page.
    setContentOffset(minContentOffset());
    setNeedsLayout();
    auto keep = self();
    if (auto d = delegate_.lock()) d->webViewDidFinishLoad(*this);
}

}  // namespace platform
