#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Control.hpp"

namespace platform::ui {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // Range in bytes of the current text, and what replaces it.
    virtual bool shouldChangeCharacters(TextField&, std::size_t /*location*/, std::size_t /*length*/,
                                        const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// An editable one-line text. Becoming first responder raises the keyboard
// (its notifications are posted), resigning lowers it, and so does the
// field leaving the window.
class TextField : public Control {
public:
    explicit TextField(Rect frame = {}) : Control(frame) {}
    ~TextField() override;

    std::string text() const { return text_; }
    // Programmatic set: no delegate question, no editing event (as on the phone).
    void setText(std::string t) { text_ = std::move(t); }
    std::string placeholder;
    bool secureTextEntry = false;
    int keyboardType = 0;
    int returnKeyType = 0;
    int borderStyle = 0;
    int clearButtonMode = 0;
    Font font = Font::system(17);
    Color textColor = Color::black();
    TextAlignment textAlignment = TextAlignment::Left;
    std::weak_ptr<TextFieldDelegate> delegate;

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    bool endEditing(bool force) override;

    // Where text is drawn and edited, from the bounds. An app-wide rule may
    // be installed (the app insets every field's text); the default is the bounds.
    virtual Rect textRectForBounds(Rect bounds) const;
    virtual Rect editingRectForBounds(Rect bounds) const;
    using RectRule = std::function<Rect(Rect bounds)>;
    static void setTextRectRule(RectRule rule);

    // Test drivers: typing asks the delegate, appends and sends EditingChanged;
    // pressReturn asks textFieldShouldReturn and sends EditingDidEndOnExit.
    bool typeText(const std::string& s);
    void clearText();
    bool pressReturn();

protected:
    // Leaving the window (its screen popped or dismissed) resigns it
    // whatever its delegate says, and lowers the keyboard.
    void didMoveToWindow() override;

private:
    bool resign(bool lowerKeyboard, bool force = false);
    std::string text_;
};

// The on-screen keyboard stand-in: who has it, and its height.
class Keyboard {
public:
    static std::shared_ptr<TextField> firstResponder();
    static bool isShown() { return firstResponder() != nullptr; }
    // Height of the keyboard's frame (points) in the notifications' payloads.
    static double height();
    static void setHeight(double h);
    // Notification names and payload keys, as the platform spells them.
    static constexpr const char* WillShow = "UIKeyboardWillShowNotification";
    static constexpr const char* DidShow = "UIKeyboardDidShowNotification";
    static constexpr const char* WillHide = "UIKeyboardWillHideNotification";
    static constexpr const char* DidHide = "UIKeyboardDidHideNotification";
    // A dictionary {"x","y","width","height"} of the end frame, in screen points.
    static constexpr const char* FrameEndKey = "UIKeyboardFrameEndUserInfoKey";
    static constexpr const char* DurationKey = "UIKeyboardAnimationDurationUserInfoKey";
};

}  // namespace platform::ui
