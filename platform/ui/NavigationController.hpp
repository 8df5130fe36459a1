#pragma once
#include <memory>
#include <vector>

#include "platform/ui/ViewController.hpp"

namespace platform::ui {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, const std::shared_ptr<ViewController>&, bool) {}
    // At the end of the transition (after the animation, on the clock).
    virtual void didShowViewController(NavigationController&, const std::shared_ptr<ViewController>&, bool) {}
};

// The navigation bar's state; nothing is drawn.
struct NavigationBar {
    std::optional<Color> tintColor;
    std::optional<Color> barTintColor;
    std::optional<Color> titleColor;
    std::optional<Image> backgroundImage;
    std::optional<Image> shadowImage;  // an empty image removes the bottom line
    bool translucent = true;
    double height = 44;
};

// A stack of screens; only the top one's view is in its view. Pushing a
// controller already in the stack is refused (the phone throws).
class NavigationController : public ViewController {
public:
    NavigationController() = default;
    static std::shared_ptr<NavigationController> withRoot(std::shared_ptr<ViewController> root);

    bool pushViewController(const std::shared_ptr<ViewController>& vc, bool animated);
    // Pops the top; none when the root is on top.
    std::shared_ptr<ViewController> popViewController(bool animated);
    // Pops down to vc (which stays); what was popped, bottom first.
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& vc,
                                                                     bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<ViewController> topViewController() const {
        return stack_.empty() ? nullptr : stack_.back();
    }
    // What is seen: a controller presented over the stack, else the top.
    std::shared_ptr<ViewController> visibleViewController() const;

    bool navigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    NavigationBar& navigationBar() { return bar_; }
    bool toolbarHidden = true;

    std::weak_ptr<NavigationControllerDelegate> delegate;

    // Rotation answers; an app-wide rule may make every navigation
    // controller answer with its top screen's answers.
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;
    InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    static void setRotationFollowsTopController(bool follow);

    void loadView() override;

    // It runs its children's appearance calls itself.
    bool managesChildAppearance() const override { return true; }

protected:
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

private:
    void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                    std::vector<std::shared_ptr<ViewController>> added,
                    std::vector<std::shared_ptr<ViewController>> removed, bool animated);
    void placeTopView();
    std::vector<std::shared_ptr<ViewController>> stack_;
    NavigationBar bar_;
    bool barHidden_ = false;
};

}  // namespace platform::ui
