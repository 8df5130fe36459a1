#include "screens/settings/ShareSettingsViewController.hpp"

#include <cstdio>

#include "core/store/UserModel.hpp"
#include "core/util/Tools.hpp"
#include "platform/services/SharingKit.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "screens/settings/BackBarButton.hpp"

using platform::SharingKit;
using platform::ui::Color;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::Rect;
using platform::ui::Switch;
using platform::ui::TableView;
using platform::ui::TableViewCell;
using platform::ui::View;

void ShareSettingsViewController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<ShareSettingsViewController>(); });
}

std::shared_ptr<ShareSettingsViewController> ShareSettingsViewController::instantiate() {
    return Tools::mainStoryboard().instantiate<ShareSettingsViewController>(kStoryboardIdentifier);
}

// What the scene lays out: a grouped static table with one row holding the
// binding switch, and the left bar button.
void ShareSettingsViewController::loadView() {
    ViewController::loadView();
    auto root = view();
    tableView_ = View::make<TableView>(root->bounds(), TableView::Grouped);
    auto me = std::static_pointer_cast<ShareSettingsViewController>(shared_from_this());
    std::weak_ptr<ShareSettingsViewController> weak = me;
    tableView_->setDataSource(std::weak_ptr<platform::ui::TableViewDataSource>(me));
    tableView_->setDelegate(std::weak_ptr<platform::ui::TableViewDelegate>(me));
    cell_ = View::make<TableViewCell>("WeiboCell");
    cell_->textLabel()->setText(kRowTitle);
    cell_->selectionStyle = TableViewCell::SelectionNone;
    sw_ = View::make<Switch>(Rect{255, 6, 51, 31});
    sw_->addTarget(
        [weak](Control& sender) {
            if (auto self = weak.lock()) self->sina(static_cast<Switch&>(sender));
        },
        ControlEvent::ValueChanged, weak);
    cell_->accessoryView = sw_;
    cell_->contentView()->addSubview(sw_);
    root->addSubview(tableView_);
    navigationItem().setLeftBarButtonItem(makeSettingsBackButton([weak] {
        if (auto self = weak.lock()) self->pop();
    }));
}

void ShareSettingsViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    flipLeftBarButton(navigationItem());
    auto footer = View::make<View>();
    footer->backgroundColor = Color::clear();
    tableView_->setTableFooterView(footer);
}

std::shared_ptr<TableViewCell> ShareSettingsViewController::cellForRow(TableView&, platform::ui::IndexPath) {
    return cell_;
}

void ShareSettingsViewController::pop() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void ShareSettingsViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    sw_->setOn(SharingKit::shared().hasAuthorized(SharingKit::kPlatformSinaWeibo));
}

void ShareSettingsViewController::sina(Switch& sender) {
    auto& kit = SharingKit::shared();
    if (!sender.isOn()) {
        // Unbound here means unbound everywhere: the kept authorisation goes too.
        kit.cancelAuthorize(SharingKit::kPlatformSinaWeibo);
        UserModel::removeWeiboInfoPlist();
        return;
    }
    sender.setOn(false);
    std::weak_ptr<ShareSettingsViewController> weak =
        std::static_pointer_cast<ShareSettingsViewController>(shared_from_this());
    kit.authorize(SharingKit::kPlatformSinaWeibo, [weak](int state) {
        auto self = weak.lock();
        if (!self) return;
        if (state == SharingKit::AuthSuccess) {
            self->log(kSuccessMessage);
            if (self->sw_) self->sw_->setOn(true);
        } else if (state == SharingKit::AuthFail) {
            self->log(kFailureMessage);
        }
    });
}

void ShareSettingsViewController::requestDidFinishLoading() { UserModel::removeWeiboInfoPlist(); }

// A console message: on standard error, like the app's other ones, and kept in order.
void ShareSettingsViewController::log(const std::string& message) {
    console_.push_back(message);
    std::fprintf(stderr, "%s\n", message.c_str());
}
