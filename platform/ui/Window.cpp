/*
 * Holds the screen-sized root of the view tree and manages it. It swaps the root controller's view
 * in and out with appearance transitions. It finds the top controller by following presentations,
 * and registers itself with Application as the key window. It delivers a tap by walking from the
 * hit view up through its superviews until one of them takes the touch.
 */
#include "platform/ui/Window.hpp"

#include "platform/foundation/Environment.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TextField.hpp"

namespace platform::ui {

Window::Window(Rect frame) : View(frame) {}

std::shared_ptr<Window> Window::make() {
    auto s = Environment::current().screenSize;
    return View::make<Window>(Rect{0, 0, s.width, s.height});
}

void Window::setRootViewController(const std::shared_ptr<ViewController>& vc) {
    // Setting the same controller again returns early, so its view is not removed and re-inserted
    // and no appearance transitions run.
    if (vc == root_) return;
    auto old = root_;
    if (old) {
        old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        old->endAppearanceTransition();
    }
    root_ = vc;
    if (!vc) return;
    auto v = vc->view();
    v->setFrame(bounds());
    insertSubview(v, 0);
    vc->beginAppearanceTransition(true, false);
    vc->endAppearanceTransition();
}

std::shared_ptr<ViewController> Window::topViewController() const {
    // Follows presentedViewController() links from the root until one has none; null when there is
    // no root.
    auto top = root_;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

void Window::makeKeyAndVisible() {
    hidden = false;
    // shared_from_this needs the window owned by a shared_ptr, as make() provides.
    Application::shared().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

bool Window::touch(Point p) {
    auto hit = hitTest(p);
    // The first view on this chain that matches a case below consumes the touch and returns true.
    for (auto v = hit; v; v = v->superview()) {
        if (auto button = std::dynamic_pointer_cast<Button>(v)) return button->tap(), true;
        if (auto field = std::dynamic_pointer_cast<TextField>(v)) return field->becomeFirstResponder(), true;
        if (std::dynamic_pointer_cast<Control>(v) || std::dynamic_pointer_cast<ScrollView>(v)) return true;
        // A single-tap recogniser consumes the touch only when tapGesture() returns true;
        // otherwise the walk goes on.
        for (const auto& g : v->gestureRecognizers())
            if (g->kind() == GestureRecognizer::Kind::Tap && g->numberOfTapsRequired == 1 && v->tapGesture()) return true;
        if (auto controller = v->owningViewController()) {
            controller->touchesBegan();
            controller->touchesEnded();
            return true;
        }
    }
    // No view on the chain took the touch: still true when some view was hit, false only when
    // hitTest found none.
    return hit != nullptr;
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

}  // namespace platform::ui
