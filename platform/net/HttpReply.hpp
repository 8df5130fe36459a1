#pragma once
#include <curl/curl.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.hpp"
#include "platform/foundation/Json.hpp"
#include "platform/net/HttpClient.hpp"

namespace platform {

// A reply with an HTTP status outside 200-299; the code is the status.
inline constexpr const char* kHttpErrorDomain = "HttpErrorDomain";

// URL-loading error codes used for transport failures.
enum URLErrorCode : long {
    kURLErrorCancelled = -999,
    kURLErrorUnknown = -1,
    kURLErrorBadURL = -1000,
    kURLErrorTimedOut = -1001,
    kURLErrorUnsupportedURL = -1002,
    kURLErrorCannotFindHost = -1003,
    kURLErrorCannotConnectToHost = -1004,
    kURLErrorNetworkConnectionLost = -1005,
    kURLErrorHTTPTooManyRedirects = -1007,
    kURLErrorNotConnectedToInternet = -1009,
    kURLErrorBadServerResponse = -1011,
    kURLErrorCannotDecodeContentData = -1016,
    kURLErrorDataLengthExceedsMaximum = -1103,
    kURLErrorSecureConnectionFailed = -1200,
    kURLErrorServerCertificateUntrusted = -1202,
};
// The JSON reader's "not in the correct format".
inline constexpr long kCocoaErrorPropertyListReadCorrupt = 3840;

namespace http {

// The code a transfer ends with when the phone's network switch refused
// it (NetworkGate); libcurl itself never returns it.
inline constexpr CURLcode kCurlNotConnected = CURLE_NO_CONNECTION_AVAILABLE;

// A curl failure as an NSURLErrorDomain error: time-out -1001, refused
// connection -1004, unknown host -1003, refused scheme (also on redirect)
// -1002, cut-off reply -1005, too many redirects -1007, network switched
// off -1009, TLS -1200/-1202, anything else -1. The description is the
// phone's, in Chinese as the app's phone is set; `detail` (curl's
// error-buffer text, else curl's name for the code) goes only to the log
// line, written when the failed address is given.
Error transportError(CURLcode code, const std::string& detail, const std::string& url = {});
// The phone's description of an NSURLErrorDomain code.
std::string urlErrorDescription(long urlCode);
// The console line of a failed load: the address without its query (which
// may carry what is not logged), the code, the description and the detail.
void logLoadFailure(const std::string& url, const Error& error, const std::string& detail);

// The media type of a Content-Type header, lower-case, without parameters.
std::string mediaType(const HttpHeaders& headers);

// The JSON-object reply rule: 2xx, one of the acceptable content types,
// a body that parses as an object. Fills `object` and returns nothing on
// success; a refused content type writes the "load failed:" line. With a
// `share`, the values are built only within the shared build budget (see
// json::BuildShare), which the share then holds; past it the reply fails
// as one that is not JSON.
std::optional<Error> readJsonObject(const HttpResponse& response, nlohmann::json& object,
                                    const std::vector<std::string>& acceptableTypes,
                                    json::BuildShare* share = nullptr);

}  // namespace http
}  // namespace platform
