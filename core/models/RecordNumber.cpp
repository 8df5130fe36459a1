/*
 * Builds RecordNumbers from a double or from text and turns them back into text, choosing integer
 * or real form by how the value arrived.
 */
#include "core/models/RecordNumber.hpp"

#include "platform/foundation/Strings.hpp"

RecordNumber::RecordNumber(double d)
    : isInteger_(false), integer_(platform::strings::clampToInt64(d)), real_(d) {}

RecordNumber RecordNumber::fromText(std::string_view text) {
    // Any '.', 'e' or 'E' makes the text a real: "1e3" takes the double path, "-7" the integer
    // one.
    if (text.find_first_of(".eE") != std::string_view::npos) {
        return RecordNumber(platform::strings::doubleValue(text));
    }
    return RecordNumber(platform::strings::integerValue(text));
}

std::string RecordNumber::stringValue() const {
    return isInteger_ ? std::to_string(integer_) : platform::strings::formatNumber(real_);
}
