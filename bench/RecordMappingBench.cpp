// Mapping a 10,000-element "data" into records, against the nlohmann parse
// of the same text alone. Target: mapping <= 2x parse.
#include <benchmark/benchmark.h>

#include <string>

#include "core/models/ListFetcher.hpp"
#include "core/models/MatchModel.hpp"
#include "core/models/VideoModel.hpp"

using nlohmann::json;

namespace {

// One count serves both replies: 10,000 videos, or 10,000 days of kMatchesPerDay matches each, so
// the match-days text holds 30,000 match objects.
constexpr int kElements = 10'000;
constexpr int kMatchesPerDay = 3;

// Counts are mixed on purpose for the mapper: view_count and comment_count are JSON numbers,
// like_count and duration are strings; ids run from "100000" upward, e.g. i = 7 gives "100007".
json videoObject(int i) {
    const std::string id = std::to_string(100000 + i);
    return {{"id", id},
            {"video_url", "http://www.example.com/video/" + id + ".html"},
            {"video_ios", ""},
            {"video_title", "集锦：第" + std::to_string(i % 38) + "轮 主队 2-1 客队"},
            {"video_thumbimg", "http://img.example.com/thumb/" + id + ".jpg"},
            {"open_way", "1"},
            {"view_count", i * 7},
            {"like_count", "12"},
            {"comment_count", i % 100},
            {"create_time", "2026-12-14 10:00:00"},
            {"duration", "245"},
            {"tags", "英超,集锦"}};
}

// Ids are day * 10 + n, so day 5, match 2 gives "52"; with n below 10 each (day, n) pair gets its
// own id.
json matchObject(int day, int n) {
    const std::string id = std::to_string(day * 10 + n);
    return {{"id", id},          {"league", "nba"},
            {"number", "12"},    {"date", "2026-12-14"},
            {"time", "20:30"},   {"home_domain", "h"},
            {"away_domain", "a"}, {"home", "主队"},
            {"away", "客队"},     {"home_img", "http://img.example.com/h.png"},
            {"away_img", "http://img.example.com/a.png"},
            {"home_scores", "-1"}, {"away_scores", "-1"},
            {"wc_group", ""},    {"stadium", "体育场"},
            {"has_video", "1"},  {"has_live", "1"},
            {"finish", "0"},     {"match_status", "1"},
            {"league_name", "NBA"}, {"home_logo", "http://img.example.com/hl.png"},
            {"away_logo", "http://img.example.com/al.png"},
            {"liveArr", json::array({{{"content", "CCTV5"}}, {{"content", "PPTV"}}})},
            {"strtotime", "1797244200"}, {"league_ori", "nba"}};
}

// Built once, on the first call, then shared by every later benchmark in the process; the dump is
// compact JSON.
const std::string& videosText() {
    static const std::string text = [] {
        json data = json::array();
        for (int i = 0; i < kElements; ++i) data.push_back(videoObject(i));
        return json{{"status", "200"}, {"row", 0}, {"section", 0}, {"data", data}}.dump();
    }();
    return text;
}

// data is an array of days, each an array of three match objects, so the Days arrangement maps
// arrays rather than objects.
const std::string& matchDaysText() {
    static const std::string text = [] {
        json data = json::array();
        for (int d = 0; d < kElements; ++d) {
            json day = json::array();
            for (int n = 0; n < kMatchesPerDay; ++n) day.push_back(matchObject(d, n));
            data.push_back(day);
        }
        return json{{"status", "200"}, {"row", 0}, {"section", 0}, {"data", data}}.dump();
    }();
    return text;
}

// Arrangement supplies the record type Item and an append that adds one Item per element; if it
// adds none, e.g. 9,999 items for 10,000 elements, the run is marked as failed.
template <class Arrangement>
void mapData(const json& data, benchmark::State& state) {
    std::vector<typename Arrangement::Item> list;
    list.reserve(data.size());
    for (const auto& element : data) Arrangement::append(list, element);
    if (list.size() != data.size()) state.SkipWithError("an element did not map");
    // The vector is destroyed on return, so freeing the records is part of each timed iteration.
    benchmark::DoNotOptimize(list.data());
}

// Parse alone, the baseline of the 2x target; the parsed value is destroyed inside the loop.
void BM_Videos_Parse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(videosText()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(videosText().size()));
}

void BM_Videos_Map(benchmark::State& state) {
    // Parsed once outside the loop, so only the mapping is timed.
    const json reply = json::parse(videosText());
    for (auto _ : state) mapData<listfetch::Records<VideoModel>>(reply["data"], state);
}

// What a fetch does with a parsed reply: the envelope read, then the mapping.
void BM_Videos_ReplyAndMap(benchmark::State& state) {
    const json parsed = json::parse(videosText());
    for (auto _ : state) {
        // outcome.elements is dereferenced without a check, so this relies on the generated
        // envelope always passing readReply.
        auto outcome = listfetch::readReply(parsed, true);
        mapData<listfetch::Records<VideoModel>>(*outcome.elements, state);
    }
}

void BM_MatchDays_Parse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(matchDaysText()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(matchDaysText().size()));
}

void BM_MatchDays_Map(benchmark::State& state) {
    const json reply = json::parse(matchDaysText());
    for (auto _ : state) mapData<listfetch::Days<MatchModel>>(reply["data"], state);
}

void BM_MatchDays_ReplyAndMap(benchmark::State& state) {
    const json parsed = json::parse(matchDaysText());
    for (auto _ : state) {
        auto outcome = listfetch::readReply(parsed, true);
        mapData<listfetch::Days<MatchModel>>(*outcome.elements, state);
    }
}

}  // namespace

BENCHMARK(BM_Videos_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Videos_Map)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Videos_ReplyAndMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchDays_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchDays_Map)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchDays_ReplyAndMap)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
