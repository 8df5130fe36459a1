// Server replies (any API action's body) through the reply reader, every
// record kind and the list reading of the paged screens.
#include "core/models/ActivityModel.hpp"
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
#include "core/net/ApiReply.hpp"
#include "core/store/UserModel.hpp"
#include "platform/foundation/Json.hpp"
#include "tests/fuzz/FuzzHome.hpp"

namespace {

// Calls each listed type's fromJSON on one element, in order, through a pack expansion in an
// initializer list; the ", 0" turns every call into an int, so builders returning any type fit and
// their results are dropped. It then feeds the same element to the video list appender and the
// match day appender.
template <class... Records>
void buildEvery(const nlohmann::json& element) {
    (void)std::initializer_list<int>{(Records::fromJSON(element), 0)...};
    std::vector<std::shared_ptr<VideoModel>> list;
    listfetch::Records<VideoModel>::append(list, element);
    std::vector<MatchModel::Day> days;
    listfetch::Days<MatchModel>::append(days, element);
}

}  // namespace

// Sets up the app's home once, before the first input runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::appHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzzsupport::text(data, size);
    // The same parsed JSON feeds both the ApiReply reader and the list reader below.
    nlohmann::json json = platform::json::parse(text);
    ApiReply reply(json);
    (void)reply.message();
    (void)reply.error();
    (void)reply.row();
    (void)reply.section();
    // Record builders run on the data only when the reply reports an object there; UserModel is
    // tried here but not on list elements.
    if (reply.dataObject()) {
        buildEvery<VideoModel, MatchModel, CommentModel, ActivityModel, ChoicenessModel, MatchVideoModel,
                   RankLastModel, RecommendModel, SeeLaterModel, WelfareModel, UserModel>(reply.data());
    }
    // Both ways of reading a paged reply, with and without a position, are tried on the same JSON.
    for (bool givesPosition : {true, false}) {
        auto outcome = listfetch::readReply(json, givesPosition);
        // A reading that yields no element list is skipped.
        if (!outcome.elements) continue;
        for (const auto& element : *outcome.elements) {
            buildEvery<VideoModel, MatchModel, CommentModel, ActivityModel, ChoicenessModel, MatchVideoModel,
                       RankLastModel, RecommendModel, SeeLaterModel, WelfareModel>(element);
        }
    }
    (void)VideoModel::fromJSONText(text);
    return 0;
}
