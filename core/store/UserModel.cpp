#include "core/store/UserModel.hpp"

const mapping::Schema& UserModel::schema() {
    static const mapping::Schema schema{
        RECORD_FIELD(UserModel, uid, Required),
        RECORD_FIELD(UserModel, nickname, Required),
        RECORD_FIELD(UserModel, level, Required),
        RECORD_FIELD(UserModel, avatar, Required),
        RECORD_FIELD(UserModel, credits, Required),
        RECORD_FIELD(UserModel, checkin, Optional),
    };
    return schema;
}
