#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Error.hpp"

// The server's reply envelope: "status", "data", and for lists "row" and
// "section", for the playlist action "m3u8".
inline constexpr const char* ApiErrorDomain = "ApiErrorDomain";

// A view of a reply: it reads the JSON where it lies (a long list is never
// copied), so the JSON must outlive it.
class ApiReply {
public:
    explicit ApiReply(const nlohmann::json& reply);
    explicit ApiReply(nlohmann::json&&) = delete;

    // The status as most readers take it: a number, or the number a text spells.
    std::int64_t status() const { return status_; }
    // The status exactly as text when the server sent text ("200"), else nothing.
    const std::optional<std::string>& statusText() const { return statusText_; }
    bool isSuccess() const { return status_ == 200; }

    const nlohmann::json& data() const { return *data_; }
    // "data" when it is a text, else "" (a failure's message).
    std::string message() const;
    // "data" of an unexpected kind reads as absent: nullptr.
    const nlohmann::json* dataArray() const { return data_->is_array() ? data_ : nullptr; }
    const nlohmann::json* dataObject() const { return data_->is_object() ? data_ : nullptr; }

    std::optional<std::int64_t> row() const { return row_; }
    std::optional<std::int64_t> section() const { return section_; }
    const nlohmann::json& raw() const { return *raw_; }

    // The error a failed reply becomes: ApiErrorDomain, the status, "data".
    platform::Error error() const;

private:
    const nlohmann::json* raw_;
    const nlohmann::json* data_;
    std::int64_t status_ = 0;
    std::optional<std::string> statusText_;
    std::optional<std::int64_t> row_;
    std::optional<std::int64_t> section_;
};
