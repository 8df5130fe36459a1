// The video page's actions that reach outside the page: sharing through the
// sharing kit, the watch-later list on the server, the match page's TV
// button, and the download for offline viewing, which stores a record and
// hands it to the download manager.
#include <cstdio>
#include <regex>

#include "core/net/APIClient.hpp"
#include "core/store/AppConfig.hpp"
#include "core/store/DatabaseManager.hpp"
#include "core/util/LocalizedStrings.hpp"
#include "core/util/Tools.hpp"
#include "downloads/VideoDownloadManager.hpp"
#include "platform/services/SharingKit.hpp"
#include "playback/VideoDetailViewController.hpp"

namespace {

// Toasts, with how long each stays.
constexpr const char* kAlreadyInListText = "视频已在下载列表中";
constexpr const char* kFetchingAddressText = "正在获取视频链接...";
constexpr const char* kAlreadyDownloadedText = "已下载";
constexpr const char* kAlreadyAddedText = "视频已加入下载列表";
constexpr const char* kAddFailedText = "添加下载任务失败";
constexpr const char* kAddedText = "已添加进下载列表";
constexpr double kShortToast = 1.0;
constexpr double kLongToast = 1.5;

// Sharing.
constexpr const char* kShareTitle = "分享内容";
constexpr const char* kShareDescription = "视频分享";
constexpr const char* kShareSucceededKey = "TEXT_ShARE_SUC";
constexpr const char* kShareFailedKey = "TEXT_ShARE_FAI";
constexpr const char* kVerifiedKey = "isVerify";
constexpr const char* kViewReportType = "share";

// Stream address markers, tested in this order.
constexpr const char* kHlsMarker = "m3u8";
constexpr const char* kMp4Marker = "mp4";
constexpr const char* kPhpMarker = ".php";

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The share-failure text with the error's code and description put in the
// places of its first and second conversion ("%d", "%@", "%2$@", ...). The
// text comes from the resources, so it is never handed to a formatter:
// other conversions stay as written, "%%" is one "%". A text with no place
// for them gets them appended, so the error is not lost.
std::string fillShareFailure(const std::string& text, long code, const std::string& description) {
    static const std::regex conversion(
        R"(%(?:(\d{1,3})\$)?[-+ #0']*\d*(?:\.\d+)?(?:hh|h|ll|l|q|z|t|j|L)?([diouxXcsSp@feEgGaA%]))");
    const std::string values[] = {std::to_string(code), description};
    std::string out;
    std::size_t next = 0;
    bool filled = false;
    auto begin = std::sregex_iterator(text.begin(), text.end(), conversion);
    std::size_t at = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        out.append(text, at, static_cast<std::size_t>(m.position()) - at);
        at = static_cast<std::size_t>(m.position() + m.length());
        if (m[2] == "%") {
            out += m.length() == 2 ? "%" : m.str();
            continue;
        }
        std::size_t index = m[1].matched ? static_cast<std::size_t>(std::stoul(m[1].str())) - 1 : next++;
        if (index < 2) {
            out += values[index];
            filled = true;
        } else {
            out += m.str();
        }
    }
    out.append(text, at, std::string::npos);
    if (!filled) out += " " + values[0] + " " + values[1];
    return out;
}

}  // namespace

void VideoDetailViewController::logShare(const std::string& message) {
    shareLog_.push_back(message);
    std::fprintf(stderr, "%s\n", message.c_str());
}

void VideoDetailViewController::cancelPendingDownload() { hasDownLoadTask_ = false; }

void VideoDetailViewController::downloadVideo() {
    hasDownLoadTask_ = true;
    if (!playUrl.empty()) {
        if (Tools::isVideoExist(video_id)) {
            Tools::showHUDView(bgView(), kAlreadyInListText, kLongToast);
        } else {
            downloadVideoFromUrl(playUrl);
        }
        return;
    }
    // An offline page reads no address for its own video, so nothing waits.
    if (playType == 1 && playIndex_ == 0) {
        Tools::showHUDView(view(), kAlreadyDownloadedText, kLongToast);
    } else if (pageLoadFailed_) {
        // No address is on its way: the page could not be read.
        hasDownLoadTask_ = false;
        Tools::showHUDView(bgView(), kAddFailedText, kLongToast);
    } else {
        Tools::showHUDView(view(), kFetchingAddressText, kShortToast);
    }
}

void VideoDetailViewController::downloadVideoFromUrl(const std::string& address) {
    // A page starts at most one download: once one was added, every later
    // attempt only says so. A failed attempt leaves the way open.
    if (isDownLoading_) {
        Tools::showHUDView(bgView(), kAlreadyAddedText, kShortToast);
        return;
    }
    auto& database = DatabaseManager::sharedDatabaseManager();
    if (database.isExistDataForVideoId(video_id)) {
        Tools::showHUDView(bgView(), kAlreadyInListText, kShortToast);
        return;
    }
    std::int32_t kind;
    if (contains(address, kHlsMarker)) {
        kind = DownloadTypeHLS;
    } else if (contains(address, kMp4Marker) || contains(address, kPhpMarker)) {
        kind = DownloadTypeFile;
    } else {
        Tools::showHUDView(bgView(), kAddFailedText, kLongToast);
        return;
    }

    DownloadModel record;
    record.setVideo_id(video_id);
    record.setDownload_url(address);
    record.setTitle(text);
    record.setPreview_url(preview_url);
    record.setStatus(DownloadStatusQueued);
    record.setVideo_size(0);
    record.setSavepath("");
    record.setDownloadPersent(0);
    record.setNumberOfFinished(0);
    record.setTags(tags);
    record.setType(kind);
    database.insertDataForModel(record);

    if (VideoDownloadManager::sharedManager().addTaskWithVideoId(video_id)) {
        isDownLoading_ = true;
        Tools::showHUDView(bgView(), kAddedText, kShortToast);
    } else {
        Tools::showHUDView(bgView(), kAddFailedText, kLongToast);
    }
}

void VideoDetailViewController::collectVideoWithAnimatedForButton(platform::ui::Button&) {
    if (Tools::isLogin()) {
        Tools::addSeeLaterVideoWithVideoID(video_id, bgView(), true);
    } else {
        Tools::showLoginViewControllerFromViewController(self());
    }
}

void VideoDetailViewController::pushVideoToTVWithAnimatedForButton(platform::ui::Button&) {
    if (!Tools::isLogin()) Tools::showLoginViewControllerFromViewController(self());
}

void VideoDetailViewController::share(platform::ui::Button&) {
    using Kit = platform::SharingKit;
    auto& kit = Kit::shared();
    bool verified = AppConfig::sharedInstance().boolForKey(kVerifiedKey);
    auto targets = verified ? kit.getShareListWithType({Kit::ShareTypeSinaWeibo, Kit::ShareTypeWeChatSession,
                                                        Kit::ShareTypeWeChatTimeline, Kit::ShareTypeQQ,
                                                        Kit::ShareTypeMail, Kit::ShareTypeSMS, Kit::ShareTypeCopy})
                            : kit.getShareListWithType(
                                  {Kit::ShareTypeSinaWeibo, Kit::ShareTypeMail, Kit::ShareTypeSMS, Kit::ShareTypeCopy});
    Kit::ShareContent content;
    content.content = text;
    content.title = kShareTitle;
    content.url = playUrl;
    content.description = kShareDescription;
    content.mediaType = Kit::kMediaTypeDefault;
    Kit::ShareOptions options;
    options.title = kShareTitle;

    // The report names the video shown when the result comes (a selection
    // in between changes it); a page gone by then reports the one shared.
    std::weak_ptr<VideoDetailViewController> weak = self();
    kit.showShareActionSheet(
        self(), std::move(targets), std::move(content), std::move(options), false, false,
        [weak, sharedId = video_id](int, int state, const platform::Error* error) {
            auto page = weak.lock();
            if (state == Kit::ShareFail) {
                std::string message = fillShareFailure(LocalizedStrings::lookup(kShareFailedKey),
                                                       error ? error->code : 0, error ? error->description : "");
                if (page) {
                    page->logShare(message);
                } else {
                    std::fprintf(stderr, "%s\n", message.c_str());
                }
            } else if (state == Kit::ShareSuccess) {
                std::string message = LocalizedStrings::lookup(kShareSucceededKey);
                if (page) {
                    page->logShare(message);
                } else {
                    std::fprintf(stderr, "%s\n", message.c_str());
                }
                APIClient::sharedClient().POST(
                    kViewReportPath,
                    {{"video_id", platform::Value(page ? page->video_id : sharedId)},
                     {"type", platform::Value(kViewReportType)}},
                    [](const platform::RequestOperation&, const nlohmann::json&) {},
                    [](const platform::RequestOperation&, const platform::Error&) {});
            }
        });
}
