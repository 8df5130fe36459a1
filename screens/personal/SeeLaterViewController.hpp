#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/models/SeeLaterModel.hpp"
#include "core/util/UserUnversalViewController.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/Control.hpp"
#include "screens/personal/PersonalCells.hpp"
#include "screens/shell/SwipeRowsListViewController.hpp"

namespace platform::ui {
class Storyboard;
}

// The personal tab's page "稍后看": the signed-in user's watch-later list,
// kept on the server. The list shows only while a user is signed in (else
// the scene's sign-in button); it reloads on a pull, when the sign-in state
// changes and when a video was added to the list elsewhere ("addSeeLater"),
// loads further pages by number, removes an entry through the swipe button
// "Delete" and opens the video page on a tap.
//
// The rows belong to the user they were fetched for: a sign-out or another
// user's sign-in drops them, and a reply asked for by another user than the
// one signed in now is left unused, so no list is ever shown to someone else.
//
// Main thread only. A removal that answers late removes the entry it was
// asked for (by its id), wherever that entry is by then.
class SeeLaterViewController : public SwipeRowsListViewController<SeeLaterModel, SeeLaterCell> {
public:
    static constexpr const char* kStoryboardIdentifier = "SeeLaterViewController";
    static constexpr const char* kTitle = "稍后看";
    static constexpr const char* kDeleteTitle = "Delete";
    static constexpr double kDeleteButtonWidth = 70;
    static constexpr const char* kRemoveAction = "index.php?c=zvnoFour&a=delWatchLaterVideo";
    static constexpr const char* kRemoveRefusedText = "删除失败，请重试";
    static constexpr const char* kRemoveFailedText = "请检查网络后重试";
    static constexpr double kToastSeconds = 1.5;
    static constexpr const char* kLoginTitle = "登录";
    static constexpr const char* kAddedNotification = "addSeeLater";
    // The height the rows must fill before loading more: the screen less the
    // navigation bar, the pager and the status bar.
    static constexpr double kFilledHeightInset = 44 + 69 + 20;
    static constexpr double kScrollToTopDuration = 0.2;
    static constexpr int kRowAnimationLeft = 2;

    static void registerScene(platform::ui::Storyboard& storyboard);

    // The scene's sign-in button, shown while the list is hidden.
    const std::shared_ptr<platform::ui::Button>& loginBtn() const { return loginBtn_; }

    // The swipe buttons of a row: one "Delete", 70 pt wide.
    std::vector<std::shared_ptr<platform::ui::Button>> rightButtons() const override;

    // Shows and reloads the list while a user is signed in, else hides it;
    // rows of a user who is no longer the signed-in one are dropped first.
    void loginSettings();
    // The sign-in screen over the personal tab.
    void showLoginViewController();
    // Asks the server to remove the entry; on its yes the entry's row goes.
    void delVideoCollectionWithVideoId(const std::shared_ptr<SeeLaterModel>& entry,
                                       const std::shared_ptr<SeeLaterCell>& cell);

    void loadView() override;
    void viewDidLoad() override;

    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;

    void didTriggerRightUtilityButtonWithIndex(platform::ui::SwipeableTableViewCell& cell, long index) override;

protected:
    void fetchPage(bool reload, std::function<void(Page)> done) override;
    void reloadEnded(Page page) override;

private:
    std::shared_ptr<SeeLaterViewController> self();
    // Removes every row of the entry with this id, and closes the row's buttons.
    void delCell(const RecordNumber& id, const std::shared_ptr<SeeLaterCell>& cell);
    // Where toasts go: the personal tab's view, or this page's own.
    std::shared_ptr<platform::ui::View> toastView();
    // The signed-in user's uid, "" when none.
    static std::string signedInUid();
    // Empties the list (table, footer, loading more).
    void dropRows();

    std::shared_ptr<platform::ui::Button> loginBtn_;
    // Whose rows responseData_ holds ("" while nobody's).
    std::string rowsOwner_;
};
