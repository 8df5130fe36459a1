/*
 * Runs a download row: a thumbnail, a title, and a progress ring with a start, pause or retry
 * button on top. updateCellWithModel binds the row to a video id and updateDownloadInfo reads that
 * video's stored record to set the ring and button. Progress then reaches the ring from three
 * sources: a live operation's byte callback, the manager's progress notifications and the end
 * notification. Each source is filtered by the row's current video id, so a reused row ignores
 * updates for the video it showed before. The button's current title decides whether a tap starts
 * or pauses the download.
 */
#include "screens/downloads/DownloadCell.hpp"

#include "core/store/DatabaseManager.hpp"
#include "downloads/VideoDownloadManager.hpp"

using platform::ui::Button;
using platform::ui::CircularProgressView;
using platform::ui::Color;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::View;

namespace {

// The prototype's layout, on a 320 x 80 row.
constexpr Rect kRowFrame{0, 0, 320, 80};
constexpr Rect kIconFrame{10, 10, 107, 60};
constexpr Rect kTitleFrame{125, 10, 135, 60};
// The ring and the start button share one frame, so the button's title appears inside the ring;
// the percent label sits just below it (18 + 44 = 62).
constexpr Rect kRingFrame{268, 18, 44, 44};
constexpr Rect kPercentFrame{268, 62, 44, 14};

// A missing key gives "", which never equals a non-empty id.
std::string stringOf(const platform::Dictionary& payload, const char* key) {
    auto it = payload.find(key);
    return it == payload.end() ? std::string() : it->second.stringValue();
}

VideoDownloadManager& manager() { return VideoDownloadManager::sharedManager(); }
DatabaseManager& database() { return DatabaseManager::sharedDatabaseManager(); }

}  // namespace

DownloadCell::DownloadCell() : UserUniversalCell(kReuseIdentifier) { setFrame(kRowFrame); }

std::shared_ptr<DownloadCell> DownloadCell::prototype() {
    auto cell = std::make_shared<DownloadCell>();
    cell->layOut();
    return cell;
}

void DownloadCell::layOut() {
    // iconImage_ marks the layout as done, so prototype and awakeFromNib can both call this and
    // the subviews are built only once.
    if (iconImage_) return;
    iconImage_ = View::make<ImageView>(kIconFrame);
    titleLabel_ = View::make<Label>(kTitleFrame);
    titleLabel_->numberOfLines = 2;
    progressView_ = View::make<CircularProgressView>(kRingFrame);
    startButton_ = View::make<Button>(kRingFrame);
    // The title sits inside the ring, over the row's white: dark and small
    // enough to read there.
    startButton_->setTitleColor(Color{0.2f, 0.2f, 0.2f, 1});
    startButton_->titleLabel()->font = platform::ui::Font::system(12);
    percentLabel_ = View::make<Label>(kPercentFrame);
    addToContentView({iconImage_, titleLabel_, progressView_, startButton_, percentLabel_});
}

// Cells made in code get the same setup as storyboard cells: prototype lays out the subviews and
// awakeFromNib styles the ring and starts the observers.
std::shared_ptr<DownloadCell> DownloadCell::create() {
    auto cell = prototype();
    cell->awakeFromNib();
    return cell;
}

std::shared_ptr<DownloadCell> DownloadCell::self() {
    return std::static_pointer_cast<DownloadCell>(shared_from_this());
}

// model_ is replaced by an empty model, never by null, in prepareForReuse and updateCellWithModel.
const std::string& DownloadCell::videoId() const { return model_->video_id(); }

void DownloadCell::awakeFromNib() {
    UserUniversalCell::awakeFromNib();
    layOut();
    progressView_->trackTintColor = Color::black();
    progressView_->progressTintColor = Color::white();
    progressView_->thicknessRatio = kRingThicknessRatio;
    // awakeFromNib can run more than once on the same row; the flag registers the two observers
    // just once.
    if (observing_) return;
    observing_ = true;
    // Held weakly and dropped with the row.
    std::weak_ptr<DownloadCell> weak = self();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(
        VideoDownloadManager::kEndNotification,
        [weak](const platform::Notification& n) {
            if (auto me = weak.lock()) me->downloadSuccessOrFaild(n);
        },
        weak);
    center.addObserver(
        VideoDownloadManager::kProgressNotification,
        [weak](const platform::Notification& n) {
            if (auto me = weak.lock()) me->updateProgress(n);
        },
        weak);
}

void DownloadCell::prepareForReuse() {
    UserUniversalCell::prepareForReuse();
    // Until the table fills it again, the row follows no video.
    model_ = std::make_shared<DownloadModel>();
}

void DownloadCell::setTitle(const std::string& title) { startButton_->setTitle(title); }

void DownloadCell::updateCellWithModel(const std::shared_ptr<DownloadModel>& model) {
    // A null model is replaced by an empty one rather than left unset.
    model_ = model ? model : std::make_shared<DownloadModel>();
    // updateDownloadInfo replaces model_ with the stored record for the same id, so the icon and
    // title below come from the database.
    updateDownloadInfo();
    iconImage_->setImageWithURL(model_->preview_url(), Image::named(kPlaceholderImage));
    titleLabel_->setText(model_->title());
    // A reused row would otherwise call download once for each time it was filled.
    startButton_->removeAllTargets();
    std::weak_ptr<DownloadCell> weak = self();
    startButton_->addTarget(
        [weak](Control& sender) {
            if (auto me = weak.lock()) me->download(static_cast<Button&>(sender));
        },
        ControlEvent::TouchUpInside, weak);
}

void DownloadCell::followByteProgress(const std::shared_ptr<platform::DownloadOperation>& operation) {
    std::weak_ptr<DownloadCell> weak = self();
    std::string id = videoId();
    // Replaces whatever the operation reported to before.
    operation->setProgress([weak, id](std::int64_t bytesSoFar, std::int64_t expectedTotal) {
        auto me = weak.lock();
        // The captured id drops reports once the row shows another video; an unknown or zero total
        // is skipped before dividing, and 25 of 100 bytes gives 0.25.
        if (!me || me->videoId() != id || expectedTotal <= 0) return;
        me->progressView_->setProgress(float(bytesSoFar) / float(expectedTotal), true);
    });
}

void DownloadCell::updateDownloadInfo() {
    std::string id = videoId();
    // Rereading the record means the row shows the stored status and percentage, not the snapshot
    // it was given.
    model_ = database().getRecordWithVideoId(id);
    // A record deleted meanwhile reads back empty: keep following its id.
    if (model_->video_id().empty()) model_->setVideo_id(id);

    auto status = model_->status();
    bool finished = status == DownloadStatusFinished;
    // Finished rows show neither the ring nor the button.
    progressView_->hidden = finished;
    startButton_->hidden = finished;
    // A row may have shown another download: start from what is stored.
    if (status != DownloadStatusFinished && status != DownloadStatusFailed) {
        progressView_->setProgress(model_->downloadPersent(), false);
    }

    switch (status) {
    case DownloadStatusDownloading:
        // With a live operation the ring follows its bytes; an HLS download without one still
        // shows Pause.
        if (auto operation = manager().getOperationWithVideoId(id)) {
            setTitle(kPauseTitle);
            followByteProgress(operation);
        } else if (model_->type() == DownloadTypeHLS) {
            setTitle(kPauseTitle);
        }
        break;
    case DownloadStatusFailed:
        setTitle(kRetryTitle);
        progressView_->setProgress(0, true);
        break;
    case DownloadStatusFinished:
        progressView_->setProgress(1, false);
        setTitle("");
        break;
    case DownloadStatusPaused:
        setTitle(kStartTitle);
        break;
    case DownloadStatusQueued: {
        // Queued and under way (an HLS video waiting for its playlist) can
        // be paused; queued with no work (its playlist request failed) can
        // only be started again.
        auto task = manager().taskWithVideoId(id);
        setTitle(task && task->isLive() ? kPauseTitle : kRetryTitle);
        break;
    }
    default:
        break;
    }
}

void DownloadCell::download(Button& button) {
    std::string title = button.currentTitle();
    // The title works as state: Start or Retry resumes and shows Pause, Pause pauses and shows
    // Start, and the empty title of a finished row does nothing.
    if (title == kStartTitle || title == kRetryTitle) {
        resumeDownload();
        setTitle(kPauseTitle);
    } else if (title == kPauseTitle) {
        pauseDownload();
        setTitle(kStartTitle);
    }
}

void DownloadCell::resumeDownload() {
    manager().startTaskWithVideoId(videoId());
    // Rereading after the start lets a new operation's byte progress reach the ring.
    updateDownloadInfo();
}

void DownloadCell::pauseDownload() {
    std::string id = videoId();
    manager().pauseTaskWithVideoId(id);
    auto record = database().getRecordWithVideoId(id);
    if (record->video_id().empty()) return;  // deleted meanwhile: nothing to store
    // The ring's value is stored as the record's percentage, so the next updateDownloadInfo
    // resumes the ring from here.
    record->setDownloadPersent(progressView_->progress());
    model_ = record;
    database().updateDataForModel(*record);
}

void DownloadCell::downloadSuccessOrFaild(const platform::Notification& notification) {
    const std::string id = videoId();
    // Notifications for other videos, or for a row with no video, are dropped.
    if (id.empty() || stringOf(notification.userInfo, "video_id") != id) return;
    std::string status = stringOf(notification.userInfo, "status");
    // Any status other than "success" or "faild" leaves the row unchanged.
    if (status == "success") {
        setTitle("");
        model_ = database().getRecordWithVideoId(id);
        // As in updateDownloadInfo, a record deleted meanwhile keeps the row tied to its id.
        if (model_->video_id().empty()) model_->setVideo_id(id);
        progressView_->hidden = true;
        startButton_->hidden = true;
    } else if (status == "faild") {
        setTitle(kRetryTitle);
    }
}

void DownloadCell::updateProgress(const platform::Notification& notification) {
    const std::string id = videoId();
    if (id.empty() || stringOf(notification.userInfo, "video_id") != id) return;
    auto it = notification.userInfo.find("percentDone");
    // A progress notification without "percentDone" is ignored.
    if (it == notification.userInfo.end()) return;
    progressView_->setProgress(float(it->second.doubleValue()), true);
}
