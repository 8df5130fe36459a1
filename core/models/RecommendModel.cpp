/*
 * Lists a featured category's four required keys; one "video" element that fails to build rejects
 * the whole category.
 */
#include "core/models/RecommendModel.hpp"

const mapping::Schema& RecommendModel::schema() {
    static const mapping::Schema schema{
        RECORD_ID_FIELD(RecommendModel, recommend_id, Required),
        RECORD_FIELD(RecommendModel, name, Required),
        RECORD_FIELD(RecommendModel, rank, Required),
        RECORD_FIELD(RecommendModel, video, Required),
    };
    return schema;
}
