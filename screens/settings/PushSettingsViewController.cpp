#include "screens/settings/PushSettingsViewController.hpp"

#include "core/store/AppConfig.hpp"
#include "core/util/Tools.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/services/PushClient.hpp"
#include "platform/services/RemoteNotifications.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "core/util/StringExtensions.hpp"
#include "screens/settings/BackBarButton.hpp"

using platform::ui::Color;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::Rect;
using platform::ui::Switch;
using platform::ui::TableView;
using platform::ui::TableViewCell;
using platform::ui::View;

void PushSettingsViewController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<PushSettingsViewController>(); });
}

std::shared_ptr<PushSettingsViewController> PushSettingsViewController::instantiate() {
    return Tools::mainStoryboard().instantiate<PushSettingsViewController>(kStoryboardIdentifier);
}

// What the scene lays out: a grouped static table with one row holding the
// switch, and the left bar button.
void PushSettingsViewController::loadView() {
    ViewController::loadView();
    auto root = view();
    tableView_ = View::make<TableView>(root->bounds(), TableView::Grouped);
    auto me = std::static_pointer_cast<PushSettingsViewController>(shared_from_this());
    std::weak_ptr<PushSettingsViewController> weak = me;
    tableView_->setDataSource(std::weak_ptr<platform::ui::TableViewDataSource>(me));
    tableView_->setDelegate(std::weak_ptr<platform::ui::TableViewDelegate>(me));
    cell_ = View::make<TableViewCell>("PushCell");
    cell_->textLabel()->setText(kRowTitle);
    cell_->selectionStyle = TableViewCell::SelectionNone;
    sw_ = View::make<Switch>(Rect{255, 6, 51, 31});
    sw_->setOn(true);
    sw_->addTarget(
        [weak](Control& sender) {
            if (auto self = weak.lock()) self->changePushSettins(static_cast<Switch&>(sender));
        },
        ControlEvent::ValueChanged, weak);
    cell_->accessoryView = sw_;
    cell_->contentView()->addSubview(sw_);
    root->addSubview(tableView_);
    navigationItem().setLeftBarButtonItem(makeSettingsBackButton([weak] {
        if (auto self = weak.lock()) self->pop();
    }));
}

void PushSettingsViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    flipLeftBarButton(navigationItem());
    auto footer = View::make<View>();
    footer->backgroundColor = Color::clear();
    tableView_->setTableFooterView(footer);
}

std::shared_ptr<TableViewCell> PushSettingsViewController::cellForRow(TableView&, platform::ui::IndexPath) {
    return cell_;
}

void PushSettingsViewController::pop() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void PushSettingsViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    auto& remote = platform::RemoteNotifications::shared();
    const auto& system = platform::Environment::current().systemVersion;
    bool enabledTypes = remote.enabledRemoteNotificationTypes() != 0;
    // From 8.0 on (8.0 itself excluded) the registration is asked directly.
    bool registered = StringExtensions::compareNumeric(system, "8.0") > 0 ? remote.isRegisteredForRemoteNotifications() : enabledTypes;
    if (registered) {
        tableView_->setTableFooterView(nullptr);
        sw_->setEnabled(true);
    } else {
        auto hint = View::make<platform::ui::Label>(
            Rect{0, 0, platform::Environment::current().screenSize.width, 15});
        hint->textAlignment = platform::ui::TextAlignment::Left;
        hint->font = platform::ui::Font::system(15);
        hint->textColor = Color::gray();
        hint->setText(kPermissionHint);
        tableView_->setTableFooterView(hint);
        sw_->setEnabled(false);
        sw_->setOn(false);
    }
    auto tag = AppConfig::sharedInstance().valueForKey(kSettingKey);
    bool wanted = tag && tag->asString() && *tag->asString() == kPushOn;
    if (!wanted) {
        sw_->setOn(false);
    } else if (enabledTypes) {
        sw_->setOn(true);
    }
}

void PushSettingsViewController::changePushSettins(Switch& sender) {
    auto& push = platform::PushClient::shared();
    if (sender.isOn()) {
        AppConfig::sharedInstance().setValue(platform::Value(kPushOn), kSettingKey);
        push.setTags({kPushTag});
    } else {
        AppConfig::sharedInstance().setValue(platform::Value(kPushOff), kSettingKey);
        push.delTags({kPushTag});
    }
}
