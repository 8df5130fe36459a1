/*
 * Declares the watch-later entry record. Ids, counts and kinds are RecordNumber so each keeps the
 * integer or real form it arrived in, while times, links, titles, view_count and tags are text.
 * Fields are declared in the same order as the schema in SeeLaterModel.cpp. RECORD_BUILDERS
 * supplies the builders of the shared record style, and videoList hands a fetched list to a
 * ListResultBlock.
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
#include "core/models/RecordNumber.hpp"

// One entry of the watch-later list; the server sends its ids and counts as
// numbers. All fields are required except `duration`.
class SeeLaterModel : public UniversalModel {
    // Each RECORD_PROPERTY gives a public const getter, a setter that moves its argument in, and a
    // private value-initialised name_ member, so an unset RecordNumber reads as the integer 0 and
    // an unset text as empty.
    RECORD_PROPERTY(RecordNumber, b_id, setB_id)
    RECORD_PROPERTY(RecordNumber, cat_id, setCat_id)
    RECORD_PROPERTY(RecordNumber, comment_count, setComment_count)
    RECORD_PROPERTY(std::string, create_time, setCreate_time)
    RECORD_PROPERTY(RecordNumber, seelater_id, setSeelater_id)
    RECORD_PROPERTY(RecordNumber, like_count, setLike_count)
    RECORD_PROPERTY(RecordNumber, match_id, setMatch_id)
    RECORD_PROPERTY(RecordNumber, open_way, setOpen_way)
    RECORD_PROPERTY(RecordNumber, rank, setRank)
    RECORD_PROPERTY(RecordNumber, type, setType)
    RECORD_PROPERTY(std::string, video_ios, setVideo_ios)
    RECORD_PROPERTY(std::string, video_thumbimg, setVideo_thumbimg)
    RECORD_PROPERTY(std::string, video_title, setVideo_title)
    RECORD_PROPERTY(std::string, video_url, setVideo_url)
    RECORD_PROPERTY(std::string, view_count, setView_count)
    RECORD_PROPERTY(std::string, tags, setTags)
    RECORD_PROPERTY(std::string, duration, setDuration)

    RECORD_BUILDERS(SeeLaterModel)

    static void videoList(const platform::Dictionary& params, ListResultBlock<std::shared_ptr<SeeLaterModel>> block);
};
