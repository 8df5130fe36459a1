#pragma once
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/UniversalModel.hpp"
#include "core/models/RecordMapper.hpp"
#include "core/models/VideoModel.hpp"

// The featured page's activity entry; it has no id field ("id" is not read).
class ActivityModel : public UniversalModel {
    RECORD_PROPERTY(std::string, avatar, setAvatar)
    RECORD_PROPERTY(std::string, title, setTitle)
    RECORD_PROPERTY(std::string, url, setUrl)
    RECORD_PROPERTY(std::string, type, setType)
    RECORD_PROPERTY(std::shared_ptr<VideoModel>, video, setVideo)

    RECORD_BUILDERS(ActivityModel)
};
