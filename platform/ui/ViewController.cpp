/*
 * Runs a screen controller's life: its view is loaded on first use, loaded controllers are tracked
 * weakly for memory warnings, and children, appearance state and modal presentation are managed
 * here. Appearance moves Disappeared, Appearing, Appeared, Disappearing through
 * beginAppearanceTransition and endAppearanceTransition, which recurse into appearanceChildren.
 * Animated transitions go through startTransition, which keeps one Pending per controller; each
 * new transition first finishes the old one, and the done flag lets a finish callback run at most
 * once. Presenting and dismissing act on the top ancestor (the host), which holds the presented
 * controller strongly while that one points back only weakly.
 */
#include "platform/ui/ViewController.hpp"

#include <algorithm>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {
namespace {
// Allocated once and never freed; the registered onReset callback empties it. Weak entries keep no
// controller alive.
std::vector<std::weak_ptr<ViewController>>& loadedControllers() {
    static auto* v = [] {
        auto* list = new std::vector<std::weak_ptr<ViewController>>();
        platform::shared::onReset([list] { list->clear(); });
        return list;
    }();
    return *v;
}
}  // namespace

struct ViewController::Pending {
    std::shared_ptr<Timer> timer;
    std::function<void()> finish;
    bool done = false;
};

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

// An overriding loadView may set no view; a plain screen-sized one is then used. Expired entries
// are pruned before this controller is added, and viewDidLoad runs only after view_ is set and
// registered.
std::shared_ptr<View> ViewController::view() {
    if (!view_) {
        loadView();
        if (!view_) setView(View::make<View>(Rect{0, 0, Environment::current().screenSize.width,
                                                  Environment::current().screenSize.height}));
        auto& list = loadedControllers();
        std::erase_if(list, [](auto& w) { return w.expired(); });
        list.push_back(weak_from_this());
        viewDidLoad();
    }
    return view_;
}

// Clearing the old view's back-link stops a dropped view from still naming this controller as its
// owner.
void ViewController::setView(std::shared_ptr<View> v) {
    if (view_) view_->controller_.reset();
    view_ = std::move(v);
    if (view_) view_->controller_ = weak_from_this();
}

void ViewController::loadView() {
    auto screen = Environment::current().screenSize;
    auto v = View::make<View>(Rect{0, 0, screen.width, screen.height});
    v->backgroundColor = Color::white();
    setView(v);
}

namespace {
// The controller of the nearest view above a controller's view.
std::shared_ptr<ViewController> nextResponder(const std::shared_ptr<View>& view) {
    // Starts at the superview, so this controller's own view is skipped and the first controller
    // found above it is returned.
    for (auto v = view ? view->superview() : nullptr; v; v = v->superview())
        if (auto controller = v->owningViewController()) return controller;
    return nullptr;
}
}  // namespace

void ViewController::touchesBegan() {
    if (auto next = nextResponder(view_)) next->touchesBegan();
}

void ViewController::touchesEnded() {
    if (auto next = nextResponder(view_)) next->touchesEnded();
}

// Only a view outside every window is dropped; the next view() call reloads it and runs
// viewDidLoad again. viewDidUnload runs after the view is gone, so isViewLoaded is false inside
// it.
void ViewController::didReceiveMemoryWarning() {
    if (view_ && !view_->window()) {
        setView(nullptr);
        viewDidUnload();
    }
}

void ViewController::sendMemoryWarningToAll() {
    // Iterates a copy because a handler may load a view, which appends to the live list.
    auto copy = loadedControllers();
    for (auto& w : copy)
        if (auto vc = w.lock()) vc->didReceiveMemoryWarning();
}

void ViewController::setTitle(const std::string& t) {
    title_ = t;
    navigationItem_.title = t;
    tabBarItem_.title = t;
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    // Null or self is ignored, and re-adding an existing child is a no-op; otherwise the child
    // leaves its old parent first, getting didMoveToParentViewController(nullptr) there.
    if (!child || child.get() == this) return;
    if (auto old = child->parentViewController(); old.get() == this) return;
    child->removeFromParentViewController();
    child->willMoveToParentViewController(shared_from_this());
    child->parent_ = weak_from_this();
    children_.push_back(child);
}

void ViewController::removeFromParentViewController() {
    auto p = parent_.lock();
    if (!p) return;
    // The parent's list may hold the last strong reference; keep holds this controller alive
    // through the erase and the callback.
    auto keep = shared_from_this();
    std::erase(p->children_, keep);
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    for (auto p = parentViewController(); p; p = p->parentViewController())
        if (auto n = std::dynamic_pointer_cast<NavigationController>(p)) return n;
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto p = parentViewController(); p; p = p->parentViewController())
        if (auto t = std::dynamic_pointer_cast<TabBarController>(p)) return t;
    return nullptr;
}

// Unloaded children and children whose views sit outside this view get no appearance calls.
std::vector<std::shared_ptr<ViewController>> ViewController::appearanceChildren() const {
    std::vector<std::shared_ptr<ViewController>> out;
    if (!view_) return out;
    for (auto& c : children_)
        if (c->isViewLoaded() && c->view_->isDescendantOf(*view_)) out.push_back(c);
    return out;
}

// keep guards against a callback dropping the last reference. A repeat in the same direction is
// ignored, so calling begin(true) twice gives one viewWillAppear.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    auto keep = shared_from_this();
    if (appearing) {
        if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return;
        view();
        appearance_ = Appearance::Appearing;
        lastAnimated_ = animated;
        viewWillAppear(animated);
        // Layout runs after viewWillAppear, so changes made there are laid out before the view
        // shows.
        if (view_) view_->layoutIfNeeded();
    } else {
        if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
        appearance_ = Appearance::Disappearing;
        lastAnimated_ = animated;
        viewWillDisappear(animated);
    }
    // Each child's own guard skips it when it is already moving the same way.
    for (auto& c : appearanceChildren()) c->beginAppearanceTransition(appearing, animated);
}

// Without a transition in progress nothing happens, children included; the did-call reuses the
// animated flag from begin.
void ViewController::endAppearanceTransition() {
    auto keep = shared_from_this();
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(lastAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(lastAnimated_);
    } else {
        return;
    }
    for (auto& c : appearanceChildren()) c->endAppearanceTransition();
}

ViewController::WindowMove ViewController::willMoveWindow(View& subtree, bool entering) {
    WindowMove move;
    move.entering = entering;
    // Root views first (a parent before its children), collected before
    // any callback can change the tree.
    std::vector<std::shared_ptr<ViewController>> owners;
    // Reverse pushing makes pops visit subviews in order, each parent before its children. A
    // controller counts only if this view is still its view, not just a stale back-link.
    std::vector<View*> stack{&subtree};
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        if (auto c = v->controller_.lock(); c && c->view_.get() == v) owners.push_back(c);
        for (auto it = v->subviews_.rbegin(); it != v->subviews_.rend(); ++it) stack.push_back(it->get());
    }
    for (auto& c : owners) {
        auto p = c->parentViewController();
        // Root controllers and children of containers that run their own children's appearance are
        // left alone.
        if (!p || p->managesChildAppearance()) continue;
        if (entering) {
            bool parentShown = p->appearance_ == Appearance::Appeared || p->appearance_ == Appearance::Appearing;
            bool childHidden = c->appearance_ == Appearance::Disappeared || c->appearance_ == Appearance::Disappearing;
            // Entering only starts appearance for a hidden child under a shown parent; anything
            // else is already in step.
            if (!parentShown || !childHidden) continue;
            c->beginAppearanceTransition(true, false);
        } else {
            // A child already disappearing with its parent ends with it.
            if (!c->isVisible()) continue;
            c->beginAppearanceTransition(false, false);
        }
        move.started.push_back(c);
    }
    return move;
}

void ViewController::didMoveWindow(WindowMove& move) {
    for (auto& c : move.started) {
        if (move.entering) {
            // Under a parent still appearing, the child appears with it when
            // its view is inside the parent's.
            auto p = c->parentViewController();
            // Such a child is left Appearing; the parent's endAppearanceTransition reaches it
            // through appearanceChildren.
            if (p && p->appearance_ == Appearance::Appearing && p->view_ && c->view_ &&
                c->view_->isDescendantOf(*p->view_))
                continue;
        }
        c->endAppearanceTransition();
    }
}

void ViewController::finishPendingTransition() {
    // pending_ is emptied before finish runs, so a finish that starts a new transition keeps its
    // fresh pending_.
    auto p = std::move(pending_);
    if (!p || p->done) return;
    p->done = true;
    if (p->timer) p->timer->invalidate();
    auto f = std::move(p->finish);
    if (f) f();
}

void ViewController::startTransition(bool animated, std::function<void()> finish) {
    finishPendingTransition();
    // Not animated: finish runs at once, after any earlier pending transition finished.
    if (!animated) {
        if (finish) finish();
        return;
    }
    auto p = std::make_shared<Pending>();
    p->finish = std::move(finish);
    std::weak_ptr<Pending> wp = p;
    // The timer holds only a weak pointer; if finishPendingTransition already ran, done stops a
    // second call. For example, dismissing 0.1 seconds into an animated present runs the present's
    // finish immediately.
    p->timer = RunLoop::main().after(kTransitionDuration, [wp] {
        auto pending = wp.lock();
        if (!pending || pending->done) return;
        pending->done = true;
        auto f = std::move(pending->finish);
        if (f) f();
    });
    pending_ = p;
    // Noted after its timer is set: the note ends no sooner than the timer.
    Animation::noteRunning(kTransitionDuration);
}

bool ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                           std::function<void()> completion) {
    // Refuses null, self, or a controller some other screen already presents.
    if (!vc || vc.get() == this || vc->presentingViewController()) return false;
    auto host = shared_from_this();
    while (auto p = host->parentViewController()) host = p;
    // As on the phone, a screen that already presents refuses a second one.
    if (host->presented_) return false;
    host->finishPendingTransition();
    host->presented_ = vc;
    vc->presenting_ = host;
    // When the host is not in a window the presented view is loaded and sized but added nowhere.
    auto window = host->isViewLoaded() ? host->view_->window() : nullptr;
    auto v = vc->view();
    auto screen = Environment::current().screenSize;
    v->setFrame({0, 0, screen.width, screen.height});
    if (window) window->addSubview(v);
    bool hostShown = host->isVisible();
    vc->beginAppearanceTransition(true, animated);
    // A host not shown gets no disappearance calls, and the finish step then leaves its view in
    // place.
    if (hostShown) host->beginAppearanceTransition(false, animated);
    std::weak_ptr<ViewController> weakHost = host;
    host->startTransition(animated, [weakHost, vc, hostShown, completion = std::move(completion)] {
        auto h = weakHost.lock();
        // Full screen: what is covered leaves the window.
        if (h && hostShown && h->isViewLoaded() && h->view_->window()) h->view_->removeFromSuperview();
        vc->endAppearanceTransition();
        if (h && hostShown) h->endAppearanceTransition();
        if (completion) completion();
    });
    return true;
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    auto host = shared_from_this();
    if (!host->presented_) {
        // A child of a container that presents: as on the phone, what the
        // container presents is what this one presents.
        auto top = host;
        while (auto p = top->parentViewController()) top = p;
        // Checked before searching presenters, so a container's presentation wins over one above
        // this child.
        if (top != host && top->presented_) {
            top->dismissViewController(animated, std::move(completion));
            return;
        }
        // Dismissing oneself: the presenter of this controller or an ancestor does it.
        std::shared_ptr<ViewController> presenter;
        for (auto c = host; c && !presenter; c = c->parentViewController()) presenter = c->presentingViewController();
        if (presenter) presenter->dismissViewController(animated, std::move(completion));
        return;
    }
    // Everything presented above this controller goes: as on the phone,
    // only the top one is dismissed (animated as asked, with its appearance
    // calls); the ones between are simply removed.
    host->finishPendingTransition();
    // Every pending transition up the chain finishes now, so none of their finish steps runs after
    // this dismissal.
    for (auto c = host->presented_; c; c = c->presented_) c->finishPendingTransition();
    std::vector<std::shared_ptr<ViewController>> between;
    // vc ends as the top of the chain and between holds the ones under it; with A presenting B
    // presenting C, dismissing from A gives between = [B] and vc = C.
    auto vc = host->presented_;
    while (vc->presented_) {
        between.push_back(vc);
        vc = vc->presented_;
    }
    auto window = vc->isViewLoaded() ? vc->view_->window() : nullptr;
    // The host reappears only if it was fully hidden and the top screen is in a window.
    bool hostWasShown = host->appearance_ == Appearance::Disappeared && window;
    for (auto& b : between)
        if (b->isViewLoaded() && b->view_->superview()) b->view_->removeFromSuperview();
    if (window && !host->view()->superview()) {  // reloaded if a memory warning dropped it
        auto screen = Environment::current().screenSize;
        host->view_->setFrame({0, 0, screen.width, screen.height});
        // Placed directly below the top screen's view, so it shows only once that view leaves.
        window->insertSubviewBelow(host->view_, vc->view_);
    }
    vc->beginAppearanceTransition(false, animated);
    if (hostWasShown) host->beginAppearanceTransition(true, animated);
    std::weak_ptr<ViewController> weakHost = host;
    host->startTransition(animated, [weakHost, vc, between, hostWasShown, completion = std::move(completion)] {
        if (vc->isViewLoaded()) vc->view_->removeFromSuperview();
        vc->endAppearanceTransition();
        vc->presenting_.reset();
        for (auto& b : between) {
            // Links into the removed chain are cleared; a link to some other controller is kept.
            if (b->presented_ == vc || std::find(between.begin(), between.end(), b->presented_) != between.end())
                b->presented_.reset();
            b->presenting_.reset();
        }
        auto h = weakHost.lock();
        if (h) {
            // The host forgets its presented controller only if it is still the chain being
            // dismissed.
            if (h->presented_ == vc || (!between.empty() && h->presented_ == between.front())) h->presented_.reset();
            if (hostWasShown) h->endAppearanceTransition();
        }
        if (completion) completion();
    });
}

}  // namespace platform::ui
