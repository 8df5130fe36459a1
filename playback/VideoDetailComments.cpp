// The video page's comments: the table under the list, the comment bar
// with its keyboard, and the floating overlay the ticker moves. Main
// thread only; fetch and send replies hold the page weakly, so a reply
// that comes after the page is gone does nothing.
#include <cmath>
#include <numbers>

#include "core/net/APIClient.hpp"
#include "core/net/ApiReply.hpp"
#include "core/util/GameEngine.hpp"
#include "core/util/Tools.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/Toast.hpp"
#include "playback/CommendCell.hpp"
#include "playback/CommentIsland.hpp"
#include "playback/ListBounds.hpp"
#include "playback/VideoDetailViewController.hpp"

using platform::ui::Animation;
using platform::ui::IndexPath;
using platform::ui::TableView;
using platform::ui::TableViewCell;
using platform::ui::View;

// The comment table's source and delegate and the comment field's
// delegate: it hands every question to the page that owns it.
class CommentTableSource : public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate,
                           public platform::ui::TextFieldDelegate {
public:
    // Holds the page weakly, because the page owns this object through commentSource_ and a strong
    // pointer would make a cycle.
    explicit CommentTableSource(std::weak_ptr<VideoDetailViewController> page) : page_(std::move(page)) {}

    long numberOfSections(TableView&) override { return 1; }
    // With the page gone the table has no rows. While the page lives, an empty comment list still
    // gives one row, the placeholder.
    long numberOfRows(TableView&, long) override {
        auto page = page_.lock();
        return page ? page->numberOfCommentRows() : 0;
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath ip) override {
        auto page = page_.lock();
        // The fallback cell and height below keep the table answering, without a page, for any row
        // it still asks about.
        return page ? page->commentCellForRow(ip) : std::make_shared<TableViewCell>();
    }
    std::optional<double> heightForRow(TableView&, IndexPath ip) override {
        auto page = page_.lock();
        return page ? page->commentRowHeight(ip) : VideoDetailViewController::kEmptyCommentsRowHeight;
    }
    std::optional<double> heightForFooter(TableView&, long) override { return 0.0; }
    bool textFieldShouldReturn(platform::ui::TextField& field) override {
        auto page = page_.lock();
        // With the page gone this answers true, which is also what the page's own handler always
        // returns.
        return page ? page->textFieldShouldReturn(field) : true;
    }

private:
    std::weak_ptr<VideoDetailViewController> page_;
};

namespace {

constexpr double kIslandRowHeight = 40;
constexpr double kFirstRowOffset = 25;    // below the top of animatedView's height
// New ticker islands enter at 145 below animatedView. showComment's three rows sit at 25, 65 and
// 105, so this is the next 40-pt row down.
constexpr double kEnteringRowOffset = 145;
constexpr double kTopFadeCentre = 35;      // an island whose centre rose this far leaves
constexpr double kCommentToastDelay = 1.0;
constexpr double kSendFailedToastDelay = 1.5;
// Delay between a loaded list and building the table footer.
constexpr double kFooterDelay = 0.5;

double screenWidth() { return platform::Environment::current().screenSize.width; }

}  // namespace

// Gives the match's comments only when match_id is set and recommendType is 2; otherwise it gives
// the video's. The same dictionary is used for fetching, for the staleness check on replies and as
// the send parameters.
platform::Dictionary VideoDetailViewController::commentTarget() const {
    if (!match_id.empty() && recommendType == 2) return {{"match_id", platform::Value(match_id)}};
    return {{"video_id", platform::Value(video_id)}};
}

// Table set-up ------------------------------------------------------------

void VideoDetailViewController::tableviewSettings() {
    // Created once and reused by later set-ups. It serves the table's data source, the table's
    // delegate and the field's delegate.
    if (!commentSource_) commentSource_ = std::make_shared<CommentTableSource>(self());
    tableView_->separatorStyle = TableView::SeparatorSingleLine;
    tableView_->setTableFooterView(nullptr);
    tableView_->registerCell(CommendCell::kReuseIdentifier,
                             [](const std::string&) -> std::shared_ptr<TableViewCell> { return CommendCell::create(); });
    tableView_->setDataSource(commentSource_);
    tableView_->setDelegate(commentSource_);
    commentTextField_->delegate = commentSource_;
    layoutCommentBar();
    // The list is emptied before the fetch, so the placeholder row shows until the reply comes.
    responseData.clear();
    addRefresh();
    reloadTableViewDataSource();
}

void VideoDetailViewController::addRefresh() {
    // Removes any earlier control, so repeated set-ups do not stack refresh controls on the table.
    if (refreshControl_) refreshControl_->removeFromSuperview();
    refreshControl_ = View::make<platform::ui::RefreshControl>();
    std::weak_ptr<VideoDetailViewController> weak = self();
    refreshControl_->addTarget(
        [weak](platform::ui::Control&) {
            if (auto me = weak.lock()) me->refreshController();
        },
        platform::ui::ControlEvent::ValueChanged, weak);
    tableView_->addSubview(refreshControl_);
}

void VideoDetailViewController::refreshController() { reloadTableViewDataSource(); }

// Fetching ----------------------------------------------------------------

void VideoDetailViewController::reloadTableViewDataSource() {
    std::weak_ptr<VideoDetailViewController> weak = self();
    // The target is captured by value, so the reply can be checked against what the page shows
    // once the reply arrives.
    platform::Dictionary target = commentTarget();
    CommentModel::commentList(target, [weak, target](std::vector<std::shared_ptr<CommentModel>> list,
                                                     const std::optional<platform::Error>& error,
                                                     const std::optional<ListPosition>& position) {
        auto me = weak.lock();
        if (!me || !me->tableView_) return;
        // The comments of a video or match the page no longer shows: the
        // fetch for the one it shows now is on its way.
        if (me->commentTarget() != target) return;
        auto table = me->tableView_;
        // On an error the previous list and islands stay. The refresh still ends and the table
        // still reloads below.
        if (!error) {
            me->responseData.clear();
            if (!list.empty()) {
                // Only the first kMaxComments comments are kept, so a huge reply costs a bounded
                // number of rows and islands.
                ListBounds::cut(list, kMaxComments, "video page comments");
                me->responseData = std::move(list);
                // The table reloads before scrolling, so the target row exists. Out-of-range
                // positions from the server are ignored.
                table->reloadData();
                if (position && position->row >= 0 && position->row < static_cast<long>(me->responseData.size()))
                    table->scrollToRow({0, static_cast<long>(position->row)}, TableView::ScrollPosition::Top, false);
                GameEngine::sharedEngine().setValid(true, kCommentActionName);
                std::weak_ptr<TableView> weakTable = table;
                // The footer is built 0.5 s later. Both the page and the table are held weakly, so
                // neither is kept alive for it.
                platform::RunLoop::main().after(kFooterDelay, [weak, weakTable] {
                    auto page = weak.lock();
                    auto t = weakTable.lock();
                    if (page && t) page->createTableFooter(t);
                });
                platform::ui::Animation::noteRunning(kFooterDelay);
                // Hiding and then showing restarts the overlay on the new list. Old islands slide
                // out, and up to three from latestCommentIndex_ slide in.
                me->hideComment();
                me->showComment();
                me->commentClickBtn_->setSelected(true);
            } else {
                // An empty reply clears the islands at once, without their slide-out.
                for (auto& island : me->commentArray_) island->removeFromSuperview();
                me->commentArray_.clear();
            }
        }
        if (me->refreshControl_) me->refreshControl_->endRefreshing();
        // This second reload is the one that shows the placeholder after an error or an empty
        // list.
        table->reloadData();
    });
}

// Rows --------------------------------------------------------------------

long VideoDetailViewController::numberOfCommentRows() const {
    // An empty list still needs one row, the placeholder.
    return responseData.empty() ? 1 : static_cast<long>(responseData.size());
}

std::shared_ptr<TableViewCell> VideoDetailViewController::commentCellForRow(IndexPath ip) {
    const bool inRange = ip.row >= 0 && ip.row < static_cast<long>(responseData.size());
    if (inRange && responseData[ip.row]) {
        // A reused cell of another type is replaced by a fresh CommendCell.
        auto cell = std::dynamic_pointer_cast<CommendCell>(tableView_->dequeueReusableCell(CommendCell::kReuseIdentifier));
        if (!cell) cell = CommendCell::create();
        cell->updateCellWithModel(*responseData[ip.row]);
        cell->selectionStyle = TableViewCell::SelectionNone;
        // The separator is restored here because the placeholder path turns it off.
        tableView_->separatorStyle = TableView::SeparatorSingleLine;
        return cell;
    }
    auto cell = View::make<TableViewCell>(kEmptyCommentsIdentifier, TableViewCell::Default);
    // The placeholder text is set only for an empty list. A null entry in a non-empty list gets a
    // blank row.
    if (responseData.empty()) cell->textLabel()->setText(kEmptyCommentsText);
    cell->selectionStyle = TableViewCell::SelectionNone;
    if (responseData.empty()) tableView_->separatorStyle = TableView::SeparatorNone;
    return cell;
}

double VideoDetailViewController::commentRowHeight(IndexPath ip) const {
    if (responseData.empty()) return kEmptyCommentsRowHeight;
    if (ip.row < 0 || ip.row >= static_cast<long>(responseData.size()) || !responseData[ip.row])
        return kEmptyCommentsRowHeight;
    // The row height follows the comment's text laid out at screen width.
    return CommendCell::heightForComment(responseData[ip.row]->comment(), screenWidth());
}

// Writing -----------------------------------------------------------------

void VideoDetailViewController::comment() {
    if (Tools::isLogin()) {
        showOrHideCommentView();
    } else {
        Tools::showLoginViewControllerFromViewController(self());
    }
}

void VideoDetailViewController::showOrHideCommentView() {
    // isInputing_ is set only when the keyboard animations finish, so this toggles on the state
    // those animations left.
    if (isInputing_) {
        commentTextField_->resignFirstResponder();
    } else {
        commentTextField_->becomeFirstResponder();
        view()->bringSubviewToFront(commentView_);
    }
}

void VideoDetailViewController::layoutCommentBar() {
    // Before the view is loaded there is nothing to place.
    if (!commentView_ || !isViewLoaded()) return;
    auto frame = commentView_->frame();
    // The bar sits commentViewLayout_.constant above the view's bottom. For example, with a view
    // height of 667 and a bar height of 50, a constant of 0 gives y 617, and a constant of 260
    // gives y 357.
    frame.y = view()->bounds().height - commentViewLayout_.constant - frame.height;
    commentView_->setFrame(frame);
}

void VideoDetailViewController::showKeyboard(const platform::Notification& notification) {
    if (!isVideoPlayPage_ || !commentView_) return;
    double k = 0;
    // A missing keyboard end frame or height leaves k at 0, which the test below rejects.
    if (auto end = platform::find(notification.userInfo, platform::ui::Keyboard::FrameEndKey)) {
        if (auto frame = end->asDictionary())
            if (auto height = platform::find(*frame, "height")) k = height->doubleValue();
    }
    const double s = platform::Environment::current().screenSize.height;
    const double h = commentView_->frame().height;
    const double c = commentView_->center().y;
    // For a bar resting at the bottom of a screen-high view, c - (s - h/2) is 0, so the bar moves
    // for any keyboard taller than 50.
    if (!(k > c - (s - h / 2) && k > 50)) return;
    std::weak_ptr<VideoDetailViewController> weak = self();
    Animation::animate(
        0.3,
        [this, k] {
            commentViewLayout_.constant = k;
            layoutCommentBar();
        },
        [weak](bool) {
            if (auto me = weak.lock()) me->isInputing_ = true;
        });
}

void VideoDetailViewController::hideKeyboard(const platform::Notification&) {
    // Only a bar that was raised is lowered again.
    if (!isInputing_ || !isVideoPlayPage_) return;
    std::weak_ptr<VideoDetailViewController> weak = self();
    Animation::animate(
        0.1,
        [this] {
            commentViewLayout_.constant = kCommentBarHidden;
            layoutCommentBar();
        },
        [weak](bool) {
            if (auto me = weak.lock()) me->isInputing_ = false;
        });
}

bool VideoDetailViewController::textFieldShouldReturn(platform::ui::TextField& field) {
    // Length is counted in UTF-16 units, so a character outside the Basic Multilingual Plane, such
    // as many emoji, counts as 2 against kCommentMaxLength.
    const std::size_t length = platform::strings::utf16Length(field.text());
    if (length == 0) {
        Tools::showHUDView(bgView_, kCommentEmptyToast, kCommentToastDelay);
    } else if (length > kCommentMaxLength) {
        Tools::showHUDView(bgView_, kCommentTooLongToast, kCommentToastDelay);
    } else {
        sendComment();
    }
    // Always true; whether to send is decided above.
    return true;
}

void VideoDetailViewController::sendComment() {
    commentTextField_->resignFirstResponder();
    // The text is copied before sending. The field is cleared only after a 200 reply, so a failed
    // send keeps the text for another try.
    const std::string text = commentTextField_->text();
    platform::Dictionary params = commentTarget();
    // The comment goes both in the parameters and as a multipart form part.
    params["comment"] = platform::Value(text);
    std::weak_ptr<VideoDetailViewController> weak = self();
    APIClient::sharedClient().POST(
        kAddCommentPath, params, [text](platform::MultipartForm& form) { form.appendPart("comment", text); },
        [weak](const platform::RequestOperation&, const nlohmann::json& json) {
            auto me = weak.lock();
            if (!me) return;
            // A reply with any other status does nothing and shows no toast. Only a request
            // failure shows one.
            if (ApiReply(json).status() == 200) {
                // Reloading fetches the new comment and restarts the overlay with it.
                me->reloadTableViewDataSource();
                if (me->commentTextField_) me->commentTextField_->setText("");
            }
        },
        [weak](const platform::RequestOperation&, const platform::Error&) {
            if (auto me = weak.lock()) Tools::showHUDView(me->bgView_, kCommentSendFailedToast, kSendFailedToastDelay);
        });
}

// The overlay -------------------------------------------------------------

void VideoDetailViewController::showCommentIsland(platform::ui::Button& sender) {
    const bool wasOn = sender.selected();
    if (wasOn) {
        hideComment();
    } else {
        showComment();
    }
    // Opening turns the icon by +45° and closing by -45°, so a pair of taps brings it back.
    const double turn = (wasOn ? -1 : 1) * std::numbers::pi / 4;
    if (auto icon = commentAnimateView_) {
        Animation::animate(0.2, [icon, turn] { icon->setTransform(icon->transform().rotated(turn)); });
    }
    // The button's selected state is flipped only after the overlay has changed, because wasOn was
    // read from it first.
    sender.setSelected(!wasOn);
}

void VideoDetailViewController::showComment() {
    GameEngine::sharedEngine().setValid(true, kCommentActionName);
    const auto count = static_cast<std::int64_t>(responseData.size());
    // An index out of range, for example after the list shrank, restarts from the first comment.
    if (latestCommentIndex_ < 0 || latestCommentIndex_ >= count) latestCommentIndex_ = 0;
    const std::int64_t s = latestCommentIndex_;
    const double width = screenWidth();
    const double top = animatedView_->frame().height + kFirstRowOffset;
    std::int64_t made = 0;
    // Makes up to three islands starting at s, off screen at x = width, in rows 0, 40 and 80 below
    // top. It stops at the first null or id-less comment.
    for (std::int64_t i = 0; i < 3 && s + i < count; ++i) {
        const auto& c = responseData[static_cast<std::size_t>(s + i)];
        if (!c || c->comment_id().empty()) break;
        auto island = CommentIsland::make(*c, width, width, top + kIslandRowHeight * static_cast<double>(i));
        bgView_->addSubview(island);
        // The newest island goes to the front, so back() is the oldest, which the ticker removes
        // first.
        commentArray_.insert(commentArray_.begin(), island);
        ++made;
    }
    // Every island in the array slides to x 0, including any left from before.
    auto islands = commentArray_;
    Animation::animate(0.3, [islands] {
        for (auto& island : islands) {
            auto f = island->frame();
            f.x = 0;
            island->setFrame(f);
        }
    });
    // For example, with 6 comments and s = 5, only one island is made and the index becomes 6,
    // which addCommentIland then treats as the end of the list.
    if (s < 4) {
        latestCommentIndex_ = static_cast<std::int64_t>(commentArray_.size());
    } else {
        latestCommentIndex_ = made > 0 ? s + made : s + 1;
    }
}

// Turns the ticker off and slides each island right by one screen width, removing it when its
// slide finishes.
void VideoDetailViewController::hideComment() {
    GameEngine::sharedEngine().setValid(false, kCommentActionName);
    const double width = screenWidth();
    for (auto& island : commentArray_) {
        Animation::animate(
            0.1,
            [island, width] {
                auto f = island->frame();
                f.x += width;
                island->setFrame(f);
            },
            [island](bool) { island->removeFromSuperview(); });
    }
    // The array is emptied at once. The animation closures still hold the islands until their
    // removal.
    commentArray_.clear();
}

void VideoDetailViewController::animatedCommentIland() {
    addCommentIland();
    // The copy is taken after the add, so the new island rises too, from row 145 to row 105.
    auto islands = commentArray_;
    std::weak_ptr<VideoDetailViewController> weak = self();
    Animation::animate(
        0.3,
        [islands] {
            for (auto& island : islands) {
                auto f = island->frame();
                f.y -= kIslandRowHeight;
                island->setFrame(f);
            }
        },
        [weak](bool) {
            auto me = weak.lock();
            if (!me || me->commentArray_.empty()) return;
            const std::size_t n = me->commentArray_.size();
            auto oldest = me->commentArray_.back();
            // With fewer than four islands, the oldest stays until its centre has risen to 35 or
            // above. From four islands on, it leaves at every step.
            if (n < 4 && oldest->center().y > kTopFadeCentre) return;
            Animation::animate(
                0.2, [oldest] { oldest->alpha = 0; },
                [weak, oldest](bool) {
                    oldest->removeFromSuperview();
                    // Removal is by value, because the array may have changed during the 0.2 s
                    // fade.
                    if (auto page = weak.lock()) std::erase(page->commentArray_, oldest);
                });
        });
}

void VideoDetailViewController::addCommentIland() {
    std::int64_t i = latestCommentIndex_;
    const auto count = static_cast<std::int64_t>(responseData.size());
    // At the end of the list, i becomes -4 and no island is added. For a count of 6, the index
    // then runs -3, -2, -1 and 0, so four steps pass without a new island before comment 0 comes
    // again.
    if (i == count) {
        i = -4;
    } else if (i >= 0 && i < count && responseData[static_cast<std::size_t>(i)]) {
        const double width = screenWidth();
        auto island = CommentIsland::make(*responseData[static_cast<std::size_t>(i)], width, 0,
                                          animatedView_->frame().height + kEnteringRowOffset);
        bgView_->addSubview(island);
        commentArray_.insert(commentArray_.begin(), island);
    }
    latestCommentIndex_ = i + 1;
}

void VideoDetailViewController::resumeCommentOverlay() {
    // The ticker resumes only if the overlay button is still on.
    if (commentClickBtn_ && commentClickBtn_->selected()) GameEngine::sharedEngine().setValid(true, kCommentActionName);
}

// Forgets the video's comments and every floating island, those still
// sliding out included (they all float on the toast layer; toasts stay).
void VideoDetailViewController::clearCommentOverlay() {
    GameEngine::sharedEngine().setValid(false, kCommentActionName);
    commentArray_.clear();
    responseData.clear();
    if (!bgView()) return;
    // The subviews are copied first, so removing views does not disturb the loop.
    const auto layer = bgView()->subviews();
    for (const auto& v : layer) {
        if (!std::dynamic_pointer_cast<platform::ui::Toast>(v)) v->removeFromSuperview();
    }
}
