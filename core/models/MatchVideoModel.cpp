/*
 * Lists the keys of one match video: the id from "id" and fourteen further required keys, with
 * only "tags" optional.
 */
#include "core/models/MatchVideoModel.hpp"

const mapping::Schema& MatchVideoModel::schema() {
    // A missing or null required key drops this video from the fetched list; compared with
    // ChoicenessModel there is no "duration" key, and "tags" may be absent.
    static const mapping::Schema schema{
        RECORD_ID_FIELD(MatchVideoModel, matchVideo_id, Required),
        RECORD_FIELD(MatchVideoModel, match_id, Required),
        RECORD_FIELD(MatchVideoModel, b_id, Required),
        RECORD_FIELD(MatchVideoModel, cat_id, Required),
        RECORD_FIELD(MatchVideoModel, video_url, Required),
        RECORD_FIELD(MatchVideoModel, video_ios, Required),
        RECORD_FIELD(MatchVideoModel, video_title, Required),
        RECORD_FIELD(MatchVideoModel, video_thumbimg, Required),
        RECORD_FIELD(MatchVideoModel, type, Required),
        RECORD_FIELD(MatchVideoModel, rank, Required),
        RECORD_FIELD(MatchVideoModel, open_way, Required),
        RECORD_FIELD(MatchVideoModel, view_count, Required),
        RECORD_FIELD(MatchVideoModel, like_count, Required),
        RECORD_FIELD(MatchVideoModel, comment_count, Required),
        RECORD_FIELD(MatchVideoModel, create_time, Required),
        RECORD_FIELD(MatchVideoModel, tags, Optional),
    };
    return schema;
}
