#pragma once
#include <functional>
#include <memory>

#include "platform/ui/NavigationController.hpp"

// Navigation with a completion that runs once the destination is shown.
// The process keeps one pending completion and one destination, shared by
// every navigation controller: a second call before the first destination
// is shown replaces both, so only the latest completion can run.
namespace NavigationBlock {

using platform::ui::NavigationController;
using platform::ui::ViewController;
using Completion = std::function<void()>;

void pushViewController(NavigationController& nav, const std::shared_ptr<ViewController>& vc, bool animated,
                        Completion completion);
void popToViewController(NavigationController& nav, const std::shared_ptr<ViewController>& vc, bool animated,
                         Completion completion);
// Nothing at all happens when the visible controller is the root.
void popViewControllerAnimated(NavigationController& nav, bool animated, Completion completion);
void popToRootViewControllerAnimated(NavigationController& nav, bool animated, Completion completion);

// Stores the completion and the destination and makes the navigation
// controller report to the slots' delegate (replacing its delegate).
void setCompletionBlock(NavigationController& nav, Completion completion, std::shared_ptr<ViewController> destination);
// The delegate answer: runs the completion when the destination is shown,
// then clears the destination (the completion stays stored).
void didShowViewController(const std::shared_ptr<ViewController>& shown);

bool hasPendingDestination();

}  // namespace NavigationBlock
