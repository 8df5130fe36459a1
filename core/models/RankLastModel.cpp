/*
 * Lists the keys of one ranking entry: the id from "id", ten more required keys and two optional
 * ones, "score" and "tags".
 */
#include "core/models/RankLastModel.hpp"

const mapping::Schema& RankLastModel::schema() {
    // An entry without "duration" is dropped, while one without "score" or "tags" still builds
    // with those fields left unset.
    static const mapping::Schema schema{
        RECORD_ID_FIELD(RankLastModel, rank_id, Required),
        RECORD_FIELD(RankLastModel, video_url, Required),
        RECORD_FIELD(RankLastModel, video_ios, Required),
        RECORD_FIELD(RankLastModel, video_title, Required),
        RECORD_FIELD(RankLastModel, video_thumbimg, Required),
        RECORD_FIELD(RankLastModel, open_way, Required),
        RECORD_FIELD(RankLastModel, view_count, Required),
        RECORD_FIELD(RankLastModel, like_count, Required),
        RECORD_FIELD(RankLastModel, comment_count, Required),
        RECORD_FIELD(RankLastModel, create_time, Required),
        RECORD_FIELD(RankLastModel, duration, Required),
        RECORD_FIELD(RankLastModel, score, Optional),
        RECORD_FIELD(RankLastModel, tags, Optional),
    };
    return schema;
}
