/*
 * Lists the WelfareModel schema: welfare_id is the record id, and eleven of the twelve fields are
 * required, view_count being the only optional one.
 */
#include "core/models/WelfareModel.hpp"

const mapping::Schema& WelfareModel::schema() {
    // Built on the first call and shared by every later one.
    static const mapping::Schema schema{
        RECORD_ID_FIELD(WelfareModel, welfare_id, Required),
        RECORD_FIELD(WelfareModel, video_url, Required),
        RECORD_FIELD(WelfareModel, video_ios, Required),
        RECORD_FIELD(WelfareModel, video_title, Required),
        RECORD_FIELD(WelfareModel, video_thumbimg, Required),
        RECORD_FIELD(WelfareModel, open_way, Required),
        RECORD_FIELD(WelfareModel, view_count, Optional),
        RECORD_FIELD(WelfareModel, like_count, Required),
        RECORD_FIELD(WelfareModel, comment_count, Required),
        RECORD_FIELD(WelfareModel, create_time, Required),
        RECORD_FIELD(WelfareModel, tags, Required),
        RECORD_FIELD(WelfareModel, duration, Required),
    };
    return schema;
}
