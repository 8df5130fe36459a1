/*
 * Builds the sharing kit's sheet, with one button for each target in the given order, named from a
 * fixed table, and the cancel button added last. It also maps a pressed button back to its target.
 */
#include "platform/services/ShareSheet.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/services/SharingKit.hpp"

namespace platform {

std::string ShareSheet::targetName(int target) {
    static const std::pair<int, const char*> kNames[] = {
        {SharingKit::ShareTypeSinaWeibo, "新浪微博"},
        {SharingKit::ShareTypeWeChatSession, "微信好友"},
        {SharingKit::ShareTypeWeChatTimeline, "微信朋友圈"},
        {SharingKit::ShareTypeQQ, "QQ"},
        {SharingKit::ShareTypeMail, "邮件"},
        {SharingKit::ShareTypeSMS, "短信"},
        {SharingKit::ShareTypeCopy, "复制链接"},
    };
    auto it = std::find_if(std::begin(kNames), std::end(kNames), [&](auto& n) { return n.first == target; });
    // A code missing from the table still gets a button, titled with a fixed prefix followed by
    // the number.
    return it == std::end(kNames) ? "分享" + std::to_string(target) : it->second;
}

std::shared_ptr<ShareSheet> ShareSheet::make(const std::string& title, const std::vector<int>& targets) {
    auto sheet = std::make_shared<ShareSheet>();
    sheet->title = title;
    sheet->targets_ = targets;
    for (int t : targets) sheet->addButtonWithTitle(targetName(t));
    sheet->cancel_ = sheet->addButtonWithTitle(kCancelTitle);
    return sheet;
}

int ShareSheet::targetAt(long index) const {
    // Any index past the targets, including the cancel button added after them, answers 0.
    if (index < 0 || index >= static_cast<long>(targets_.size())) return 0;
    return targets_[static_cast<std::size_t>(index)];
}

long ShareSheet::indexOf(int target) const {
    auto it = std::find(targets_.begin(), targets_.end(), target);
    // If a target is listed twice, the first button wins.
    return it == targets_.end() ? -1 : static_cast<long>(it - targets_.begin());
}

}  // namespace platform
