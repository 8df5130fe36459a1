#pragma once
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/models/ListResult.hpp"
#include "platform/foundation/Error.hpp"
#include "platform/foundation/Value.hpp"

// The one fetch behind every list fetcher. A fetcher is a declaration (path
// and whether it gives a position) plus an arrangement that turns one
// element of "data" into one list item (or leaves it out).
namespace listfetch {

struct Declaration {
    const char* path;
    bool givesPosition;
};

// What a reply came to, before its elements are turned into items.
struct Outcome {
    const nlohmann::json* elements = nullptr;  // "data" of a 200 reply when it is a non-empty list
    std::optional<platform::Error> error;
    std::optional<ListPosition> position;      // only for declarations that give one
};

// Reads a reply: status, error and position through ApiReply, the elements
// in place inside `reply` (which must outlive the outcome).
Outcome readReply(const nlohmann::json& reply, bool givesPosition);

// Sends the GET through the shared API client; `done` runs once, on the
// main loop, with the reply read.
void send(const Declaration& declaration, const platform::Dictionary& params,
          std::function<void(const Outcome&)> done);

// Each element of "data" is one record; elements that make no valid record
// are left out, keeping the order of the rest.
template <class Record>
struct Records {
    using Item = std::shared_ptr<Record>;
    static void append(std::vector<Item>& list, const nlohmann::json& element) {
        if (auto record = Record::fromJSON(element)) list.push_back(std::move(record));
    }
};

// Each element of "data" is one day, a list of records. A day that is not a
// list becomes an empty day, so positions ("section") still match the days.
template <class Record>
struct Days {
    using Item = std::vector<std::shared_ptr<Record>>;
    static void append(std::vector<Item>& list, const nlohmann::json& element) {
        Item day;
        if (element.is_array()) {
            day.reserve(element.size());
            for (const auto& e : element) Records<Record>::append(day, e);
        }
        list.push_back(std::move(day));
    }
};

template <class Arrangement>
void fetch(const Declaration& declaration, const platform::Dictionary& params,
           ListResultBlock<typename Arrangement::Item> block) {
    send(declaration, params, [block = std::move(block)](const Outcome& outcome) {
        if (!block) return;
        std::vector<typename Arrangement::Item> list;
        if (outcome.elements) {
            list.reserve(outcome.elements->size());
            for (const auto& element : *outcome.elements) Arrangement::append(list, element);
        }
        std::optional<ListPosition> position;
        if (!list.empty()) position = outcome.position;
        block(std::move(list), outcome.error, position);
    });
}

}  // namespace listfetch
