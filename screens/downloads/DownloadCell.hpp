#pragma once
#include <memory>
#include <string>

#include "core/store/DownloadModel.hpp"
#include "core/util/UserUniversalCell.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/net/DownloadOperation.hpp"
#include "platform/ui/CircularProgressView.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"

// One row of the downloads page: the video's picture and title, a ring with
// the progress and one button whose title is the action it offers.
//
// Main thread only. The row follows its own video only: the download
// manager's notifications and a single file's byte progress are checked
// against the video id the row shows when they arrive, and they hold the
// row weakly, so a row reused for another video or destroyed is never
// written to by its earlier video's callbacks.
class DownloadCell : public UserUniversalCell {
public:
    static constexpr const char* kReuseIdentifier = "DownloadCell";
    static constexpr const char* kPauseTitle = "暂停";  // downloading: press to pause
    static constexpr const char* kStartTitle = "开始";  // paused: press to resume
    static constexpr const char* kRetryTitle = "重试";  // failed: press to start again
    static constexpr const char* kPlaceholderImage = "btn_scteenbackground";
    static constexpr float kRingThicknessRatio = 0.15f;

    DownloadCell();
    // The row as the storyboard prototype lays it out, not yet woken.
    static std::shared_ptr<DownloadCell> prototype();
    // A new row, woken as the table wakes its prototypes.
    static std::shared_ptr<DownloadCell> create();

    // Outlets.
    const std::shared_ptr<platform::ui::ImageView>& iconImage() const { return iconImage_; }
    const std::shared_ptr<platform::ui::CircularProgressView>& progressView() const { return progressView_; }
    const std::shared_ptr<platform::ui::Button>& startButton() const { return startButton_; }
    const std::shared_ptr<platform::ui::Label>& percentLabel() const { return percentLabel_; }
    const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }

    // The record shown, as last read from the database.
    const std::shared_ptr<DownloadModel>& model() const { return model_; }
    const std::string& videoId() const;

    // Colours the ring and starts following the download manager.
    void awakeFromNib() override;
    void prepareForReuse() override;

    // Shows the record: ring and button from its fresh state, picture, title.
    void updateCellWithModel(const std::shared_ptr<DownloadModel>& model);
    // Brings the ring and the button up to date from the stored record.
    void updateDownloadInfo();

    // The button's action, by its present title.
    void download(platform::ui::Button& button);
    void resumeDownload();
    void pauseDownload();

    // The download manager's notifications.
    void downloadSuccessOrFaild(const platform::Notification& notification);
    void updateProgress(const platform::Notification& notification);

private:
    std::shared_ptr<DownloadCell> self();
    void layOut();
    void followByteProgress(const std::shared_ptr<platform::DownloadOperation>& operation);
    void setTitle(const std::string& title);

    std::shared_ptr<platform::ui::ImageView> iconImage_;
    std::shared_ptr<platform::ui::CircularProgressView> progressView_;
    std::shared_ptr<platform::ui::Button> startButton_;
    std::shared_ptr<platform::ui::Label> percentLabel_;
    std::shared_ptr<platform::ui::Label> titleLabel_;
    std::shared_ptr<DownloadModel> model_ = std::make_shared<DownloadModel>();
    bool observing_ = false;
};
