#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AlertView.hpp"

namespace platform {

// The sharing kit's sheet on screen: one button a share target, named as
// the phone shows them, and a cancel button last. A press ends the share
// through the kit. Main thread only.
class ShareSheet : public ui::ActionSheet {
public:
    static constexpr const char* kCancelTitle = "取消";

    static std::shared_ptr<ShareSheet> make(const std::string& title, const std::vector<int>& targets);
    // The target of a button; none (0) for cancel or an index out of range.
    int targetAt(long index) const;
    // The button of a target, or -1 when the sheet does not offer it.
    long indexOf(int target) const;
    // The name a share target (the kit's code) goes by on the sheet.
    static std::string targetName(int target);

    std::string kindName() const override { return "share sheet"; }

private:
    std::vector<int> targets_;
};

}  // namespace platform
