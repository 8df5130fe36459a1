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

// One match of the match lists and of the match route. Every field is optional
// text except `match_status`, a required signed integer (a MatchListStatus).
class MatchModel : public UniversalModel {
    RECORD_PROPERTY(std::string, match_id, setMatch_id)
    RECORD_PROPERTY(std::string, league, setLeague)
    RECORD_PROPERTY(std::string, number, setNumber)
    RECORD_PROPERTY(std::string, date, setDate)
    RECORD_PROPERTY(std::string, time, setTime)
    RECORD_PROPERTY(std::string, home_domain, setHome_domain)
    RECORD_PROPERTY(std::string, away_domain, setAway_domain)
    RECORD_PROPERTY(std::string, home, setHome)
    RECORD_PROPERTY(std::string, away, setAway)
    RECORD_PROPERTY(std::string, home_img, setHome_img)
    RECORD_PROPERTY(std::string, away_img, setAway_img)
    RECORD_PROPERTY(std::string, home_scores, setHome_scores)
    RECORD_PROPERTY(std::string, away_scores, setAway_scores)
    RECORD_PROPERTY(std::string, wc_group, setWc_group)
    RECORD_PROPERTY(std::string, stadium, setStadium)
    RECORD_PROPERTY(std::string, has_video, setHas_video)
    RECORD_PROPERTY(std::string, has_live, setHas_live)
    RECORD_PROPERTY(std::string, finish, setFinish)
    RECORD_PROPERTY(std::int64_t, match_status, setMatch_status)
    RECORD_PROPERTY(std::string, league_name, setLeague_name)
    RECORD_PROPERTY(std::string, home_logo, setHome_logo)
    RECORD_PROPERTY(std::string, away_logo, setAway_logo)
    RECORD_PROPERTY(nlohmann::json, liveArr, setLiveArr)
    RECORD_PROPERTY(std::string, strtotime, setStrtotime)
    RECORD_PROPERTY(std::string, league_ori, setLeague_ori)

    RECORD_BUILDERS(MatchModel)

    // The match list: a list of days, each a list of matches in reply order.
    using Day = std::vector<std::shared_ptr<MatchModel>>;
    static void matchList(const platform::Dictionary& params, ListResultBlock<Day> block);
};
