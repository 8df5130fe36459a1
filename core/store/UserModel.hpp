#pragma once
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "core/models/RecordMapper.hpp"
#include "core/models/UniversalModel.hpp"

// The user: the signed-in user of the app, and the author record of a
// comment. As a record built from JSON, every field but `checkin` is
// required; the JSON keys equal the field names (no renaming).
class UserModel : public UniversalModel {
    RECORD_PROPERTY(std::string, uid, setUid)
    RECORD_PROPERTY(std::string, nickname, setNickname)
    RECORD_PROPERTY(std::string, level, setLevel)
    RECORD_PROPERTY(std::string, avatar, setAvatar)
    RECORD_PROPERTY(std::string, credits, setCredits)
    RECORD_PROPERTY(std::string, checkin, setCheckin)

    RECORD_BUILDERS(UserModel)
};
