/*
 * Reads the server's reply envelope in place. The constructor stores pointers into the JSON and
 * pulls out status, row and section, accepting numbers sent as integers, floats or text. data_
 * starts at a shared static null, so data() and the readers still return something valid when
 * "data" is missing or the reply is not an object.
 */
#include "core/net/ApiReply.hpp"

#include "platform/foundation/Strings.hpp"

namespace {
std::optional<std::int64_t> readInteger(const nlohmann::json& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    // A float such as 200.0 reads as 200; text goes through the platform's integer parser.
    if (v.is_number_float()) return platform::strings::clampToInt64(v.get<double>());
    if (v.is_string()) return platform::strings::integerValue(v.get_ref<const std::string&>());
    return std::nullopt;
}
}  // namespace

namespace {
const nlohmann::json& absent() {
    // A function-local static, so the reference stays valid for as long as any ApiReply points at
    // it.
    static const nlohmann::json null;
    return null;
}
}  // namespace

ApiReply::ApiReply(const nlohmann::json& reply) : raw_(&reply), data_(&absent()) {
    if (!reply.is_object()) return;
    if (auto it = reply.find("status"); it != reply.end()) {
        status_ = readInteger(*it).value_or(0);
        // Kept only for text statuses: a numeric 200 gives no statusText, while "200" gives status
        // 200 and statusText "200".
        if (it->is_string()) statusText_ = it->get<std::string>();
    }
    if (auto it = reply.find("data"); it != reply.end()) data_ = &*it;
    if (auto it = reply.find("row"); it != reply.end()) row_ = readInteger(*it);
    if (auto it = reply.find("section"); it != reply.end()) section_ = readInteger(*it);
}

std::string ApiReply::message() const { return data_->is_string() ? data_->get<std::string>() : std::string(); }

platform::Error ApiReply::error() const {
    std::string description;
    if (data_->is_string()) {
        description = data_->get<std::string>();
    } else if (!data_->is_null()) {
        // Data that is not text, such as an object, becomes its compact JSON dump; absent or null
        // data leaves the description empty.
        description = data_->dump();
    }
    return platform::Error{ApiErrorDomain, static_cast<long>(status_), description};
}
