/*
 * Implements target-action dispatch and the bit set of state for controls, and per-state titles,
 * colours and images for buttons. Actions are kept in a list with their event and an optional
 * weakly held target. sendActions runs a snapshot of that list, skipping actions whose target has
 * gone. Each button setter stores a value per state and refreshes the title label. Reads resolve a
 * state through exact match, then single bits, then Normal. tap() drives highlight and the two
 * touch events in order.
 */
#include "platform/ui/Control.hpp"

#include "platform/ui/Observable.hpp"

namespace platform::ui {

void Control::addTarget(Action action, ControlEvent event, std::weak_ptr<const void> target) {
    // Records whether a target was given, so that later only actions tied to a target are dropped
    // when it expires; actions added without one always run.
    bool has = hasOwner(target);
    targets_.push_back({std::move(action), event, std::move(target), has});
}

std::size_t Control::targetCount(ControlEvent event) const {
    std::size_t n = 0;
    for (auto& t : targets_)
        if (t.event == event && (!t.hasTarget || !t.target.expired())) ++n;
    return n;
}

void Control::sendActions(ControlEvent event) {
    // Holds the control alive in case an action drops the last outside reference to it.
    auto keep = shared_from_this();
    auto copy = targets_;  // an action may add or remove targets
    for (auto& t : copy) {
        if (t.event != event) continue;
        // Holds the target alive while its action runs.
        std::shared_ptr<const void> alive;
        if (t.hasTarget) {
            alive = t.target.lock();
            if (!alive) continue;
        }
        if (t.action) t.action(*this);
    }
}

unsigned Control::state() const {
    // Example: highlighted and selected yields 1 | 4 = 5.
    unsigned s = Normal;
    if (highlighted_) s |= Highlighted;
    if (!enabled_) s |= Disabled;
    if (selected_) s |= Selected;
    return s;
}

bool Control::acceptsTouches() const {
    return enabled_ && userInteractionEnabled && !hidden && alpha > 0.01;
}

Button::Button(Rect frame, Type type) : Control(frame), type_(type) {}

template <typename T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
    // Exact state first. Otherwise the single bits are tried in the order Selected, Highlighted,
    // Disabled. For state 5 with no entry for 5, a Selected entry wins over a Highlighted one.
    if (auto it = m.find(state); it != m.end()) return it->second;
    // As on the phone: a combined state falls back to its parts, then to normal.
    for (unsigned part : {unsigned(Selected), unsigned(Highlighted), unsigned(Disabled)})
        if (state & part)
            if (auto it = m.find(part); it != m.end()) return it->second;
    if (auto it = m.find(Normal); it != m.end()) return it->second;
    return std::nullopt;
}

void Button::setTitle(const std::string& title, unsigned state) {
    titles_[state] = title;
    refreshLabel();
}
// An empty title when neither the state, its bits nor Normal has one.
std::string Button::titleForState(unsigned state) const { return lookup(titles_, state).value_or(""); }
void Button::setTitleColor(Color c, unsigned state) {
    titleColors_[state] = c;
    refreshLabel();
}
Color Button::titleColorForState(unsigned state) const {
    // With no colour set, System buttons get a fixed tinted colour and other buttons get white.
    return lookup(titleColors_, state).value_or(type_ == Type::System ? Color{0, 0.478f, 1, 1} : Color::white());
}
void Button::setImage(std::optional<Image> image, unsigned state) { images_[state] = std::move(image); }
std::optional<Image> Button::imageForState(unsigned state) const {
    auto v = lookup(images_, state);
    // An entry set explicitly to no image counts as found, so it stops the fallback and yields no
    // image.
    return v ? *v : std::nullopt;
}
void Button::setBackgroundImage(std::optional<Image> image, unsigned state) { backgrounds_[state] = std::move(image); }
std::optional<Image> Button::backgroundImageForState(unsigned state) const {
    auto v = lookup(backgrounds_, state);
    return v ? *v : std::nullopt;
}

std::shared_ptr<Label> Button::titleLabel() {
    // Created on first request at the button's current bounds, then filled from the current state.
    if (!titleLabel_) {
        titleLabel_ = View::make<Label>(bounds());
        titleLabel_->font = Font::system(15);
        titleLabel_->textAlignment = TextAlignment::Center;
        addSubview(titleLabel_);
        refreshLabel();
    }
    return titleLabel_;
}

void Button::refreshLabel() {
    // Before the label exists, setters only store values; the label picks them up when created.
    if (!titleLabel_) return;
    titleLabel_->text = currentTitle();
    titleLabel_->textColor = currentTitleColor();
}

void Button::setSelected(bool s) {
    // A state change can change which title and colour apply, so the label is refreshed after
    // each.
    Control::setSelected(s);
    refreshLabel();
}
void Button::setEnabled(bool e) {
    Control::setEnabled(e);
    refreshLabel();
}
void Button::setHighlighted(bool h) {
    Control::setHighlighted(h);
    refreshLabel();
}

bool Button::tap() {
    // Disabled, non-interactive, hidden or nearly transparent buttons report false and send
    // nothing.
    if (!acceptsTouches()) return false;
    auto keep = shared_from_this();
    // TouchDown actions see the Highlighted state and TouchUpInside actions see it cleared.
    setHighlighted(true);
    sendActions(ControlEvent::TouchDown);
    setHighlighted(false);
    sendActions(ControlEvent::TouchUpInside);
    return true;
}

}  // namespace platform::ui
