/*
 * Table view on top of ListUpdatePass. currentCounts reads section and row counts from the data
 * source. computeLayout turns the counts into absolute row positions per section. layoutPass
 * builds cells only for rows that meet the bounds and recycles the others into pool_ by reuse
 * identifier. moveRows and moveSelection carry cells and the selection across a batch update, and
 * forgetForReload drops both before a full reload. Public queries call reloadIfNeeded first so
 * they see data after any pending reload. Data source and delegate are held weakly and locked on
 * each use.
 */
#include "platform/ui/TableView.hpp"

#include <algorithm>

#include "platform/ui/FatalError.hpp"

namespace platform::ui {

// Grouped tables use 10 pt section headers and footers instead of 22.
TableView::TableView(Rect frame, Style style) : ListUpdatePass(frame), style_(style) {
    backgroundColor = Color::white();
    if (style == Grouped) sectionHeaderHeight = sectionFooterHeight = 10;
}

TableView::~TableView() = default;

// The table must already be owned by a shared_ptr, since shared_from_this needs one.
std::shared_ptr<TableView> TableView::self() { return std::static_pointer_cast<TableView>(shared_from_this()); }

// Reloads at once so the new source's counts replace the old ones.
void TableView::setDataSource(std::weak_ptr<TableViewDataSource> ds) {
    dataSource_ = std::move(ds);
    reloadData();
}

// The same object also becomes the scroll delegate.
void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
    delegate_ = d;
    setScrollDelegate(std::weak_ptr<ScrollViewDelegate>(d));
    reloadData();
}

// The old header leaves the view hierarchy before the new one is added. Layout reruns now only
// when no reload is pending.
void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (header_) header_->removeFromSuperview();
    header_ = std::move(v);
    if (header_) addSubview(header_);
    if (!hasPendingReload()) relayout(true);
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (footer_) footer_->removeFromSuperview();
    footer_ = std::move(v);
    if (footer_) addSubview(footer_);
    if (!hasPendingReload()) relayout(true);
}

bool TableView::drawsSeparatorsBelowLastRow() const {
    return style_ == Plain && separatorStyle != SeparatorNone && !footer_;
}

// Registering an identifier again replaces its factory; cells already pooled under it are kept.
void TableView::registerCell(const std::string& identifier, CellFactory factory) {
    factories_[identifier] = std::move(factory);
}

// The pool is last in, first out. A pooled cell gets prepareForReuse, and a factory-made cell gets
// awakeFromNib once instead. A null factory counts as unregistered, and a null cell from a factory
// is returned as is.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto& pool = pool_[identifier];
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        ++cell->dequeued_;
        cell->prepareForReuse();
        return cell;
    }
    if (auto it = factories_.find(identifier); it != factories_.end() && it->second) {
        auto cell = it->second(identifier);
        if (cell) {
            // Registered cells stand for the storyboard's prototypes: they wake as if loaded from one.
            cell->awakeFromNib();
            ++cell->dequeued_;
        }
        return cell;
    }
    return nullptr;
}

// Unlike dequeueReusableCell, an unknown identifier adds no pool entry.
std::size_t TableView::reusePoolSize(const std::string& identifier) const {
    auto it = pool_.find(identifier);
    return it == pool_.end() ? 0 : it->second.size();
}

// Negative counts become 0, so a source reporting -1 sections gives no sections. No data source
// also gives no sections.
std::vector<long> TableView::currentCounts() {
    std::vector<long> counts;
    auto ds = dataSource();
    if (!ds) return counts;
    long n = std::max(0L, ds->numberOfSections(*this));
    counts.reserve(static_cast<std::size_t>(n));
    for (long s = 0; s < n; ++s) counts.push_back(std::max(0L, ds->numberOfRows(*this, s)));
    return counts;
}

// The visible cell is unmarked before the selection is dropped, so it does not stay highlighted.
void TableView::forgetForReload() {
    if (selected_) {
        if (auto it = visible_.find(*selected_); it != visible_.end()) it->second->setSelected(false, false);
        selected_.reset();
    }
    clearSectionViews();
}

// The maps are moved out and cleared before any view is removed, so they are known to be empty
// whatever the removals do.
void TableView::clearSectionViews() {
    auto headers = std::move(headerViews_);
    auto footers = std::move(footerViews_);
    headerViews_.clear();
    footerViews_.clear();
    for (auto& [s, v] : headers) v->removeFromSuperview();
    for (auto& [s, v] : footers) v->removeFromSuperview();
}

// A reloaded row keeps its place but loses its cell, so the next pass asks the data source for a
// fresh one. Section views are all rebuilt. didEndDisplayingCell gets each cell's old index path,
// after visible_ already holds the new map.
void TableView::moveRows(const BatchUpdate& update) {
    // Cells of rows that stay move with them; deleted and reloaded rows' cells go.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    std::vector<std::pair<IndexPath, std::shared_ptr<TableViewCell>>> gone;
    for (auto& [ip, cell] : visible_) {
        auto to = update.newIndexPath(ip);
        if (to && !update.reloads(ip)) moved[*to] = cell;
        else gone.emplace_back(ip, cell);
    }
    visible_ = std::move(moved);
    clearSectionViews();
    auto d = delegate();
    for (auto& [ip, cell] : gone) {
        recycle(cell);
        if (d) d->didEndDisplayingCell(*this, cell, ip);
    }
}

// Worked case: a 100 pt header over a plain table with one untitled section of two default rows.
// The section top is 100 and its header 0. Rows sit at 100 and 144, and the content is 188 high.
// Negative row heights become 0, while delegate header and footer heights are used as given.
void TableView::computeLayout() {
    auto d = delegate();
    auto ds = dataSource();
    double y = header_ ? header_->frame().height : 0;
    if (header_) header_->setFrame({0, 0, frame().width, header_->frame().height});
    sections_.assign(counts_.size(), {});
    for (std::size_t s = 0; s < counts_.size(); ++s) {
        auto& L = sections_[s];
        long sec = static_cast<long>(s);
        L.top = y;
        auto hh = d ? d->heightForHeader(*this, sec) : std::nullopt;
        bool titled = ds && !ds->titleForHeader(*this, sec).empty();
        L.headerHeight = hh ? *hh : (titled || style_ == Grouped ? sectionHeaderHeight : 0);
        y += L.headerHeight;
        auto rows = static_cast<std::size_t>(counts_[s]);
        L.rowTop.resize(rows);
        L.rowHeight.resize(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            auto h = d ? d->heightForRow(*this, {sec, static_cast<long>(r)}) : std::nullopt;
            L.rowTop[r] = y;
            L.rowHeight[r] = h ? std::max(0.0, *h) : rowHeight;
            y += L.rowHeight[r];
        }
        auto fh = d ? d->heightForFooter(*this, sec) : std::nullopt;
        bool footTitled = ds && !ds->titleForFooter(*this, sec).empty();
        L.footerHeight = fh ? *fh : (footTitled || style_ == Grouped ? sectionFooterHeight : 0);
        y += L.footerHeight;
    }
    if (footer_) {
        footer_->setFrame({0, y, frame().width, footer_->frame().height});
        y += footer_->frame().height;
    }
    contentSize = {frame().width, y};
}

// A cell with an empty reuse identifier is removed and unselected but not pooled.
void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    if (cell->selected_) cell->setSelected(false, false);
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

// keep holds the table through delegate and data-source callbacks. dropAll recycles every visible
// cell before the needed rows are found.
void TableView::layoutPass(bool dropAll) {
    auto keep = self();
    auto d = delegate();
    auto ds = dataSource();
    if (dropAll) {
        auto old = std::move(visible_);
        visible_.clear();
        for (auto& [ip, cell] : old) {
            recycle(cell);
            if (d) d->didEndDisplayingCell(*this, cell, ip);
        }
    }
    auto b = bounds();
    double top = b.y, bottom = b.y + b.height;
    std::vector<IndexPath> needed;
    // A zero-height bounds needs no rows. Sections with no rows, or lying wholly outside the
    // bounds, are skipped.
    for (std::size_t s = 0; s < sections_.size() && b.height > 0; ++s) {
        auto& L = sections_[s];
        if (L.rowTop.empty()) continue;
        double end = L.rowTop.back() + L.rowHeight.back();
        if (end <= top || L.rowTop.front() >= bottom) continue;
        // First row whose bottom passes the top edge.
        auto it = std::upper_bound(L.rowTop.begin(), L.rowTop.end(), top);
        // Rows at 0, 44 and 88, 44 pt each, with the bounds starting at 50: upper_bound finds the
        // row at 88, and stepping back gives the row at 44, which still overlaps. Rows ending
        // exactly at the top edge and zero-height rows are left out.
        std::size_t r = it == L.rowTop.begin() ? 0 : static_cast<std::size_t>(it - L.rowTop.begin()) - 1;
        for (; r < L.rowTop.size() && L.rowTop[r] < bottom; ++r)
            if (L.rowTop[r] + L.rowHeight[r] > top && L.rowHeight[r] > 0)
                needed.push_back({static_cast<long>(s), static_cast<long>(r)});
    }
    // Cells that left go to the pool first, so the newcomers can reuse them.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!std::binary_search(needed.begin(), needed.end(), it->first)) {
            auto cell = it->second;
            auto ip = it->first;
            it = visible_.erase(it);
            recycle(cell);
            if (d) d->didEndDisplayingCell(*this, cell, ip);
            // A delegate callback may have changed the data; the pass stops here and leaves the
            // rest to the next one.
            if (passInterrupted()) return;
        } else {
            ++it;
        }
    }
    // Rows already shown only get their new frame. Without a data source, no new cells are built.
    for (auto& ip : needed) {
        auto& L = sections_[static_cast<std::size_t>(ip.section)];
        Rect r{0, L.rowTop[static_cast<std::size_t>(ip.row)], b.width, L.rowHeight[static_cast<std::size_t>(ip.row)]};
        if (auto it = visible_.find(ip); it != visible_.end()) {
            it->second->setFrame(r);
            continue;
        }
        if (!ds) break;
        // The count rises before the call, so a call that yields no cell is still counted.
        ++cellsRequested_;
        auto cell = ds->cellForRow(*this, ip);
        if (!cell) {
            fatalError("UITableView dataSource must return a cell from tableView:cellForRowAtIndexPath:");
            return;
        }
        cell->setFrame(r);
        // The cell keeps a strong reference to its table.
        cell->table_ = keep;
        visible_[ip] = cell;
        addSubview(cell);
        if (selected_ && *selected_ == ip) cell->setSelected(true, false);
        if (d) d->willDisplayCell(*this, cell, ip);
        // The rest of the pass would build rows by paths the data no longer
        // has: it stops, and what was asked for builds them.
        if (passInterrupted()) return;
    }
    // Footers are skipped when building headers interrupted the pass.
    placeSectionViews(true);
    if (passInterrupted()) return;
    placeSectionViews(false);
}

// A header starts at the section top. A footer starts after the last row, or after the header when
// the section has no rows: a section at 100 with a 22 pt header and no rows puts its footer at
// 122. Existing views are only reframed. A new view comes from the delegate, else a title label,
// else none is made.
void TableView::placeSectionViews(bool headers) {
    auto d = delegate();
    auto ds = dataSource();
    auto b = bounds();
    auto& views = headers ? headerViews_ : footerViews_;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        auto& L = sections_[s];
        auto sec = static_cast<long>(s);
        double h = headers ? L.headerHeight : L.footerHeight;
        double rowsEnd = L.rowTop.empty() ? L.top + L.headerHeight : L.rowTop.back() + L.rowHeight.back();
        double y = headers ? L.top : rowsEnd;
        Rect r{0, y, b.width, h};
        if (h <= 0 || r.maxY() <= b.y || r.y >= b.y + b.height) continue;
        if (auto it = views.find(sec); it != views.end()) {
            it->second->setFrame(r);
            continue;
        }
        std::shared_ptr<View> v;
        if (d) v = headers ? d->viewForHeader(*this, sec) : d->viewForFooter(*this, sec);
        if (!v && ds) {
            auto title = headers ? ds->titleForHeader(*this, sec) : ds->titleForFooter(*this, sec);
            if (!title.empty()) {
                auto label = View::make<Label>(r);
                label->text = title;
                v = label;
            }
        }
        // A view made for data that is about to change is not placed.
        if (!v || passInterrupted()) continue;
        views[sec] = v;
        addSubview(v);
        v->setFrame(r);
    }
}

long TableView::numberOfSections() {
    reloadIfNeeded();
    return static_cast<long>(counts_.size());
}

long TableView::numberOfRows(long section) {
    reloadIfNeeded();
    // Out-of-range sections report 0 rows.
    if (section < 0 || section >= static_cast<long>(counts_.size())) return 0;
    return counts_[static_cast<std::size_t>(section)];
}

std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath ip) {
    reloadIfNeeded();
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    reloadIfNeeded();
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    reloadIfNeeded();
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
}

// Matched by object identity among visible cells only.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) {
    reloadIfNeeded();
    for (auto& [ip, c] : visible_)
        if (c.get() == &cell) return ip;
    return std::nullopt;
}

std::shared_ptr<View> TableView::headerViewForSection(long section) {
    reloadIfNeeded();
    auto it = headerViews_.find(section);
    return it == headerViews_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(long section) {
    reloadIfNeeded();
    auto it = footerViews_.find(section);
    return it == footerViews_.end() ? nullptr : it->second;
}

// An invalid path gives an all-zero rect; the width follows the table's frame.
Rect TableView::rectForRow(IndexPath ip) {
    reloadIfNeeded();
    if (ip.section < 0 || ip.section >= static_cast<long>(sections_.size())) return {};
    auto& L = sections_[static_cast<std::size_t>(ip.section)];
    if (ip.row < 0 || ip.row >= static_cast<long>(L.rowTop.size())) return {};
    return {0, L.rowTop[static_cast<std::size_t>(ip.row)], frame().width, L.rowHeight[static_cast<std::size_t>(ip.row)]};
}

Rect TableView::rectForHeader(long section) {
    reloadIfNeeded();
    if (section < 0 || section >= static_cast<long>(sections_.size())) return {};
    auto& L = sections_[static_cast<std::size_t>(section)];
    return {0, L.top, frame().width, L.headerHeight};
}

void TableView::beginUpdates() { beginBatch(); }

void TableView::endUpdates() { endBatch(); }

void TableView::moveSelection(const BatchUpdate& update) {
    // The selection moves with its row, and goes with it.
    if (!selected_) return;
    // A reloaded row loses its selection even though it keeps its place.
    auto to = update.reloads(*selected_) ? std::nullopt : update.newIndexPath(*selected_);
    if (!to)
        if (auto it = visible_.find(*selected_); it != visible_.end()) it->second->setSelected(false, false);
    selected_ = to;
}

// Inside an open beginUpdates this joins the outer batch; alone it is its own batch.
void TableView::insertRows(const std::vector<IndexPath>& ips, int) {
    beginUpdates();
    batch().insertedRows.insert(batch().insertedRows.end(), ips.begin(), ips.end());
    endUpdates();
}
void TableView::deleteRows(const std::vector<IndexPath>& ips, int) {
    beginUpdates();
    batch().deletedRows.insert(batch().deletedRows.end(), ips.begin(), ips.end());
    endUpdates();
}
void TableView::reloadRows(const std::vector<IndexPath>& ips, int) {
    beginUpdates();
    batch().reloadedRows.insert(batch().reloadedRows.end(), ips.begin(), ips.end());
    endUpdates();
}
void TableView::insertSections(const std::set<long>& sections, int) {
    beginUpdates();
    batch().insertedSections.insert(sections.begin(), sections.end());
    endUpdates();
}
void TableView::deleteSections(const std::set<long>& sections, int) {
    beginUpdates();
    batch().deletedSections.insert(sections.begin(), sections.end());
    endUpdates();
}
void TableView::reloadSections(const std::set<long>& sections, int) {
    beginUpdates();
    for (long s : sections) {
        // A reloaded section keeps its place: deleted and inserted at once.
        batch().deletedSections.insert(s);
        batch().insertedSections.insert(s);
    }
    endUpdates();
}

void TableView::selectRow(IndexPath ip, bool animated, ScrollPosition pos) {
    reloadIfNeeded();
    // The old selection is cleared even when ip turns out invalid, so an invalid ip leaves nothing
    // selected.
    if (selected_ && *selected_ != ip) deselectRow(*selected_, animated);
    if (ip.section < 0 || ip.section >= static_cast<long>(counts_.size()) || ip.row < 0 ||
        ip.row >= counts_[static_cast<std::size_t>(ip.section)])
        return;
    // selected_ is set before scrolling, so a cell that the scroll builds already comes out
    // selected.
    selected_ = ip;
    if (pos != ScrollPosition::None) scrollToRow(ip, pos, animated);
    if (auto c = cellForRow(ip)) c->setSelected(true, animated);
}

void TableView::deselectRow(IndexPath ip, bool animated) {
    // Only the current selection can be deselected; other paths are ignored.
    if (!selected_ || *selected_ != ip) return;
    selected_.reset();
    if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(false, animated);
}

void TableView::scrollToRow(IndexPath ip, ScrollPosition pos, bool animated) {
    auto r = rectForRow(ip);
    // An all-zero rect means an invalid row, so there is nothing to scroll to.
    if (r.height <= 0 && r.y == 0 && r.width == 0) return;
    auto b = bounds();
    Point p = contentOffset();
    switch (pos) {
        case ScrollPosition::Top: p.y = r.y; break;
        // A row at 440, 44 high, in bounds 300 high, gives an offset of 462 - 150 = 312 before
        // clamping.
        case ScrollPosition::Middle: p.y = r.midY() - b.height / 2; break;
        case ScrollPosition::Bottom: p.y = r.maxY() - b.height; break;
        case ScrollPosition::None:
            // With no position given, the view scrolls the least distance that shows the whole
            // row, and not at all when the row is already in view.
            if (r.y < p.y) p.y = r.y;
            else if (r.maxY() > p.y + b.height) p.y = r.maxY() - b.height;
            break;
    }
    p.y = std::clamp(p.y, minContentOffset().y, maxContentOffset().y);
    if (!(p == contentOffset())) setContentOffset(p, animated);
}

bool TableView::tapRow(IndexPath ip) {
    auto keep = self();
    reloadIfNeeded();
    if (!allowsSelection || !userInteractionEnabled || hidden) return false;
    if (ip.section < 0 || ip.section >= static_cast<long>(counts_.size()) || ip.row < 0 ||
        ip.row >= counts_[static_cast<std::size_t>(ip.section)])
        return false;
    // Scrolling first makes the tapped row's cell exist before the delegate and selection calls.
    scrollToRow(ip, ScrollPosition::None, false);
    auto d = delegate();
    auto target = d ? d->willSelectRow(*this, ip) : std::optional<IndexPath>(ip);
    if (!target) return false;
    // The old row is deselected, with didDeselectRow, only when the target differs. Re-tapping the
    // selected row skips this step.
    if (selected_ && *selected_ != *target) {
        auto old = *selected_;
        deselectRow(old, false);
        if (d) d->didDeselectRow(*this, old);
    }
    if (auto c = cellForRow(*target)) {
        // Highlight on and off stands for the touch down and up before the selection.
        c->setHighlighted(true, false);
        c->setHighlighted(false, false);
        c->setSelected(true, false);
    }
    selected_ = *target;
    if (d) d->didSelectRow(*this, *target);
    return true;
}

bool TableView::commitDelete(IndexPath ip) {
    auto keep = self();
    auto ds = dataSource();
    // Returns true whenever the data source accepts the edit, whatever commitEditingStyle then
    // does.
    if (!ds || !ds->canEditRow(*this, ip)) return false;
    ds->commitEditingStyle(*this, TableViewDataSource::EditingStyle::Delete, ip);
    return true;
}

}  // namespace platform::ui
