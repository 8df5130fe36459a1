#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/foundation/Error.hpp"

// A list position to scroll to, from a reply's "row" and "section".
struct ListPosition {
    std::int64_t row = 0;
    std::int64_t section = 0;
    bool operator==(const ListPosition&) const = default;
};

// The completion of every list fetcher, called exactly once per fetch on the
// main loop: the list (always given, empty when there is nothing), the error
// (none on success) and the position (only from the fetchers that give one,
// and only with a non-empty list).
template <class Item>
using ListResultBlock = std::function<void(std::vector<Item> list, std::optional<platform::Error> error,
                                           std::optional<ListPosition> position)>;
