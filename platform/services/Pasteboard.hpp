#pragma once
#include <optional>
#include <string>

namespace platform {

// The general pasteboard: the text last copied, if any.
class Pasteboard {
public:
    static Pasteboard& general();

    void setString(const std::string& text);
    const std::optional<std::string>& string() const { return string_; }
    // Goes up with every change, as the phone's does.
    long changeCount() const { return changeCount_; }

private:
    std::optional<std::string> string_;
    long changeCount_ = 0;
};

}  // namespace platform
