/*
 * Turns the outcome of a transfer into either an Error or a parsed JSON object. curl result codes
 * map to URL-domain codes, each with a fixed user-facing description. Failures tied to an address
 * are logged to stderr as one line without query or fragment. readJsonObject checks, in order, the
 * HTTP status, the media type, an optional budget for what replies in flight may build, and
 * finally that the body parses to a JSON object.
 */
#include "platform/net/HttpReply.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/foundation/Json.hpp"
#include "platform/foundation/Strings.hpp"

namespace platform::http {

namespace {

// Several curl codes share one URL code; for instance, both resolve failures become
// kURLErrorCannotFindHost. Any code not listed becomes kURLErrorUnknown.
long urlCodeForCurl(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return kURLErrorTimedOut;
        case CURLE_COULDNT_CONNECT: return kURLErrorCannotConnectToHost;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return kURLErrorCannotFindHost;
        case CURLE_UNSUPPORTED_PROTOCOL: return kURLErrorUnsupportedURL;
        case CURLE_URL_MALFORMAT: return kURLErrorBadURL;
        case CURLE_TOO_MANY_REDIRECTS: return kURLErrorHTTPTooManyRedirects;
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR: return kURLErrorNetworkConnectionLost;
        case CURLE_WEIRD_SERVER_REPLY: return kURLErrorBadServerResponse;
        case CURLE_SSL_CONNECT_ERROR: return kURLErrorSecureConnectionFailed;
        case CURLE_PEER_FAILED_VERIFICATION: return kURLErrorServerCertificateUntrusted;
        // The engine's own code for a transfer ended because the phone's network is switched off.
        case kCurlNotConnected: return kURLErrorNotConnectedToInternet;
        default: return kURLErrorUnknown;
    }
}

}  // namespace

// Any code without a text of its own, including ones outside this switch, gets the generic
// unknown-error text.
std::string urlErrorDescription(long urlCode) {
    switch (urlCode) {
        case kURLErrorCancelled: return "已取消";
        case kURLErrorTimedOut: return "请求超时。";
        case kURLErrorCannotConnectToHost: return "未能连接到服务器。";
        case kURLErrorCannotFindHost: return "未能找到使用指定主机名的服务器。";
        case kURLErrorNotConnectedToInternet: return "似乎已断开与互联网的连接。";
        case kURLErrorNetworkConnectionLost: return "网络连接已中断。";
        case kURLErrorUnsupportedURL: return "不支持的URL。";
        case kURLErrorBadURL: return "URL无效。";
        case kURLErrorHTTPTooManyRedirects: return "重定向次数过多。";
        case kURLErrorBadServerResponse: return "服务器响应错误。";
        case kURLErrorCannotDecodeContentData: return "无法解码内容数据。";
        case kURLErrorDataLengthExceedsMaximum: return "资源超过了允许的最大大小。";
        case kURLErrorSecureConnectionFailed: return "发生了SSL错误，无法建立与该服务器的安全连接。";
        case kURLErrorServerCertificateUntrusted: return "此服务器的证书无效。";
        default: return "发生未知错误。";
    }
}

Error transportError(CURLcode code, const std::string& detail, const std::string& url) {
    long urlCode = urlCodeForCurl(code);
    Error error{kURLErrorDomain, urlCode, urlErrorDescription(urlCode)};
    // An empty url suppresses the log line, so an Error can be built without logging.
    if (!url.empty()) {
        // The detail logged is the network-switch explanation if that applies, otherwise the
        // caller's detail, otherwise curl's own message for the code.
        logLoadFailure(url, error,
                       code == kCurlNotConnected ? "the phone's network is switched off"
                       : detail.empty()          ? std::string(curl_easy_strerror(code))
                                                 : detail);
    }
    return error;
}

void logLoadFailure(const std::string& url, const Error& error, const std::string& detail) {
    std::string address = url.substr(0, url.find_first_of("?#"));
    std::string line = "load failed: " + address + " " + error.domain + " " + std::to_string(error.code) + " " +
                       error.description + (detail.empty() ? "" : " (" + detail + ")") + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);  // one write: lines of two threads never mix
}

std::string mediaType(const HttpHeaders& headers) {
    auto it = headers.find("Content-Type");
    if (it == headers.end()) return "";
    // Parameters after ';' are dropped, and the rest is trimmed and lower-cased:
    // "Application/JSON; charset=utf-8" yields "application/json". A missing header yields an
    // empty type.
    return strings::toLower(strings::trim(std::string_view(it->second).substr(0, it->second.find(';'))));
}

std::optional<Error> readJsonObject(const HttpResponse& response, nlohmann::json& object,
                                    const std::vector<std::string>& acceptableTypes, json::BuildShare* share) {
    // Any status outside 200–299 fails before the body is looked at, with the status itself as the
    // code: a 404 gives code 404 in kHttpErrorDomain.
    if (response.status < 200 || response.status > 299) {
        return Error{kHttpErrorDomain, response.status,
                     "Request failed with HTTP status " + std::to_string(response.status)};
    }
    std::string type = mediaType(response.headers);
    // An exact string match against the list, which is expected to hold lower-case types without
    // parameters.
    if (std::find(acceptableTypes.begin(), acceptableTypes.end(), type) == acceptableTypes.end()) {
        Error error{kURLErrorDomain, kURLErrorCannotDecodeContentData, urlErrorDescription(kURLErrorCannotDecodeContentData)};
        logLoadFailure(response.url, error, "unacceptable content type \"" + (type.empty() ? "none" : type) + "\"");
        return error;
    }
    // With a share, the body must first be taken against the remaining build budget, which the log
    // states in MiB (bytes shifted right by 20). Without a share, no budget applies.
    if (share && !share->take(response.body)) {
        Error error{kCocoaErrorDomain, kCocoaErrorPropertyListReadCorrupt,
                    "The reply could not be read because it is not valid JSON."};
        logLoadFailure(response.url, error,
                       "its values would pass what is left of the " + std::to_string(json::kBuildBudgetBytes >> 20) +
                           " MiB that replies in flight may build");
        return error;
    }
    auto parsed = json::parse(response.body, response.body.capacity());  // refuses replies nested too deeply
    // A failed parse comes back as a discarded value rather than an exception.
    if (parsed.is_discarded()) {
        return Error{kCocoaErrorDomain, kCocoaErrorPropertyListReadCorrupt,
                     "The reply could not be read because it is not valid JSON."};
    }
    // Valid JSON that is an array, string, number or null still fails: only an object is handed
    // back.
    if (!parsed.is_object()) {
        return Error{kCocoaErrorDomain, kCocoaErrorPropertyListReadCorrupt,
                     "The reply could not be read because it is not a JSON object."};
    }
    // `object` is written only on success; on any error it keeps what it held before.
    object = std::move(parsed);
    return std::nullopt;
}

}  // namespace platform::http
