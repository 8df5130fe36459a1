/*
 * Declares the comment record: six text fields plus its author as a UserModel, the JSON builders,
 * and commentList, which fetches one list of comments for the given parameters.
 */
#pragma once
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/UniversalModel.hpp"
#include "core/models/RecordMapper.hpp"
#include "core/models/ListResult.hpp"
#include "platform/foundation/Value.hpp"
#include "core/store/UserModel.hpp"

// One viewer comment of a video or match page, with its author.
class CommentModel : public UniversalModel {
    // Filled from the reply's "id" key; a "comment_id" key is never read.
    RECORD_PROPERTY(std::string, comment_id, setComment_id)
    RECORD_PROPERTY(std::string, match_id, setMatch_id)
    RECORD_PROPERTY(std::string, video_id, setVideo_id)
    RECORD_PROPERTY(std::string, uid, setUid)
    RECORD_PROPERTY(std::string, comment, setComment)
    RECORD_PROPERTY(std::string, created_at, setCreated_at)
    RECORD_PROPERTY(std::shared_ptr<UserModel>, user, setUser)

    RECORD_BUILDERS(CommentModel)

    static void commentList(const platform::Dictionary& params, ListResultBlock<std::shared_ptr<CommentModel>> block);
};
