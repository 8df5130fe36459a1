#include "platform/net/HttpReply.hpp"

#include "platform/foundation/Json.hpp"
#include "platform/foundation/Strings.hpp"

namespace platform::http {

Error transportError(CURLcode code, const std::string& detail) {
    long urlCode = kURLErrorUnknown;
    const char* what = "The network request failed.";
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            urlCode = kURLErrorTimedOut;
            what = "The request timed out.";
            break;
        case CURLE_COULDNT_CONNECT:
            urlCode = kURLErrorCannotConnectToHost;
            what = "Could not connect to the server.";
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            urlCode = kURLErrorCannotFindHost;
            what = "A server with the specified hostname could not be found.";
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
            urlCode = kURLErrorUnsupportedURL;
            what = "unsupported URL";
            break;
        case CURLE_URL_MALFORMAT:
            urlCode = kURLErrorBadURL;
            what = "bad URL";
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            urlCode = kURLErrorHTTPTooManyRedirects;
            what = "too many HTTP redirects";
            break;
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            urlCode = kURLErrorNetworkConnectionLost;
            what = "The network connection was lost.";
            break;
        case CURLE_WEIRD_SERVER_REPLY:
            urlCode = kURLErrorBadServerResponse;
            what = "The server's reply could not be read.";
            break;
        case CURLE_SSL_CONNECT_ERROR:
            urlCode = kURLErrorSecureConnectionFailed;
            what = "A secure connection to the server could not be made.";
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
            urlCode = kURLErrorServerCertificateUntrusted;
            what = "The certificate for this server is invalid.";
            break;
        default:
            break;
    }
    std::string description = what;
    std::string extra = detail.empty() ? std::string(curl_easy_strerror(code)) : detail;
    if (!extra.empty()) description += " (" + extra + ")";
    return Error{kURLErrorDomain, urlCode, description};
}

std::string mediaType(const HttpHeaders& headers) {
    auto it = headers.find("Content-Type");
    if (it == headers.end()) return "";
    return strings::toLower(strings::trim(std::string_view(it->second).substr(0, it->second.find(';'))));
}

std::optional<Error> readJsonObject(const HttpResponse& response, nlohmann::json& object) {
    if (response.status < 200 || response.status > 299) {
        return Error{kHttpErrorDomain, response.status,
                     "Request failed with HTTP status " + std::to_string(response.status)};
    }
    std::string type = mediaType(response.headers);
    if (type != "application/json" && type != "text/json" && type != "text/javascript") {
        return Error{kURLErrorDomain, kURLErrorCannotDecodeContentData,
                     "Request failed: unacceptable content type \"" + (type.empty() ? "none" : type) + "\""};
    }
    auto parsed = json::parse(response.body, response.body.capacity());  // refuses replies nested too deeply
    if (parsed.is_discarded()) {
        return Error{kCocoaErrorDomain, kCocoaErrorPropertyListReadCorrupt,
                     "The reply could not be read because it is not valid JSON."};
    }
    if (!parsed.is_object()) {
        return Error{kCocoaErrorDomain, kCocoaErrorPropertyListReadCorrupt,
                     "The reply could not be read because it is not a JSON object."};
    }
    object = std::move(parsed);
    return std::nullopt;
}

}  // namespace platform::http
