#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {

// A progress overlay ("HUD") on a host view: a busy indicator, a progress
// value, or text only, with a main and a detail line. Several may be shown
// at once; nothing replaces another. Every toast shown is recorded until
// the shared instances reset (the latest 500 in a long run, showing or
// not), so tests can ask what the user saw. A toast still showing, with
// no hide pending, whose host view is destroyed is released: it leaves the
// records and its completion (with what it captured) is dropped unrun.
class Toast : public View {
public:
    enum class Mode { Indeterminate, Determinate, AnnularDeterminate, CustomView, Text };

    explicit Toast(Rect frame = {}) : View(frame) { opaque = false; }
    // Adds a new toast over the host's bounds and shows it.
    static std::shared_ptr<Toast> show(const std::shared_ptr<View>& host, bool animated = true);

    Mode mode = Mode::Indeterminate;
    std::string labelText;
    std::string detailsLabelText;
    float progress = 0;
    std::shared_ptr<View> customView;
    bool removeFromSuperViewOnHide = true;
    bool dimBackground = false;
    double yOffset = 0;
    std::function<void()> completion;  // after it is hidden

    // Hides now, or after a delay on the run loop's clock.
    void hide(bool animated);
    void hide(bool animated, double afterDelay);
    bool isShowing() const { return showing_; }
    double shownAt() const { return shownAt_; }
    // The delay asked of the last hide(animated, delay); negative when none.
    double hideDelay() const { return hideDelay_; }
    std::shared_ptr<View> hostView() const { return host_.lock(); }
    // Every text the toast showed, main or detail line, in order (a progress
    // toast's changing text shows here).
    const std::vector<std::string>& textHistory() const { return texts_; }
    void setLabelText(std::string t);
    void setDetailsLabelText(std::string t);

    // Recorded toasts, oldest first.
    static std::vector<std::shared_ptr<Toast>> all();
    static std::vector<std::shared_ptr<Toast>> showing();
    static std::shared_ptr<Toast> latest();

protected:
    void superviewWasDestroyed() override;

private:
    std::weak_ptr<View> host_;
    bool showing_ = false;
    double shownAt_ = 0;
    double hideDelay_ = -1;
    std::shared_ptr<Timer> hideTimer_;
    std::vector<std::string> texts_;
};

}  // namespace platform::ui
