#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Label.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {

enum class ControlEvent {
    TouchDown,
    TouchUpInside,
    ValueChanged,
    EditingDidBegin,
    EditingChanged,
    EditingDidEnd,
    EditingDidEndOnExit,
};

// Bit set of a control's state; titles and images are kept per state.
enum ControlState : unsigned { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };

// A view that sends target-action messages. A target is held weakly: once
// it is gone its actions no longer run.
class Control : public View {
public:
    using View::View;
    using Action = std::function<void(Control& sender)>;

    void addTarget(Action action, ControlEvent event, std::weak_ptr<const void> target = {});
    void removeAllTargets() { targets_.clear(); }
    std::size_t targetCount(ControlEvent event) const;
    void sendActions(ControlEvent event);

    bool enabled() const { return enabled_; }
    virtual void setEnabled(bool e) { enabled_ = e; }
    bool selected() const { return selected_; }
    virtual void setSelected(bool s) { selected_ = s; }
    bool highlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h) { highlighted_ = h; }
    unsigned state() const;
    // Whether a touch can reach it: enabled, interactive and shown.
    bool acceptsTouches() const;

private:
    struct Target {
        Action action;
        ControlEvent event;
        std::weak_ptr<const void> target;
        bool hasTarget;
    };
    std::vector<Target> targets_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
};

class Button : public Control {
public:
    enum class Type { Custom = 0, System = 1 };
    explicit Button(Rect frame = {}, Type type = Type::Custom);

    Type buttonType() const { return type_; }
    void setTitle(const std::string& title, unsigned state = Normal);
    std::string titleForState(unsigned state) const;
    std::string currentTitle() const { return titleForState(state()); }
    void setTitleColor(Color c, unsigned state = Normal);
    Color titleColorForState(unsigned state) const;
    Color currentTitleColor() const { return titleColorForState(state()); }
    void setImage(std::optional<Image> image, unsigned state = Normal);
    std::optional<Image> imageForState(unsigned state) const;
    std::optional<Image> currentImage() const { return imageForState(state()); }
    void setBackgroundImage(std::optional<Image> image, unsigned state = Normal);
    std::optional<Image> backgroundImageForState(unsigned state) const;

    // The label that shows the current title (font, alignment).
    std::shared_ptr<Label> titleLabel();
    EdgeInsets contentEdgeInsets;
    EdgeInsets titleEdgeInsets;
    EdgeInsets imageEdgeInsets;
    bool showsTouchWhenHighlighted = false;
    bool adjustsImageWhenHighlighted = true;
    bool adjustsImageWhenDisabled = true;

    // Test driver: a touch down and up inside; false when the button takes no touches.
    bool tap();

    void setSelected(bool s) override;
    void setEnabled(bool e) override;
    void setHighlighted(bool h) override;

private:
    template <typename T>
    static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state);
    void refreshLabel();
    Type type_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, std::optional<Image>> images_;
    std::map<unsigned, std::optional<Image>> backgrounds_;
    std::shared_ptr<Label> titleLabel_;
};

}  // namespace platform::ui
