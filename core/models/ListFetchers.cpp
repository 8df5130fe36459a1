// The nine list fetchers: each is a path, a record type, an arrangement and
// whether it gives a position; the fetch itself is listfetch::fetch.
#include "core/models/ChoicenessModel.hpp"
#include "core/models/CommentModel.hpp"
#include "core/models/ListFetcher.hpp"
#include "core/models/MatchModel.hpp"
#include "core/models/MatchVideoModel.hpp"
#include "core/models/RankLastModel.hpp"
#include "core/models/RecommendModel.hpp"
#include "core/models/SeeLaterModel.hpp"
#include "core/models/VideoModel.hpp"
#include "core/models/WelfareModel.hpp"

using listfetch::Days;
using listfetch::Declaration;
using listfetch::Records;

namespace {
// Featured videos and featured categories share one path and both read a position; they differ in
// the record type each element of "data" is built as.
constexpr Declaration kFeaturedVideos{"index.php?c=zvnoFour&a=indexVideo", true};
constexpr Declaration kFeaturedCategories{"index.php?c=zvnoFour&a=indexVideo", true};
constexpr Declaration kMatchDays{"index.php?c=zvnoFour&a=match", true};
// The same path once more, but ranking lists never pass on "row" and "section", even when the
// reply has them.
constexpr Declaration kRankLast{"index.php?c=zvnoFour&a=indexVideo", false};
// The action travels as the caller's parameter "a".
constexpr Declaration kMatchVideos{"index.php?c=zvnoFour", false};
// Like the match videos, these four give no position, so their completions always get std::nullopt
// for it.
constexpr Declaration kChoiceness{"index.php?c=zvnoFour&a=recommendVideo", false};
constexpr Declaration kSeeLater{"index.php?c=zvnoFour&a=watchLaterVideo", false};
constexpr Declaration kWelfare{"index.php?c=zvnoFour&a=fuliVideo", false};
constexpr Declaration kComments{"index.php?c=zvnoFour&a=videoComment", false};
}  // namespace

void VideoModel::videoList(const platform::Dictionary& params, ListResultBlock<std::shared_ptr<VideoModel>> block) {
    // A position reaches the block only when at least one element was built: if every element of
    // "data" is invalid, the block gets an empty list, no error and no position.
    listfetch::fetch<Records<VideoModel>>(kFeaturedVideos, params, std::move(block));
}

void RecommendModel::videoList(const platform::Dictionary& params,
                               ListResultBlock<std::shared_ptr<RecommendModel>> block) {
    listfetch::fetch<Records<RecommendModel>>(kFeaturedCategories, params, std::move(block));
}

void MatchModel::matchList(const platform::Dictionary& params, ListResultBlock<Day> block) {
    // The only fetcher built on Days, so list indexes are days and a position's section points at
    // one; data [[m1, m2], "x"] gives two days, the second empty.
    listfetch::fetch<Days<MatchModel>>(kMatchDays, params, std::move(block));
}

void RankLastModel::videoList(const platform::Dictionary& params,
                              ListResultBlock<std::shared_ptr<RankLastModel>> block) {
    listfetch::fetch<Records<RankLastModel>>(kRankLast, params, std::move(block));
}

void MatchVideoModel::videoList(const platform::Dictionary& params,
                                ListResultBlock<std::shared_ptr<MatchVideoModel>> block) {
    listfetch::fetch<Records<MatchVideoModel>>(kMatchVideos, params, std::move(block));
}

void ChoicenessModel::videoList(const platform::Dictionary& params,
                                ListResultBlock<std::shared_ptr<ChoicenessModel>> block) {
    listfetch::fetch<Records<ChoicenessModel>>(kChoiceness, params, std::move(block));
}

void SeeLaterModel::videoList(const platform::Dictionary& params,
                              ListResultBlock<std::shared_ptr<SeeLaterModel>> block) {
    listfetch::fetch<Records<SeeLaterModel>>(kSeeLater, params, std::move(block));
}

void WelfareModel::videoList(const platform::Dictionary& params, ListResultBlock<std::shared_ptr<WelfareModel>> block) {
    listfetch::fetch<Records<WelfareModel>>(kWelfare, params, std::move(block));
}

void CommentModel::commentList(const platform::Dictionary& params,
                               ListResultBlock<std::shared_ptr<CommentModel>> block) {
    // Each comment needs a buildable user record, so a comment without one is skipped, not the
    // whole list.
    listfetch::fetch<Records<CommentModel>>(kComments, params, std::move(block));
}
