#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.hpp"

namespace platform::ui {

class View;
class ViewController;
class Window;

// What a custom drawing routine asked for; nothing is rasterised.
struct DrawCommand {
    enum class Kind { Fill, Stroke, Text, Image };
    Kind kind = Kind::Fill;
    Rect rect;
    Color color;
    double lineWidth = 1;
    std::string text;
    bool operator==(const DrawCommand&) const = default;
};

class DrawingContext {
public:
    void setFillColor(Color c) { fill_ = c; }
    void setStrokeColor(Color c) { stroke_ = c; }
    void setLineWidth(double w) { lineWidth_ = w; }
    void fillRect(Rect r) { commands_.push_back({DrawCommand::Kind::Fill, r, fill_, lineWidth_, {}}); }
    void strokeRect(Rect r) { commands_.push_back({DrawCommand::Kind::Stroke, r, stroke_, lineWidth_, {}}); }
    void drawText(const std::string& t, Rect r) {
        commands_.push_back({DrawCommand::Kind::Text, r, fill_, lineWidth_, t});
    }
    const std::vector<DrawCommand>& commands() const { return commands_; }

private:
    Color fill_ = Color::black();
    Color stroke_ = Color::black();
    double lineWidth_ = 1;  // the platform's default line width
    std::vector<DrawCommand> commands_;
};

// A tap (or other) recogniser attached to a view; tests fire it.
class GestureRecognizer {
public:
    enum class Kind { Tap, Pan, Swipe, LongPress };
    GestureRecognizer(Kind kind, std::function<void(GestureRecognizer&)> action)
        : kind_(kind), action_(std::move(action)) {}
    Kind kind() const { return kind_; }
    int numberOfTapsRequired = 1;
    bool enabled = true;
    std::shared_ptr<View> view() const { return view_.lock(); }
    Point location;  // where the last gesture happened, in the view
    // Plays the gesture: runs the action when the recogniser and its view accept touches.
    bool fire(Point at = {});

private:
    friend class View;
    Kind kind_;
    std::function<void(GestureRecognizer&)> action_;
    std::weak_ptr<View> view_;
};

// The base of everything on screen: a frame in its superview's
// coordinates, bounds, ordered subviews and the visual attributes.
class View : public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    template <typename T = View, typename... A>
    static std::shared_ptr<T> make(A&&... a) {
        return std::make_shared<T>(std::forward<A>(a)...);
    }

    // Geometry. Setting the frame keeps the centre in step and vice versa.
    Rect frame() const { return frame_; }
    virtual void setFrame(Rect f);
    Rect bounds() const { return {boundsOrigin_.x, boundsOrigin_.y, frame_.width, frame_.height}; }
    void setBounds(Rect b);
    Point center() const { return frame_.center(); }
    void setCenter(Point c);
    Transform transform() const { return transform_; }
    void setTransform(Transform t) { transform_ = t; }

    int tag = 0;
    bool hidden = false;
    double alpha = 1;
    std::optional<Color> backgroundColor;
    bool userInteractionEnabled = true;
    bool clipsToBounds = false;
    bool opaque = true;
    double cornerRadius = 0;
    double borderWidth = 0;
    Color borderColor = Color::black();
    bool autoresizesSubviews = true;
    int contentMode = 0;

    // How the view follows a change of its superview's size, as the phone's
    // autoresizing does: the flexible parts of each axis (margins, size)
    // share the change in proportion to their sizes. None by default.
    static constexpr unsigned FlexibleLeftMargin = 1;
    static constexpr unsigned FlexibleWidth = 2;
    static constexpr unsigned FlexibleRightMargin = 4;
    static constexpr unsigned FlexibleTopMargin = 8;
    static constexpr unsigned FlexibleHeight = 16;
    static constexpr unsigned FlexibleBottomMargin = 32;
    unsigned autoresizingMask = 0;

    // Subviews, back to front.
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    void addSubview(const std::shared_ptr<View>& v);
    void insertSubview(const std::shared_ptr<View>& v, std::size_t index);
    void insertSubviewBelow(const std::shared_ptr<View>& v, const std::shared_ptr<View>& sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& v, const std::shared_ptr<View>& sibling);
    void bringSubviewToFront(const std::shared_ptr<View>& v);
    void sendSubviewToBack(const std::shared_ptr<View>& v);
    void removeFromSuperview();
    bool isDescendantOf(const View& other) const;
    // Depth first, the view itself included (as the phone does).
    std::shared_ptr<View> viewWithTag(int t);
    // The first descendant (or self) of a C++ type.
    template <typename T>
    std::shared_ptr<T> find() {
        if (auto me = std::dynamic_pointer_cast<T>(shared_from_this())) return me;
        for (auto& s : subviews_)
            if (auto f = s->find<T>()) return f;
        return nullptr;
    }

    // Coordinates between views of one tree (transforms are not applied);
    // none as the other view means the window (the root of the tree).
    Point convertPoint(Point p, const std::shared_ptr<const View>& to) const;
    Rect convertRect(Rect r, const std::shared_ptr<const View>& to) const;

    // The window the view is in, or none when it is off screen.
    std::shared_ptr<Window> window() const;
    // Visible means in a window, and neither it nor an ancestor is hidden.
    bool isVisibleOnScreen() const;

    // The controller whose root view this is (the view's next responder).
    std::shared_ptr<ViewController> owningViewController() const { return controller_.lock(); }

    // The front-most visible view taking touches that holds the point (in
    // this view's bounds coordinates), this view included; none when the
    // point is outside or this view takes no touches. Transforms are not applied.
    std::shared_ptr<View> hitTest(Point p);

    // Gestures.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }
    // Test driver: fires the view's first tap recogniser wanting that many
    // taps; false when none accepted.
    bool tapGesture(int taps = 1);

    // Custom drawing: display() runs draw() on the bounds and keeps what it recorded.
    virtual void draw(DrawingContext& ctx, Rect rect);
    void setNeedsDisplay() { needsDisplay_ = true; }
    bool needsDisplay() const { return needsDisplay_; }
    const std::vector<DrawCommand>& display();
    const std::vector<DrawCommand>& drawnCommands() const { return drawn_; }

    // Layout: layoutIfNeeded() runs layoutSubviews() once after setNeedsLayout().
    void setNeedsLayout() { needsLayout_ = true; }
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size) const { return frame_.size(); }
    void sizeToFit();

    // Hooks for subclasses.
    virtual void willMoveToSuperview(const std::shared_ptr<View>&) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    virtual void awakeFromNib() {}

    // Resigns first responder anywhere below (and at) this view.
    virtual bool endEditing(bool force);

protected:
    virtual void boundsDidChange() {}
    // The superview is being destroyed while this view lives on (someone
    // else holds it); it is no longer in any tree.
    virtual void superviewWasDestroyed() {}
    Point boundsOrigin_;

private:
    friend class ViewController;
    void notifyMovedToWindow();
    // After this view's size changed: the subviews follow by their masks.
    void resizeSubviews(Size oldSize);
    void resizeWithOldSuperviewSize(Size oldSize, Size newSize);
    Rect frame_;
    Transform transform_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<View> superview_;
    std::weak_ptr<ViewController> controller_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
    std::vector<DrawCommand> drawn_;
    bool needsDisplay_ = true;
    bool needsLayout_ = true;
};

}  // namespace platform::ui
