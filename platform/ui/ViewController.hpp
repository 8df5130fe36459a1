#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/BarItems.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {

class NavigationController;
class TabBarController;

enum InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };
enum InterfaceOrientationMask : unsigned {
    MaskPortrait = 1u << Portrait,
    MaskLandscapeLeft = 1u << LandscapeLeft,
    MaskLandscapeRight = 1u << LandscapeRight,
    MaskPortraitUpsideDown = 1u << PortraitUpsideDown,
    MaskLandscape = MaskLandscapeLeft | MaskLandscapeRight,
    MaskAll = MaskPortrait | MaskLandscape | MaskPortraitUpsideDown,
    MaskAllButUpsideDown = MaskPortrait | MaskLandscape,
};
enum class StatusBarStyle { Default = 0, LightContent = 1 };

// How long an animated transition (push, pop, present, dismiss) takes on the clock.
inline constexpr double kTransitionDuration = 0.35;

// A screen. Its view is made on first use (loadView, then viewDidLoad);
// the appearance calls come in the phone's order: will-appear/disappear
// when a transition starts, did-appear/disappear when it ends - at once
// when not animated, after kTransitionDuration on the clock when animated.
class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> v);
    void loadViewIfNeeded() { view(); }

    // Overridable life cycle.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidUnload() {}
    // The base drops a loaded view that is not in a window.
    virtual void didReceiveMemoryWarning();
    // A touch that no control took (Window::touch). Unless overridden each
    // goes on to the next responder: the controller of the nearest view
    // above this one's view.
    virtual void touchesBegan();
    virtual void touchesEnded();
    virtual void awakeFromNib() {}
    virtual void willMoveToParentViewController(const std::shared_ptr<ViewController>&) {}
    virtual void didMoveToParentViewController(const std::shared_ptr<ViewController>&) {}

    // Rotation and status bar answers; containers may ask their children.
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const { return MaskAllButUpsideDown; }
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const { return Portrait; }
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }

    // Title: also the navigation item's and tab item's title, as on the phone.
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t);
    NavigationItem& navigationItem() { return navigationItem_; }
    TabBarItem& tabBarItem() { return tabBarItem_; }
    bool hidesBottomBarWhenPushed = false;
    bool automaticallyAdjustsScrollViewInsets = true;
    unsigned edgesForExtendedLayout = 15;  // all edges
    std::string storyboardIdentifier;
    std::string restorationIdentifier;

    // Containment.
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // Modal presentation, full screen over the window's content. A
    // controller that already presents another refuses a second one.
    bool presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller (or the container it is in) presents,
    // or this controller when it (or an ancestor) was presented. Of a stack
    // of presented screens only the top one is dismissed (animated as
    // asked); the ones between are removed without appearance calls.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }

    // Where it stands in the appearance cycle.
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return appearance_; }
    bool isVisible() const { return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing; }

    // For containers: run will-/did- appearance on this controller and on
    // the children whose views are shown inside its view.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // A child's appearance follows its view as on the phone: added to the
    // window under a parent that is shown (addChildViewController, add the
    // view, didMoveToParentViewController), it appears; taken out of the
    // window while shown, it disappears. A container that runs its
    // children's appearance calls itself (navigation, tabs) answers yes.
    virtual bool managesChildAppearance() const { return false; }

    // Every controller with a loaded view gets the memory warning.
    static void sendMemoryWarningToAll();

protected:
    // Children that receive appearance calls with this one; default: the
    // children whose views are inside this view.
    virtual std::vector<std::shared_ptr<ViewController>> appearanceChildren() const;
    // Ends any unfinished animated transition this controller started.
    void finishPendingTransition();
    void startTransition(bool animated, std::function<void()> finish);

private:
    friend class View;
    // Around a view subtree entering or leaving the window: the will- calls
    // of the child controllers whose root views are in it, then (after the
    // move) the did- calls of those that complete now.
    struct WindowMove {
        bool entering = false;
        std::vector<std::shared_ptr<ViewController>> started;
    };
    static WindowMove willMoveWindow(View& subtree, bool entering);
    static void didMoveWindow(WindowMove& move);

    std::shared_ptr<View> view_;
    std::string title_;
    NavigationItem navigationItem_;
    TabBarItem tabBarItem_;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    Appearance appearance_ = Appearance::Disappeared;
    bool lastAnimated_ = false;
    struct Pending;
    std::shared_ptr<Pending> pending_;
};

}  // namespace platform::ui
