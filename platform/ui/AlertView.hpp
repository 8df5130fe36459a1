#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TextField.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {

// What an alert and an action sheet share: titled buttons, a tag, a
// callback, and the user pressing a button (then it goes away).
class ButtonPrompt : public std::enable_shared_from_this<ButtonPrompt> {
public:
    virtual ~ButtonPrompt() = default;
    std::string title;
    int tag = 0;
    // Runs when a button is pressed, with its index (besides any delegate).
    std::function<void(ButtonPrompt&, long index)> onButton;

    long addButtonWithTitle(const std::string& t);
    long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
    std::string buttonTitleAtIndex(long i) const;
    long cancelButtonIndex() const { return cancel_; }
    bool isVisible() const { return visible_; }
    // What a person calls it ("alert", "action sheet"), as the outline names it.
    virtual std::string kindName() const = 0;

    // Test drivers: press by index, or by title (the first button so titled).
    bool pressButton(long index);
    bool pressButton(const std::string& buttonTitle);
    // Dismissed by the program: no click is reported.
    void dismissWithClickedButtonIndex(long index, bool animated);

protected:
    virtual void clicked(long index) = 0;
    virtual void willDismiss(long) {}
    virtual void didDismiss(long) {}
    void markShown();
    std::vector<std::string> buttons_;
    long cancel_ = -1;
    bool visible_ = false;
};

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView&, long) {}
    virtual void willDismissWithButtonIndex(AlertView&, long) {}
    virtual void didDismissWithButtonIndex(AlertView&, long) {}
};

// Button order as on the phone: the cancel button first, then the others.
class AlertView : public ButtonPrompt {
public:
    enum class Style { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };
    static std::shared_ptr<AlertView> make(std::string title, std::string message,
                                           std::weak_ptr<AlertViewDelegate> delegate, const std::string& cancel,
                                           const std::vector<std::string>& others = {});

    std::string message;
    std::weak_ptr<AlertViewDelegate> delegate;
    Style alertViewStyle = Style::Default;
    long firstOtherButtonIndex() const { return firstOther_; }
    // The input fields of the text styles (made on first use).
    std::shared_ptr<TextField> textFieldAtIndex(long i);

    void show();
    std::string kindName() const override { return "alert"; }
    // Alerts on screen, oldest first, and the last one shown (recorded until reset).
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    static std::shared_ptr<AlertView> latest();
    static std::vector<std::shared_ptr<AlertView>> shownHistory();

protected:
    void clicked(long index) override;
    void willDismiss(long index) override;
    void didDismiss(long index) override;

private:
    long firstOther_ = -1;
    std::vector<std::shared_ptr<TextField>> fields_;
};

class ActionSheet;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet&, long) {}
    virtual void didDismissWithButtonIndex(ActionSheet&, long) {}
};

// Button order as on the phone: destructive, the others, cancel last.
class ActionSheet : public ButtonPrompt {
public:
    static std::shared_ptr<ActionSheet> make(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                                             const std::string& cancel, const std::string& destructive,
                                             const std::vector<std::string>& others = {});
    std::weak_ptr<ActionSheetDelegate> delegate;
    long destructiveButtonIndex() const { return destructive_; }
    void showInView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> shownInView() const { return view_.lock(); }
    std::string kindName() const override { return "action sheet"; }

    static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();
    static std::shared_ptr<ActionSheet> latest();

protected:
    void clicked(long index) override;
    void didDismiss(long index) override;

private:
    long destructive_ = -1;
    std::weak_ptr<View> view_;
};

}  // namespace platform::ui
