#pragma once
#include <memory>
#include <vector>

#include "platform/ui/Observable.hpp"
#include "platform/ui/ViewController.hpp"

namespace platform::ui {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController&, const std::shared_ptr<ViewController>&) { return true; }
    virtual void didSelectViewController(TabBarController&, const std::shared_ptr<ViewController>&) {}
};

struct TabBar {
    std::optional<Color> tintColor;
    std::optional<Color> barTintColor;
    std::optional<Color> selectedImageTintColor;
    std::optional<Image> backgroundImage;
    std::optional<Image> selectionIndicatorImage;
    bool hidden = false;
    double height = 49;
};

// Tabs; only the selected child's view is shown. The selected index is
// observable (every set tells its observers at once).
class TabBarController : public ViewController {
public:
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
    long selectedIndex() const { return selected_.get(); }
    // Programmatic selection: no delegate question. Out-of-range is ignored.
    void setSelectedIndex(long i);
    std::shared_ptr<ViewController> selectedViewController() const;
    Observable<long>::Id observeSelectedIndex(Observable<long>::Handler h, std::weak_ptr<const void> owner = {}) {
        return selected_.observe(std::move(h), std::move(owner));
    }
    TabBar& tabBar() { return bar_; }
    std::weak_ptr<TabBarControllerDelegate> delegate;

    // Test driver: the user taps tab i (asks the delegate first).
    bool tapTab(long i);

    void loadView() override;

    // It runs its children's appearance calls itself.
    bool managesChildAppearance() const override { return true; }

protected:
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

private:
    void showSelected(std::shared_ptr<ViewController> from);
    std::vector<std::shared_ptr<ViewController>> tabs_;
    Observable<long> selected_{0};
    TabBar bar_;
};

}  // namespace platform::ui
