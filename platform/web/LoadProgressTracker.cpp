/*
 * Each event goes first to the next delegate, which is held weakly and skipped once it is gone,
 * and only then sets the progress. setProgress stores the value before telling the progress
 * delegate and then the block, so progress() read from either already returns the new value.
 */
#include "platform/web/LoadProgressTracker.hpp"

namespace platform {

void LoadProgressTracker::webViewDidStartLoad(WebView& webView) {
    if (auto next = next_.lock()) next->webViewDidStartLoad(webView);
    setProgress(kInitialProgress);
}

void LoadProgressTracker::webViewDidFinishLoad(WebView& webView) {
    if (auto next = next_.lock()) next->webViewDidFinishLoad(webView);
    setProgress(1.0f);
}

void LoadProgressTracker::webViewDidFailLoadWithError(WebView& webView, const Error& error) {
    if (auto next = next_.lock()) next->webViewDidFailLoadWithError(webView, error);
    // A failed load is over too: the bar completes rather than hanging.
    setProgress(1.0f);
}

void LoadProgressTracker::setProgress(float progress) {
    progress_ = progress;
    if (auto d = progressDelegate_.lock()) d->webViewProgress(*this, progress);
    if (progressBlock_) progressBlock_(progress);
}

}  // namespace platform
