/*
 * Lists the keys ActivityModel::fromJSON reads: four required text keys and an optional "video",
 * which is just left empty when it cannot be built.
 */
#include "core/models/ActivityModel.hpp"

const mapping::Schema& ActivityModel::schema() {
    static const mapping::Schema schema{
        RECORD_FIELD(ActivityModel, avatar, Required),
        RECORD_FIELD(ActivityModel, title, Required),
        RECORD_FIELD(ActivityModel, url, Required),
        RECORD_FIELD(ActivityModel, type, Required),
        RECORD_FIELD(ActivityModel, video, Optional),
    };
    return schema;
}
