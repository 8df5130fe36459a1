/*
 * Routes fatal UI errors to one installable handler kept in a function-local static; when no
 * handler is installed, the message goes to stderr and the process aborts.
 */
#include "platform/ui/FatalError.hpp"

#include <cstdio>
#include <cstdlib>

namespace platform::ui {
namespace {
FatalErrorHandler& handler() {
    static FatalErrorHandler h;
    return h;
}
}  // namespace

void fatalError(const std::string& message) {
    if (auto h = handler()) {
        h(message);
        return;
    }
    std::fprintf(stderr, "fatal UI error: %s\n", message.c_str());
    std::abort();
}

FatalErrorHandler setFatalErrorHandler(FatalErrorHandler h) {
    auto old = std::move(handler());
    handler() = std::move(h);
    return old;
}

}  // namespace platform::ui
