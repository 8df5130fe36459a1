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

// One video of the recommended list; every field is required text.
// Its field list looks like the other video records' but is this reply's own
// (its id key, which fields are required): kept apart on purpose.
class ChoicenessModel : public UniversalModel {
    RECORD_PROPERTY(std::string, choiceness_id, setChoiceness_id)
    RECORD_PROPERTY(std::string, match_id, setMatch_id)
    RECORD_PROPERTY(std::string, b_id, setB_id)
    RECORD_PROPERTY(std::string, cat_id, setCat_id)
    RECORD_PROPERTY(std::string, video_url, setVideo_url)
    RECORD_PROPERTY(std::string, video_ios, setVideo_ios)
    RECORD_PROPERTY(std::string, video_title, setVideo_title)
    RECORD_PROPERTY(std::string, video_thumbimg, setVideo_thumbimg)
    RECORD_PROPERTY(std::string, type, setType)
    RECORD_PROPERTY(std::string, rank, setRank)
    RECORD_PROPERTY(std::string, open_way, setOpen_way)
    RECORD_PROPERTY(std::string, view_count, setView_count)
    RECORD_PROPERTY(std::string, like_count, setLike_count)
    RECORD_PROPERTY(std::string, comment_count, setComment_count)
    RECORD_PROPERTY(std::string, create_time, setCreate_time)
    RECORD_PROPERTY(std::string, tags, setTags)
    RECORD_PROPERTY(std::string, duration, setDuration)

    RECORD_BUILDERS(ChoicenessModel)

    static void videoList(const platform::Dictionary& params, ListResultBlock<std::shared_ptr<ChoicenessModel>> block);
};
