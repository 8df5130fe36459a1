/*
 * Lists the VideoModel schema: video_id is the record id, and all twelve fields are marked
 * Optional, so none of them is needed for a record to be made.
 */
#include "core/models/VideoModel.hpp"

const mapping::Schema& VideoModel::schema() {
    // Built on the first call and shared by every later one.
    static const mapping::Schema schema{
        RECORD_ID_FIELD(VideoModel, video_id, Optional),
        RECORD_FIELD(VideoModel, video_url, Optional),
        RECORD_FIELD(VideoModel, video_ios, Optional),
        RECORD_FIELD(VideoModel, video_title, Optional),
        RECORD_FIELD(VideoModel, video_thumbimg, Optional),
        RECORD_FIELD(VideoModel, open_way, Optional),
        RECORD_FIELD(VideoModel, view_count, Optional),
        RECORD_FIELD(VideoModel, like_count, Optional),
        RECORD_FIELD(VideoModel, comment_count, Optional),
        RECORD_FIELD(VideoModel, create_time, Optional),
        RECORD_FIELD(VideoModel, duration, Optional),
        RECORD_FIELD(VideoModel, tags, Optional),
    };
    return schema;
}
