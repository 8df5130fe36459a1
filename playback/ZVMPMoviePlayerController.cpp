/*
 * Builds the movie player with a double-tap gesture on its swipable subviews that toggles its own
 * rotated full screen. Toggling on brings the view to the front and animates it, turned a quarter
 * turn, over the application frame with full-screen controls. Toggling off, or existFullScreen,
 * restores embedded controls, puts the view back just above the backdrop (or at the back) and
 * animates it to its superview's width and videoHeight_. Every animation and gesture holds the
 * player weakly, so one released meanwhile is left alone.
 */
#include "playback/ZVMPMoviePlayerController.hpp"

#include "platform/ui/Animation.hpp"
#include "platform/ui/Application.hpp"

using platform::media::MovieControlStyleEmbedded;
using platform::media::MovieControlStyleFullscreen;
using platform::media::MovieSwipableView;
using platform::ui::Animation;
using platform::ui::Application;
using platform::ui::GestureRecognizer;
using platform::ui::Rect;
using platform::ui::Transform;

// The gesture is added after make_shared because addTwoTapGesture calls shared_from_this, which
// needs an owning shared_ptr to exist already.
std::shared_ptr<ZVMPMoviePlayerController> ZVMPMoviePlayerController::create() {
    auto player = std::make_shared<ZVMPMoviePlayerController>();
    player->addTwoTapGesture();
    return player;
}

void ZVMPMoviePlayerController::addTwoTapGesture() {
    std::weak_ptr<ZVMPMoviePlayerController> weak =
        std::static_pointer_cast<ZVMPMoviePlayerController>(shared_from_this());
    // Each MovieSwipableView subview gets its own double-tap recognizer; other subviews get none.
    for (auto& subview : view()->subviews()) {
        if (!std::dynamic_pointer_cast<MovieSwipableView>(subview)) continue;
        auto tap = std::make_shared<GestureRecognizer>(GestureRecognizer::Kind::Tap, [weak](GestureRecognizer&) {
            if (auto me = weak.lock()) me->twoTapVideo();
        });
        tap->numberOfTapsRequired = 2;
        subview->addGestureRecognizer(tap);
    }
}

void ZVMPMoviePlayerController::twoTapVideo() {
    // The frame the page is laid out in, before the status bar goes.
    const Rect frame = Application::shared().applicationFrame();
    isVideoFullscreen_ = !isVideoFullscreen_;
    Application::shared().setStatusBarHidden(isVideoFullscreen_, true);
    auto v = view();
    auto super = v->superview();
    if (!isVideoFullscreen_) {
        setControlStyle(MovieControlStyleEmbedded);
        placeBehindPage();
        animateBackIntoPage();
        return;
    }
    if (super) super->bringSubviewToFront(v);
    std::weak_ptr<ZVMPMoviePlayerController> weak =
        std::static_pointer_cast<ZVMPMoviePlayerController>(shared_from_this());
    Animation::animate(kAnimationDuration, [weak, frame] {
        auto me = weak.lock();
        if (!me) return;
        auto view = me->view();
        if (auto s = view->superview()) s->bringSubviewToFront(view);
        // The sides exchanged: after the quarter turn it covers the frame.
        view->setBounds({0, 0, frame.height, frame.width});
        view->setCenter({frame.width / 2, frame.height / 2});
        view->setTransform(Transform::rotate(kQuarterTurn));
        me->setControlStyle(MovieControlStyleFullscreen);
    });
}

// Unlike the toggle, this ignores the current flag, so on an embedded player it only lays the view
// out again.
void ZVMPMoviePlayerController::existFullScreen() {
    isVideoFullscreen_ = false;
    Application::shared().setStatusBarHidden(false, true);
    setControlStyle(MovieControlStyleEmbedded);
    placeBehindPage();
    animateBackIntoPage();
}

void ZVMPMoviePlayerController::placeBehindPage() {
    auto v = view();
    auto super = v->superview();
    if (!super) return;
    auto backdrop = backdrop_.lock();
    // The backdrop anchors the view only while it is still a sibling and not the view itself;
    // otherwise the view goes to the back.
    if (backdrop && backdrop != v && backdrop->superview() == super) super->insertSubviewAbove(v, backdrop);
    else super->sendSubviewToBack(v);
}

void ZVMPMoviePlayerController::animateBackIntoPage() {
    std::weak_ptr<ZVMPMoviePlayerController> weak =
        std::static_pointer_cast<ZVMPMoviePlayerController>(shared_from_this());
    Animation::animate(kAnimationDuration, [weak] {
        auto me = weak.lock();
        if (!me) return;
        auto view = me->view();
        view->setTransform(Transform::rotate(0));
        // A detached view keeps its own width.
        double width = view->superview() ? view->superview()->frame().width : view->frame().width;
        view->setFrame({0, 0, width, me->videoHeight_});
    });
}
