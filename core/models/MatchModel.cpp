/*
 * Lists the keys of one match. Only "match_status" is required, so any object that has it non-null
 * builds a match; keys that are absent or null leave their fields untouched.
 */
#include "core/models/MatchModel.hpp"

const mapping::Schema& MatchModel::schema() {
    // Present values still have to fit: an array or object under a text key, or a non-array under
    // "liveArr", rejects the match and drops it from its day. "id" fills match_id; a "match_id"
    // key is never read.
    static const mapping::Schema schema{
        RECORD_ID_FIELD(MatchModel, match_id, Optional),
        RECORD_FIELD(MatchModel, league, Optional),
        RECORD_FIELD(MatchModel, number, Optional),
        RECORD_FIELD(MatchModel, date, Optional),
        RECORD_FIELD(MatchModel, time, Optional),
        RECORD_FIELD(MatchModel, home_domain, Optional),
        RECORD_FIELD(MatchModel, away_domain, Optional),
        RECORD_FIELD(MatchModel, home, Optional),
        RECORD_FIELD(MatchModel, away, Optional),
        RECORD_FIELD(MatchModel, home_img, Optional),
        RECORD_FIELD(MatchModel, away_img, Optional),
        RECORD_FIELD(MatchModel, home_scores, Optional),
        RECORD_FIELD(MatchModel, away_scores, Optional),
        RECORD_FIELD(MatchModel, wc_group, Optional),
        RECORD_FIELD(MatchModel, stadium, Optional),
        RECORD_FIELD(MatchModel, has_video, Optional),
        RECORD_FIELD(MatchModel, has_live, Optional),
        RECORD_FIELD(MatchModel, finish, Optional),
        RECORD_FIELD(MatchModel, match_status, Required),
        RECORD_FIELD(MatchModel, league_name, Optional),
        RECORD_FIELD(MatchModel, home_logo, Optional),
        RECORD_FIELD(MatchModel, away_logo, Optional),
        RECORD_FIELD(MatchModel, liveArr, Optional),
        RECORD_FIELD(MatchModel, strtotime, Optional),
        RECORD_FIELD(MatchModel, league_ori, Optional),
    };
    return schema;
}
