/*
 * Declares the featured-category record, its JSON builders, and videoList, which fetches every
 * category of the featured page with a position.
 */
#pragma once
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/UniversalModel.hpp"
#include "core/models/RecordMapper.hpp"
#include "core/models/ListResult.hpp"
#include "platform/foundation/Value.hpp"
#include "core/models/VideoModel.hpp"

// One category of the featured page with its videos in server order.
class RecommendModel : public UniversalModel {
    // Filled from the reply's "id" key; a "recommend_id" key is never read.
    RECORD_PROPERTY(std::string, recommend_id, setRecommend_id)
    RECORD_PROPERTY(std::string, name, setName)
    RECORD_PROPERTY(std::string, rank, setRank)
    RECORD_PROPERTY(std::vector<std::shared_ptr<VideoModel>>, video, setVideo)

    RECORD_BUILDERS(RecommendModel)

    static void videoList(const platform::Dictionary& params, ListResultBlock<std::shared_ptr<RecommendModel>> block);
};
