/*
 * Validates a table or collection batch against the section and row counts before and after it,
 * and maps old sections and index paths to where they land. check first tests the bounds of
 * deleted and inserted sections and of reloaded rows, then the section total, then each surviving
 * section's row total, and reports the first failure as message text. newSection and newIndexPath
 * apply deletions by old index before insertions by new index.
 */
#include "platform/ui/BatchUpdate.hpp"

#include <algorithm>

namespace platform::ui {

std::string BatchUpdate::check(const std::vector<long>& oldCounts, const std::vector<long>& newCounts) const {
    auto oldN = static_cast<long>(oldCounts.size());
    auto newN = static_cast<long>(newCounts.size());
    // Each section is checked against the count it refers to: deletions against the old count,
    // insertions against the new.
    for (long s : deletedSections)
        if (s < 0 || s >= oldN) return "attempt to delete section " + std::to_string(s) + ", but there are only " +
                                       std::to_string(oldN) + " sections before the update";
    for (long s : insertedSections)
        if (s < 0 || s >= newN) return "attempt to insert section " + std::to_string(s) + " but there are only " +
                                       std::to_string(newN) + " sections after the update";
    for (auto& ip : reloadedRows) {
        if (ip.section < 0 || ip.section >= oldN)
            return "attempt to reload row " + std::to_string(ip.row) + " from section " +
                   std::to_string(ip.section) + ", but there are only " + std::to_string(oldN) +
                   " sections before the update";
        long rows = oldCounts[static_cast<std::size_t>(ip.section)];
        if (ip.row < 0 || ip.row >= rows)
            return "attempt to reload row " + std::to_string(ip.row) + " from section " +
                   std::to_string(ip.section) + " which only contains " + std::to_string(rows) +
                   " rows before the update";
    }
    // Example: 3 old sections with one inserted and one deleted must give 3 new sections.
    auto expected = oldN + static_cast<long>(insertedSections.size()) - static_cast<long>(deletedSections.size());
    if (newN != expected)
        return "Invalid update: invalid number of sections. The number of sections contained in the table view "
               "after the update (" + std::to_string(newN) + ") must be equal to the number of sections contained "
               "in the table view before the update (" + std::to_string(oldN) + "), plus or minus the number of "
               "sections inserted or deleted (" + std::to_string(insertedSections.size()) + " inserted, " +
               std::to_string(deletedSections.size()) + " deleted).";
    // Old sections that survive, in order, meet the new sections not inserted, in order.
    std::vector<long> kept;
    // Once the section total matches and every inserted or deleted section is in range, kept holds
    // exactly as many entries as there are non-inserted new sections, so kept[k++] below stays in
    // bounds.
    for (long s = 0; s < oldN; ++s)
        if (!deletedSections.count(s)) kept.push_back(s);
    std::size_t k = 0;
    for (long ns = 0; ns < newN; ++ns) {
        if (insertedSections.count(ns)) continue;
        long os = kept[k++];
        long ins = 0, del = 0;
        // Inserted rows are matched by the new section number and deleted rows by the old one,
        // since each list uses its own side's indexes.
        for (auto& ip : insertedRows)
            if (ip.section == ns) {
                if (ip.row < 0 || ip.row >= newCounts[static_cast<std::size_t>(ns)])
                    return "attempt to insert row " + std::to_string(ip.row) + " into section " +
                           std::to_string(ns) + ", but there are only " +
                           std::to_string(newCounts[static_cast<std::size_t>(ns)]) + " rows in section " +
                           std::to_string(ns) + " after the update";
                ++ins;
            }
        for (auto& ip : deletedRows)
            if (ip.section == os) {
                if (ip.row < 0 || ip.row >= oldCounts[static_cast<std::size_t>(os)])
                    return "attempt to delete row " + std::to_string(ip.row) + " from section " +
                           std::to_string(os) + " which only contains " +
                           std::to_string(oldCounts[static_cast<std::size_t>(os)]) + " rows before the update";
                ++del;
            }
        long before = oldCounts[static_cast<std::size_t>(os)];
        long after = newCounts[static_cast<std::size_t>(ns)];
        // Example: a section of 4 rows with 2 inserted and 1 deleted must have 5 rows after the
        // update.
        if (after != before + ins - del)
            return "Invalid update: invalid number of rows in section " + std::to_string(ns) +
                   ". The number of rows contained in an existing section after the update (" +
                   std::to_string(after) + ") must be equal to the number of rows contained in that section "
                   "before the update (" + std::to_string(before) + "), plus or minus the number of rows inserted "
                   "or deleted from that section (" + std::to_string(ins) + " inserted, " + std::to_string(del) +
                   " deleted).";
    }
    // Rows naming a section outside the counts match no section in the loop above, so they are
    // caught here.
    for (auto& ip : deletedRows)
        if (ip.section < 0 || ip.section >= oldN)
            return "attempt to delete row " + std::to_string(ip.row) + " from section " +
                   std::to_string(ip.section) + ", but there are only " + std::to_string(oldN) +
                   " sections before the update";
    for (auto& ip : insertedRows)
        if (ip.section < 0 || ip.section >= newN)
            return "attempt to insert row " + std::to_string(ip.row) + " into section " +
                   std::to_string(ip.section) + ", but there are only " + std::to_string(newN) +
                   " sections after the update";
    return "";
}

std::optional<long> BatchUpdate::newSection(long old) const {
    if (deletedSections.count(old)) return std::nullopt;
    // Subtract the deleted sections below old, then step past each inserted index at or below the
    // running value, in ascending order. Example: deleted {1}, inserted {0}, old 3: 3 - 1 = 2,
    // then 0 <= 2 gives 3.
    long s = old - static_cast<long>(std::distance(deletedSections.begin(), deletedSections.lower_bound(old)));
    for (long ins : insertedSections)  // ascending
        if (ins <= s) ++s;
    return s;
}

std::optional<IndexPath> BatchUpdate::newIndexPath(IndexPath old) const {
    auto section = newSection(old.section);
    if (!section) return std::nullopt;
    long row = old.row;
    for (auto& ip : deletedRows) {
        if (ip.section != old.section) continue;
        // Deleted rows are compared in old coordinates; the inserted rows below are compared in
        // new coordinates.
        if (ip.row == old.row) return std::nullopt;
        if (ip.row < old.row) --row;
    }
    std::vector<long> inserted;
    for (auto& ip : insertedRows)
        if (ip.section == *section) inserted.push_back(ip.row);
    std::sort(inserted.begin(), inserted.end());
    // Ascending order lets one insertion push the row past a later one. Example: old row 5 with
    // rows 2 and 7 deleted becomes 4; inserts at 0 and 6 then give 5, since 6 > 5.
    for (long ins : inserted)
        if (ins <= row) ++row;
    return IndexPath{*section, row};
}

bool BatchUpdate::reloads(IndexPath old) const {
    // Matches index paths exactly, in old coordinates.
    return std::find(reloadedRows.begin(), reloadedRows.end(), old) != reloadedRows.end();
}

}  // namespace platform::ui
