/*
 * Lists the seven required keys of one comment; a "user" that is missing, null or not an object
 * that builds a UserModel drops the comment.
 */
#include "core/models/CommentModel.hpp"

const mapping::Schema& CommentModel::schema() {
    static const mapping::Schema schema{
        RECORD_ID_FIELD(CommentModel, comment_id, Required),
        RECORD_FIELD(CommentModel, match_id, Required),
        RECORD_FIELD(CommentModel, video_id, Required),
        RECORD_FIELD(CommentModel, uid, Required),
        RECORD_FIELD(CommentModel, comment, Required),
        RECORD_FIELD(CommentModel, created_at, Required),
        RECORD_FIELD(CommentModel, user, Required),
    };
    return schema;
}
