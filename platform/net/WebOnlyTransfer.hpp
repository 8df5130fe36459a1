#pragma once
#include <curl/curl.h>

namespace platform {

// A transfer that reaches web addresses only, also where a redirect
// points, follows at most `maxRedirects` redirects, and never uses signals
// (it runs on a worker thread).
inline void restrictToWeb(CURL* h, long maxRedirects) {
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
}

}  // namespace platform
