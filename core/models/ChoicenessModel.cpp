/*
 * Lists the JSON keys ChoicenessModel::fromJSON reads for one recommended-list video; the schema
 * is built once, on the first call, and every later build gets it by reference.
 */
#include "core/models/ChoicenessModel.hpp"

const mapping::Schema& ChoicenessModel::schema() {
    // All seventeen keys are required, so one missing or null key, including "id", which fills
    // choiceness_id, drops the whole element from the fetched list.
    static const mapping::Schema schema{
        RECORD_ID_FIELD(ChoicenessModel, choiceness_id, Required),
        RECORD_FIELD(ChoicenessModel, match_id, Required),
        RECORD_FIELD(ChoicenessModel, b_id, Required),
        RECORD_FIELD(ChoicenessModel, cat_id, Required),
        RECORD_FIELD(ChoicenessModel, video_url, Required),
        RECORD_FIELD(ChoicenessModel, video_ios, Required),
        RECORD_FIELD(ChoicenessModel, video_title, Required),
        RECORD_FIELD(ChoicenessModel, video_thumbimg, Required),
        RECORD_FIELD(ChoicenessModel, type, Required),
        RECORD_FIELD(ChoicenessModel, rank, Required),
        RECORD_FIELD(ChoicenessModel, open_way, Required),
        RECORD_FIELD(ChoicenessModel, view_count, Required),
        RECORD_FIELD(ChoicenessModel, like_count, Required),
        RECORD_FIELD(ChoicenessModel, comment_count, Required),
        RECORD_FIELD(ChoicenessModel, create_time, Required),
        RECORD_FIELD(ChoicenessModel, tags, Required),
        RECORD_FIELD(ChoicenessModel, duration, Required),
    };
    return schema;
}
