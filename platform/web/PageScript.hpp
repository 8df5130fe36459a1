#pragma once
#include <string>

#include "platform/web/HtmlDocument.hpp"

namespace platform {

// The only scripts the app runs against a page, answered from the parsed
// document: "document.title" and
// "document.getElementsByTagName('X')[0].src;" (the first X's src resolved
// against the page's base address; "" when there is no X or it has no src).
// Any other script answers "", as a script with no result would.
std::string evaluatePageScript(const std::string& script, const HtmlDocument& document,
                               const std::string& documentUrl);

}  // namespace platform
