/*
 * One shared pasteboard; every setString replaces the text and raises the change count, even when
 * the text is unchanged.
 */
#include "platform/services/Pasteboard.hpp"

#include "platform/foundation/SharedInstance.hpp"

namespace platform {

Pasteboard& Pasteboard::general() { return sharedInstance<Pasteboard>(); }

void Pasteboard::setString(const std::string& text) {
    string_ = text;
    ++changeCount_;
}

}  // namespace platform
