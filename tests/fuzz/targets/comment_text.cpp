// Comment text, as a reply brings it and as it is typed: counted as the
// comment bar counts it, laid out in a comment row and as a floating
// comment over the player.
#include "core/models/CommentModel.hpp"
#include "platform/foundation/Strings.hpp"
#include "playback/CommendCell.hpp"
#include "playback/CommentIsland.hpp"
#include "tests/fuzz/FuzzHome.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::appHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzzsupport::text(data, size);
    (void)platform::strings::utf16Length(text);
    CommentModel comment;
    comment.setComment(text);
    comment.setComment_id("1");
    (void)CommendCell::heightForComment(text, 375);
    (void)CommendCell::heightForComment(text, 0);
    auto cell = CommendCell::create();
    cell->updateCellWithModel(comment);
    cell->layoutSubviews();
    (void)CommentIsland::make(comment, 375, 0, 100);
    return 0;
}
