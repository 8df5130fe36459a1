/*
 * Keeps one process-wide keyboard state and drives focus changes through it: the field that is
 * first responder, the keyboard height and an optional text rect rule. becomeFirstResponder asks
 * the delegate and resigns the previous field without lowering the keyboard. It posts the show
 * pair only when no field held focus. resign clears the responder, then posts the hide pair around
 * the delegate's did-end call and the EditingDidEnd event. A reset of the shared instances drops
 * the responder and restores the 216-point height, but keeps the rule.
 */
#include "platform/ui/TextField.hpp"

#include "platform/foundation/NotificationCenter.hpp"

namespace platform::ui {
namespace {
struct KeyboardState {
    std::weak_ptr<TextField> responder;
    double height = 216;
    TextField::RectRule rule;
};
KeyboardState& kb() {
    // Allocated once and never deleted, so it outlives static destruction.
    static KeyboardState* s = [] {
        auto* st = new KeyboardState();
        platform::shared::onReset([st] {
            st->responder.reset();
            st->height = 216;
        });
        return st;
    }();
    return *s;
}

void postKeyboard(const char* name, bool showing) {
    auto screen = Environment::current().screenSize;
    double h = kb().height;
    // For example, a 568-point screen with h 216 gives y 352 when showing and y 568, just below
    // the screen, when hiding.
    Dictionary frame{{"x", 0.0}, {"y", showing ? screen.height - h : screen.height},
                     {"width", screen.width}, {"height", h}};
    NotificationCenter::defaultCenter().post(
        name, nullptr, Dictionary{{Keyboard::FrameEndKey, frame}, {Keyboard::DurationKey, 0.25}});
}
}  // namespace

TextField::~TextField() = default;

std::shared_ptr<TextField> Keyboard::firstResponder() { return kb().responder.lock(); }
double Keyboard::height() { return kb().height; }
void Keyboard::setHeight(double h) { kb().height = h; }

void TextField::setTextRectRule(RectRule rule) { kb().rule = std::move(rule); }

Rect TextField::textRectForBounds(Rect b) const { return kb().rule ? kb().rule(b) : b; }
Rect TextField::editingRectForBounds(Rect b) const { return kb().rule ? kb().rule(b) : b; }

bool TextField::isFirstResponder() const { return kb().responder.lock().get() == this; }

bool TextField::becomeFirstResponder() {
    // An existing first responder returns true without asking the delegate or posting anything.
    if (isFirstResponder()) return true;
    if (!enabled() || hidden) return false;
    // The weak responder slot points at this object, so it needs this shared pointer.
    auto self = std::static_pointer_cast<TextField>(shared_from_this());
    auto d = delegate.lock();
    if (d && !d->textFieldShouldBeginEditing(*this)) return false;
    auto previous = kb().responder.lock();
    // Focus moving between fields keeps the keyboard up: no hide/show pair.
    if (previous && !previous->resign(false)) return false;
    // wasShown is true when focus moves from another field, so neither show notification is
    // posted.
    bool wasShown = previous != nullptr;
    kb().responder = self;
    if (!wasShown) postKeyboard(Keyboard::WillShow, true);
    if (d) d->textFieldDidBeginEditing(*this);
    sendActions(ControlEvent::EditingDidBegin);
    if (!wasShown) postKeyboard(Keyboard::DidShow, true);
    return true;
}

bool TextField::resignFirstResponder() { return resign(true); }

void TextField::didMoveToWindow() {
    Control::didMoveToWindow();
    // Forced: the delegate cannot refuse when the field leaves its window.
    if (!window() && isFirstResponder()) resign(true, true);
}

bool TextField::resign(bool lowerKeyboard, bool force) {
    if (!isFirstResponder()) return true;
    // Holds the field alive while the delegate and the actions run, since they may drop the last
    // outside reference.
    auto keep = shared_from_this();
    auto d = delegate.lock();
    if (!force && d && !d->textFieldShouldEndEditing(*this)) return false;
    // Cleared before any callback, so the callbacks see the field as no longer first responder.
    kb().responder.reset();
    if (lowerKeyboard) postKeyboard(Keyboard::WillHide, false);
    if (d) d->textFieldDidEndEditing(*this);
    sendActions(ControlEvent::EditingDidEnd);
    if (lowerKeyboard) postKeyboard(Keyboard::DidHide, false);
    return true;
}

bool TextField::endEditing(bool force) {
    // Descendants end editing first, and any is true if one of them or this field did.
    bool any = Control::endEditing(force);
    if (isFirstResponder()) {
        if (force) {
            // The delegate is detached so that textFieldShouldEndEditing cannot refuse.
            // textFieldDidEndEditing is skipped as well. The delegate is restored afterward.
            auto d = delegate;
            delegate.reset();
            resignFirstResponder();
            delegate = d;
        } else {
            resignFirstResponder();
        }
        any = true;
    }
    return any;
}

bool TextField::typeText(const std::string& s) {
    // Typing focuses the field first, and fails if focus is refused.
    if (!isFirstResponder() && !becomeFirstResponder()) return false;
    auto d = delegate.lock();
    // Asks about an insertion at the end. For text "ab" typing "c", the call is (2, 0, "c").
    if (d && !d->shouldChangeCharacters(*this, text_.size(), 0, s)) return false;
    text_ += s;
    sendActions(ControlEvent::EditingChanged);
    return true;
}

void TextField::clearText() {
    auto d = delegate.lock();
    // Asks to replace the whole text with nothing, for example (0, 5, "") for five bytes.
    if (d && !d->shouldChangeCharacters(*this, 0, text_.size(), "")) return;
    text_.clear();
    sendActions(ControlEvent::EditingChanged);
}

bool TextField::pressReturn() {
    auto keep = shared_from_this();
    auto d = delegate.lock();
    // With no delegate, return is accepted. Return does not resign the field.
    bool ok = d ? d->textFieldShouldReturn(*this) : true;
    if (ok) sendActions(ControlEvent::EditingDidEndOnExit);
    return ok;
}

}  // namespace platform::ui
