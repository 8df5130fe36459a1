#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/TableViewCell.hpp"

namespace platform::ui {

// The inserts and deletes of one table or collection batch, and the check
// the phone makes when it ends: every section kept must have its old count
// plus what was inserted less what was deleted, and the sections likewise.
struct BatchUpdate {
    std::vector<IndexPath> insertedRows;   // new index paths
    std::vector<IndexPath> deletedRows;    // old index paths
    std::vector<IndexPath> reloadedRows;   // old index paths
    std::set<long> insertedSections;       // new indexes
    std::set<long> deletedSections;        // old indexes
    bool empty() const {
        return insertedRows.empty() && deletedRows.empty() && reloadedRows.empty() && insertedSections.empty() &&
               deletedSections.empty();
    }
    // The message of the first inconsistency, or "" when the counts add up
    // and every deleted or reloaded row existed before the update.
    std::string check(const std::vector<long>& oldCounts, const std::vector<long>& newCounts) const;

    // Where an old row is after the update (deletions first, then
    // insertions, as the phone applies them); none when it was deleted or
    // its section was. A reloaded row keeps its place.
    std::optional<IndexPath> newIndexPath(IndexPath old) const;
    std::optional<long> newSection(long old) const;
    bool reloads(IndexPath old) const;
};

}  // namespace platform::ui
