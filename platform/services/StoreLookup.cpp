/*
 * Fetches the app store's lookup data with libcurl and builds the store and review page addresses.
 * fetch checks the network gate first. It caps the reply size, stops when a caller's cancel flag
 * is set, and turns curl failures and non-2xx statuses into URL-domain errors. Reply.ok is set
 * only for a complete 2xx answer.
 */
#include "platform/services/StoreLookup.hpp"

#include <curl/curl.h>

#include <memory>

#include "platform/foundation/SharedInstance.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/HttpEngine.hpp"
#include "platform/net/HttpReply.hpp"
#include "platform/net/NetworkGate.hpp"
#include "platform/net/WebOnlyTransfer.hpp"

namespace platform {

namespace {


size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    // Returning 0 makes curl stop with CURLE_WRITE_ERROR, which fetch reports as -1103.
    if (body->size() + size * count > StoreLookup::kMaxReplyBytes) return 0;  // ends the transfer
    body->append(data, size * count);
    return size * count;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto cancelled = static_cast<const std::atomic<bool>*>(user);
    // A nonzero answer aborts the transfer as CURLE_ABORTED_BY_CALLBACK, which fetch reports as
    // -999. A null flag never aborts.
    return cancelled && cancelled->load() ? 1 : 0;
}

}  // namespace

StoreLookup& StoreLookup::shared() { return sharedInstance<StoreLookup>(); }

void StoreLookup::setLookupBase(std::string base) {
    // Ensures a trailing slash, so base "B" with country "us" and id "7" gives "B/us/lookup?id=7".
    // An empty base becomes "/".
    if (base.empty() || base.back() != '/') base += '/';
    lookupBase_ = std::move(base);
}

std::string StoreLookup::lookupUrl(const std::string& appId, const std::string& country) const {
    std::string url = lookupBase_;
    if (!country.empty()) url += HttpClient::percentEncode(country) + "/";
    return url + "lookup?id=" + HttpClient::percentEncode(appId);
}

std::string StoreLookup::storePageUrl(const std::string& appId) {
    return std::string(kStorePageBase) + "app/id" + HttpClient::percentEncode(appId);
}

std::string StoreLookup::reviewPageUrl(const std::string& appId) {
    return std::string(kReviewPageBase) + "WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=" +
           HttpClient::percentEncode(appId) + "&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8";
}

StoreLookup::Reply StoreLookup::fetch(const std::string& url, const std::atomic<bool>* cancelled,
                                      double timeoutSeconds) {
    HttpEngine::ensureCurlInitialized();
    Reply reply;
    if (NetworkGate::refuses(url)) {
        // The phone's network is off: the store is not asked.
        reply.error = http::transportError(http::kCurlNotConnected, "", url);
        return reply;
    }
    // The handle is freed on every return path.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) {
        reply.error = {kURLErrorDomain, -1, "could not start the request"};
        return reply;
    }
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    restrictToWeb(h, 10);
    // Seconds become whole milliseconds, so 2.5 becomes 2500.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds * 1000));
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply.body);
    // Progress reporting must be on, or curl never calls the cancel check.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, cancelled);

    CURLcode rc = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    if (rc != CURLE_OK) {
        long code = rc == CURLE_OPERATION_TIMEDOUT     ? -1001
                    : rc == CURLE_ABORTED_BY_CALLBACK ? -999
                    : rc == CURLE_WRITE_ERROR         ? -1103
                                                      : -1004;
        reply.error = {kURLErrorDomain, code, curl_easy_strerror(rc)};
        // The status is still read, but after a transport failure the partial body is discarded. A
        // non-2xx answer keeps both its body and its status.
        reply.body.clear();
        return reply;
    }
    if (reply.status < 200 || reply.status > 299) {
        reply.error = {kURLErrorDomain, -1011, "the store answered with status " + std::to_string(reply.status)};
        return reply;
    }
    reply.ok = true;
    return reply;
}

}  // namespace platform
