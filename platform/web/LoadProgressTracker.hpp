#pragma once
#include <functional>
#include <memory>

#include "platform/web/WebView.hpp"

namespace platform {

class LoadProgressTracker;

class LoadProgressDelegate {
public:
    virtual ~LoadProgressDelegate() = default;
    virtual void webViewProgress(LoadProgressTracker& tracker, float progress) = 0;
};

// Stands as a web view's delegate: passes every event on to the next
// delegate first, then reports how far the load has come, from 0 to 1:
// kInitialProgress when a load starts, 1 when it finishes or fails.
class LoadProgressTracker : public WebViewDelegate {
public:
    static constexpr float kInitialProgress = 0.1f;

    void setWebViewProxyDelegate(std::weak_ptr<WebViewDelegate> d) { next_ = std::move(d); }
    void setProgressDelegate(std::weak_ptr<LoadProgressDelegate> d) { progressDelegate_ = std::move(d); }
    // Called after the progress delegate, when set.
    void setProgressBlock(std::function<void(float)> block) { progressBlock_ = std::move(block); }

    float progress() const { return progress_; }
    // Back to 0, reported.
    void reset() { setProgress(0); }

    void webViewDidStartLoad(WebView& webView) override;
    void webViewDidFinishLoad(WebView& webView) override;
    void webViewDidFailLoadWithError(WebView& webView, const Error& error) override;

private:
    void setProgress(float progress);

    std::weak_ptr<WebViewDelegate> next_;
    std::weak_ptr<LoadProgressDelegate> progressDelegate_;
    std::function<void(float)> progressBlock_;
    float progress_ = 0;
};

}  // namespace platform
