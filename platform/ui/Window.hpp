#pragma once
#include <memory>

#include "platform/ui/View.hpp"
#include "platform/ui/ViewController.hpp"

namespace platform::ui {

// The screen-sized root of the view tree. Setting a root controller puts
// its view in the window and runs its appearance.
class Window : public View {
public:
    explicit Window(Rect frame);
    static std::shared_ptr<Window> make();  // screen-sized

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    void setRootViewController(const std::shared_ptr<ViewController>& vc);
    // The top-most controller shown: the root, or the last presented over it.
    std::shared_ptr<ViewController> topViewController() const;
    void makeKeyAndVisible();
    // A finger put down and lifted at a point of the window, delivered as
    // the phone does: the view there, or the nearest of its superviews,
    // that takes touches gets it (a button is pressed, a text field starts
    // editing, a tap recogniser fires, a list keeps it); otherwise it goes
    // up the responder chain as touchesBegan and touchesEnded to the
    // controller whose view holds the point. False when nothing is there.
    bool touch(Point p);
    bool isKeyWindow() const;

private:
    std::shared_ptr<ViewController> root_;
};

}  // namespace platform::ui
