/*
 * Implements the buttons, pressing and dismissal that alerts and action sheets share, and keeps a
 * per-type record of every prompt shown. show() and showInView() mark a prompt visible and add it
 * to its type's registry, which visibleAlerts(), latest() and their like read back. pressButton()
 * runs the click hooks, then the dismissal hooks, reaching delegates through weak pointers. A
 * reset empties each registry.
 */
#include "platform/ui/AlertView.hpp"

#include <algorithm>

#include "platform/foundation/Environment.hpp"

namespace platform::ui {
namespace {
// Beyond this many entries, the oldest hidden prompt is dropped as each new one is recorded.
constexpr std::size_t kRecordLimit = 500;

// Declared ahead so record() can name it as a template before its definition below.
template <typename T>
std::vector<std::shared_ptr<T>>& registry();

// Records a shown prompt; a long run keeps the latest ones, visible ones always.
template <typename T>
void record(std::shared_ptr<T> p) {
    auto& list = registry<T>();
    // When the list is full and every entry is still visible, nothing is dropped and the list
    // grows past the limit.
    if (list.size() >= kRecordLimit)
        if (auto it = std::find_if(list.begin(), list.end(), [](auto& x) { return !x->isVisible(); });
            it != list.end())
            list.erase(it);
    list.push_back(std::move(p));
}

template <typename T>
std::vector<std::shared_ptr<T>>& registry() {
    // Made once per prompt type on the heap and never freed, with its reset hook registered at
    // that moment.
    static auto* list = [] {
        auto* l = new std::vector<std::shared_ptr<T>>();
        platform::shared::onReset([l] {
            // Moved out first, so the registry is already empty while the loop walks a local list;
            // clearing each onButton drops whatever the callback captured, and the prompts go with
            // old unless held elsewhere.
            auto old = std::move(*l);
            l->clear();
            for (auto& p : old) p->onButton = nullptr;
        });
        return l;
    }();
    return *list;
}
}  // namespace

long ButtonPrompt::addButtonWithTitle(const std::string& t) {
    buttons_.push_back(t);
    // Indices follow insertion: the third button added gets 2.
    return static_cast<long>(buttons_.size()) - 1;
}

std::string ButtonPrompt::buttonTitleAtIndex(long i) const {
    // An index out of range gives an empty title rather than failing.
    if (i < 0 || i >= numberOfButtons()) return "";
    return buttons_[static_cast<std::size_t>(i)];
}

void ButtonPrompt::markShown() { visible_ = true; }

bool ButtonPrompt::pressButton(long index) {
    // Ignored unless the prompt is shown and the index names a button.
    if (!visible_ || index < 0 || index >= numberOfButtons()) return false;
    // Holds the prompt alive through the callbacks, which may drop the last outside reference;
    // this needs the prompt to be owned by a shared_ptr, as make() ensures.
    auto keep = shared_from_this();
    // Order: the delegate's click, onButton, then will-dismiss, hidden, did-dismiss.
    clicked(index);
    if (onButton) {
        // A copy runs, so the callback may clear or replace onButton while it executes.
        auto cb = onButton;
        cb(*this, index);
    }
    // A delegate or callback that dismissed it already reported its dismissal.
    if (!visible_) return true;
    willDismiss(index);
    visible_ = false;
    didDismiss(index);
    return true;
}

bool ButtonPrompt::pressButton(const std::string& buttonTitle) {
    // Takes the first match: with buttons Cancel, OK, OK, pressing "OK" presses index 1.
    auto it = std::find(buttons_.begin(), buttons_.end(), buttonTitle);
    if (it == buttons_.end()) return false;
    return pressButton(static_cast<long>(it - buttons_.begin()));
}

// The animated flag is unused; the index goes to the dismissal hooks as given.
void ButtonPrompt::dismissWithClickedButtonIndex(long index, bool) {
    // Dismissing a hidden prompt does nothing, so a second call reports no second dismissal.
    if (!visible_) return;
    auto keep = shared_from_this();
    willDismiss(index);
    visible_ = false;
    didDismiss(index);
}

std::shared_ptr<AlertView> AlertView::make(std::string title, std::string message,
                                           std::weak_ptr<AlertViewDelegate> delegate, const std::string& cancel,
                                           const std::vector<std::string>& others) {
    auto a = std::make_shared<AlertView>();
    a->title = std::move(title);
    a->message = std::move(message);
    a->delegate = std::move(delegate);
    // Example: cancel "Cancel" with others OK and Retry gives cancel 0 and first other 1; an empty
    // cancel leaves cancel at -1 and puts OK at 0.
    if (!cancel.empty()) a->cancel_ = a->addButtonWithTitle(cancel);
    for (auto& o : others) {
        long i = a->addButtonWithTitle(o);
        if (a->firstOther_ < 0) a->firstOther_ = i;
    }
    return a;
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(long i) {
    // The secure and plain text styles have one field, login-and-password two, the default none.
    long count = alertViewStyle == Style::Default ? 0 : alertViewStyle == Style::LoginAndPasswordInput ? 2 : 1;
    if (i < 0 || i >= count) return nullptr;
    // Fields are made on first request, up to the style's count; in the two-field style only the
    // second is secure.
    while (static_cast<long>(fields_.size()) < count) {
        auto f = View::make<TextField>(Rect{0, 0, 260, 30});
        f->secureTextEntry = alertViewStyle == Style::SecureTextInput ||
                             (alertViewStyle == Style::LoginAndPasswordInput && fields_.size() == 1);
        fields_.push_back(f);
    }
    return fields_[static_cast<std::size_t>(i)];
}

void AlertView::show() {
    // Showing a visible alert again does nothing; one shown again after dismissal is recorded
    // again, so the history can hold it twice.
    if (isVisible()) return;
    markShown();
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    record(self);
}

// Delegates are held weakly: a released delegate hears nothing.
void AlertView::clicked(long index) {
    if (auto d = delegate.lock()) d->clickedButtonAtIndex(*this, index);
}
void AlertView::willDismiss(long index) {
    if (auto d = delegate.lock()) d->willDismissWithButtonIndex(*this, index);
}
void AlertView::didDismiss(long index) {
    if (auto d = delegate.lock()) d->didDismissWithButtonIndex(*this, index);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() {
    std::vector<std::shared_ptr<AlertView>> out;
    // Registry order is the order of showing, so the result runs oldest first.
    for (auto& a : registry<AlertView>())
        if (a->isVisible()) out.push_back(a);
    return out;
}
std::shared_ptr<AlertView> AlertView::latest() {
    auto& r = registry<AlertView>();
    // The last alert shown, visible or not; null when none has been shown since the last reset.
    return r.empty() ? nullptr : r.back();
}
// Returns a copy, so later showings don't alter it.
std::vector<std::shared_ptr<AlertView>> AlertView::shownHistory() { return registry<AlertView>(); }

std::shared_ptr<ActionSheet> ActionSheet::make(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                                               const std::string& cancel, const std::string& destructive,
                                               const std::vector<std::string>& others) {
    auto s = std::make_shared<ActionSheet>();
    s->title = std::move(title);
    s->delegate = std::move(delegate);
    // Example: destructive "Delete", others "Share", cancel "Cancel" give indices 0, 1, 2; without
    // a destructive title, Share starts at 0.
    if (!destructive.empty()) s->destructive_ = s->addButtonWithTitle(destructive);
    for (auto& o : others) s->addButtonWithTitle(o);
    if (!cancel.empty()) s->cancel_ = s->addButtonWithTitle(cancel);
    return s;
}

void ActionSheet::showInView(const std::shared_ptr<View>& view) {
    if (isVisible()) return;
    // Held weakly: shownInView() turns null once the view is freed.
    view_ = view;
    markShown();
    record(std::static_pointer_cast<ActionSheet>(shared_from_this()));
}

void ActionSheet::clicked(long index) {
    if (auto d = delegate.lock()) d->clickedButtonAtIndex(*this, index);
}
// Action sheets keep the base's empty will-dismiss, so their delegate hears only the click and the
// did-dismiss.
void ActionSheet::didDismiss(long index) {
    if (auto d = delegate.lock()) d->didDismissWithButtonIndex(*this, index);
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() {
    std::vector<std::shared_ptr<ActionSheet>> out;
    for (auto& a : registry<ActionSheet>())
        if (a->isVisible()) out.push_back(a);
    return out;
}
std::shared_ptr<ActionSheet> ActionSheet::latest() {
    auto& r = registry<ActionSheet>();
    return r.empty() ? nullptr : r.back();
}

}  // namespace platform::ui
