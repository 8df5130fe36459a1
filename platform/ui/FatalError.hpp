#pragma once
#include <functional>
#include <string>

namespace platform::ui {

// A programming error the phone treats as fatal (a table batch update
// whose counts do not add up, a data source that returns no cell). By
// default it prints the message and aborts. A test installs a handler to
// observe it; when the handler returns, the toolkit recovers (a table
// reloads all its data) so the process stays consistent.
void fatalError(const std::string& message);
using FatalErrorHandler = std::function<void(const std::string& message)>;
// Returns the previous handler; an empty handler restores the abort.
FatalErrorHandler setFatalErrorHandler(FatalErrorHandler handler);

}  // namespace platform::ui
