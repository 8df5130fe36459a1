/*
 * Declares how each SeeLaterModel field maps to its JSON key, in the record's declared order, for
 * the mapping layer. Sixteen of the seventeen fields are required and only duration is optional,
 * with seelater_id marked as the record's id.
 */
#include "core/models/SeeLaterModel.hpp"

const mapping::Schema& SeeLaterModel::schema() {
    // A function-local static is built on the first call, thread-safe since C++11, and every later
    // call returns the same schema.
    static const mapping::Schema schema{
        RECORD_FIELD(SeeLaterModel, b_id, Required),
        RECORD_FIELD(SeeLaterModel, cat_id, Required),
        RECORD_FIELD(SeeLaterModel, comment_count, Required),
        RECORD_FIELD(SeeLaterModel, create_time, Required),
        RECORD_ID_FIELD(SeeLaterModel, seelater_id, Required),
        RECORD_FIELD(SeeLaterModel, like_count, Required),
        RECORD_FIELD(SeeLaterModel, match_id, Required),
        RECORD_FIELD(SeeLaterModel, open_way, Required),
        RECORD_FIELD(SeeLaterModel, rank, Required),
        RECORD_FIELD(SeeLaterModel, type, Required),
        RECORD_FIELD(SeeLaterModel, video_ios, Required),
        RECORD_FIELD(SeeLaterModel, video_thumbimg, Required),
        RECORD_FIELD(SeeLaterModel, video_title, Required),
        RECORD_FIELD(SeeLaterModel, video_url, Required),
        RECORD_FIELD(SeeLaterModel, view_count, Required),
        RECORD_FIELD(SeeLaterModel, tags, Required),
        RECORD_FIELD(SeeLaterModel, duration, Optional),
    };
    return schema;
}
