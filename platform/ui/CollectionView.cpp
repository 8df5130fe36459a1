/*
 * A grid view laid out in flow lines. The data source gives section and item counts and builds
 * cells, while the delegate may override sizes, insets and spacing per section or item;
 * computeLayout turns these into frames_ and contentSize. layoutPass keeps a cell, header or
 * footer only while its frame meets the bounds, recycling the rest into pool_ by kind and reuse
 * identifier, and the dequeue calls draw from pool_ before asking a registered factory. Batch
 * edits collect into batch() between beginBatch and endBatch, and moveRows and moveSelection carry
 * visible views and the selection to their new index paths.
 */
#include "platform/ui/CollectionView.hpp"

#include <algorithm>

#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/FatalError.hpp"

namespace platform::ui {

std::shared_ptr<View> CollectionViewCell::contentView() {
    if (!content_) {
        content_ = View::make<View>(bounds());
        // Created on first request at the cell's bounds and inserted at index 0, so it lies
        // beneath any subviews added before it.
        insertSubview(content_, 0);
    }
    return content_;
}

CollectionView::CollectionView(Rect frame, FlowLayout layout) : ListUpdatePass(frame), layout_(layout) {}

void CollectionView::setLayout(FlowLayout l) {
    layout_ = l;
    reloadData();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> ds) {
    dataSource_ = std::move(ds);
    reloadData();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> d) {
    delegate_ = d;
    // The delegate is also installed as the scroll delegate, so one object gets both item and
    // scroll callbacks; each of these setters reloads.
    setScrollDelegate(std::weak_ptr<ScrollViewDelegate>(d));
    reloadData();
}

void CollectionView::registerCell(const std::string& identifier, CellFactory f) {
    cellFactories_[identifier] = std::move(f);
}

void CollectionView::registerSupplementaryView(const std::string& kind, const std::string& identifier,
                                               ViewFactory f) {
    // The key is the kind and the identifier joined by a newline; dequeueReusableSupplementaryView
    // and recycle build the same key.
    viewFactories_[kind + "\n" + identifier] = std::move(f);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier, IndexPath) {
    // Cells pool under the kind "cell", matching the key used by recycle(c, "cell").
    auto& pool = pool_["cell\n" + identifier];
    // A pooled cell is taken last in, first out, and reset by prepareForReuse before it is
    // returned.
    if (!pool.empty()) {
        auto c = std::static_pointer_cast<CollectionViewCell>(pool.back());
        pool.pop_back();
        ++c->dequeued_;
        c->prepareForReuse();
        return c;
    }
    auto it = cellFactories_.find(identifier);
    // An unregistered identifier, or an empty factory, is fatal; if fatalError returns, the caller
    // gets null.
    if (it == cellFactories_.end() || !it->second) {
        fatalError("could not dequeue a view of kind: UICollectionElementKindCell with identifier " + identifier +
                   " - must register a nib or a class for the identifier");
        return nullptr;
    }
    auto c = it->second();
    if (c) {
        // Only newly built cells get the identifier set here; pooled ones already carry it from
        // when they were built.
        c->reuseIdentifier_ = identifier;
        ++c->dequeued_;
    }
    return c;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(
    const std::string& kind, const std::string& identifier, IndexPath) {
    auto key = kind + "\n" + identifier;
    auto& pool = pool_[key];
    if (!pool.empty()) {
        auto v = pool.back();
        pool.pop_back();
        ++v->dequeued_;
        v->prepareForReuse();
        return v;
    }
    auto it = viewFactories_.find(key);
    if (it == viewFactories_.end() || !it->second) {
        fatalError("could not dequeue a view of kind: " + kind + " with identifier " + identifier +
                   " - must register a nib or a class for the identifier");
        return nullptr;
    }
    auto v = it->second();
    if (v) {
        v->reuseIdentifier_ = identifier;
        ++v->dequeued_;
    }
    return v;
}

std::vector<long> CollectionView::currentCounts() {
    std::vector<long> counts;
    auto ds = dataSource();
    if (!ds) return counts;
    // Negative counts from the data source read as 0, and with no data source there are no
    // sections.
    long n = std::max(0L, ds->numberOfSections(*this));
    for (long s = 0; s < n; ++s) counts.push_back(std::max(0L, ds->numberOfItems(*this, s)));
    return counts;
}

void CollectionView::forgetForReload() {
    // Selected cells still on screen are shown unselected before the selection is forgotten.
    for (auto& ip : selected_)
        if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(false);
    selected_.clear();
}

void CollectionView::recycle(const std::shared_ptr<CollectionReusableView>& v, const std::string& kind) {
    v->removeFromSuperview();
    // A view with no reuse identifier is detached and dropped rather than pooled.
    if (!v->reuseIdentifier().empty()) pool_[kind + "\n" + v->reuseIdentifier()].push_back(v);
}

void CollectionView::moveRows(const BatchUpdate& update) {
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> moved;
    std::vector<std::shared_ptr<CollectionViewCell>> gone;
    for (auto& [ip, cell] : visible_) {
        auto to = update.newIndexPath(ip);
        // A reloaded cell counts as gone, so the data source builds it afresh at its new place.
        if (to && !update.reloads(ip)) moved[*to] = cell;
        else gone.push_back(cell);
    }
    visible_ = std::move(moved);
    // Headers and footers follow their sections.
    std::map<std::pair<std::string, long>, std::shared_ptr<CollectionReusableView>> views;
    std::vector<std::pair<std::string, std::shared_ptr<CollectionReusableView>>> goneViews;
    for (auto& [key, v] : supplementary_) {
        auto to = update.newSection(key.second);
        if (to) views[{key.first, *to}] = v;
        else goneViews.emplace_back(key.first, v);
    }
    supplementary_ = std::move(views);
    for (auto& c : gone) {
        c->setSelected(false);
        recycle(c, "cell");
    }
    for (auto& [kind, v] : goneViews) recycle(v, kind);
}

void CollectionView::computeLayout() {
    auto d = delegate();
    // m is the position along the scroll axis and c the position across it; in a vertical layout m
    // is y and c is x.
    bool vert = layout_.scrollDirection == FlowLayout::Direction::Vertical;
    auto b = bounds();
    double crossExtent = vert ? b.width : b.height;
    double m = 0;
    frames_.assign(counts_.size(), {});
    for (std::size_t s = 0; s < counts_.size(); ++s) {
        long sec = static_cast<long>(s);
        auto& F = frames_[s];
        // Each delegate answer is optional, and a missing one falls back to the layout's default
        // for that value.
        Size hs = d ? d->referenceSizeForHeader(*this, sec).value_or(layout_.headerReferenceSize)
                    : layout_.headerReferenceSize;
        double he = vert ? hs.height : hs.width;
        // A header of zero extent gets no frame and takes no room; it stays an empty Rect, which
        // layoutPass skips.
        if (he > 0) {
            F.header = vert ? Rect{0, m, b.width, he} : Rect{m, 0, he, b.height};
            m += he;
        }
        EdgeInsets in = d ? d->insetForSection(*this, sec).value_or(layout_.sectionInset) : layout_.sectionInset;
        double lineSp = d ? d->minimumLineSpacing(*this, sec).value_or(layout_.minimumLineSpacing)
                          : layout_.minimumLineSpacing;
        double itemSp = d ? d->minimumInteritemSpacing(*this, sec).value_or(layout_.minimumInteritemSpacing)
                          : layout_.minimumInteritemSpacing;
        m += vert ? in.top : in.left;
        double crossStart = vert ? in.left : in.top;
        double crossEnd = crossExtent - (vert ? in.right : in.bottom);
        double c = crossStart, lineExtent = 0;
        bool first = true;
        auto n = static_cast<std::size_t>(counts_[s]);
        F.items.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            Size sz = d ? d->sizeForItem(*this, {sec, static_cast<long>(i)}).value_or(layout_.itemSize)
                        : layout_.itemSize;
            double ic = vert ? sz.width : sz.height;
            double im = vert ? sz.height : sz.width;
            // An item wraps to a new line when it would pass the inset edge, but the first item in
            // a line is always placed, even if it is wider. Example: vertical, width 320, insets
            // 10 and 10, items 100 wide, spacing 10: items go at x 10 and 120, and the third
            // starts a new line because 230 + 100 > 310.
            if (!first && c + ic > crossEnd) {
                m += lineExtent + lineSp;
                c = crossStart;
                lineExtent = 0;
            }
            F.items[i] = vert ? Rect{c, m, sz.width, sz.height} : Rect{m, c, sz.width, sz.height};
            c += ic + itemSp;
            // A line is as deep as its deepest item; the next line starts after it plus the line
            // spacing.
            lineExtent = std::max(lineExtent, im);
            first = false;
        }
        m += lineExtent;
        m += vert ? in.bottom : in.right;
        Size fs = d ? d->referenceSizeForFooter(*this, sec).value_or(layout_.footerReferenceSize)
                    : layout_.footerReferenceSize;
        double fe = vert ? fs.height : fs.width;
        if (fe > 0) {
            F.footer = vert ? Rect{0, m, b.width, fe} : Rect{m, 0, fe, b.height};
            m += fe;
        }
    }
    // The cross extent is taken from the bounds, so only the scroll axis grows with the content.
    contentSize = vert ? Size{b.width, m} : Size{m, b.height};
}

void CollectionView::layoutPass(bool dropAll) {
    // Held so that data source or delegate callbacks that drop the last outside reference cannot
    // destroy the view mid-pass.
    auto keep = shared_from_this();
    auto ds = dataSource();
    auto d = delegate();
    if (dropAll) {
        // The members are moved out first, so recycle works on local copies while the members are
        // already empty.
        auto cells = std::move(visible_);
        auto views = std::move(supplementary_);
        visible_.clear();
        supplementary_.clear();
        for (auto& [ip, c] : cells) {
            c->setSelected(false);
            recycle(c, "cell");
        }
        for (auto& [k, v] : views) recycle(v, k.first);
    }
    auto b = bounds();
    std::vector<IndexPath> needed;
    for (std::size_t s = 0; s < frames_.size(); ++s)
        for (std::size_t i = 0; i < frames_[s].items.size(); ++i)
            if (frames_[s].items[i].intersects(b)) needed.push_back({static_cast<long>(s), static_cast<long>(i)});
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!std::binary_search(needed.begin(), needed.end(), it->first)) {
            auto c = it->second;
            it = visible_.erase(it);
            c->setSelected(false);
            recycle(c, "cell");
        } else {
            ++it;
        }
    }
    // Headers and footers that left the bounds (or their section) are reused like cells.
    for (auto it = supplementary_.begin(); it != supplementary_.end();) {
        // kind refers into the map node, so it is copied to k before erase frees that node.
        auto& [kind, sec] = it->first;
        bool header = kind == kCollectionElementKindSectionHeader;
        // A view whose section no longer exists, or whose frame is empty or outside the bounds, is
        // recycled.
        bool inView = sec >= 0 && sec < static_cast<long>(frames_.size());
        if (inView) {
            Rect r = header ? frames_[static_cast<std::size_t>(sec)].header : frames_[static_cast<std::size_t>(sec)].footer;
            inView = !r.isEmpty() && r.intersects(b);
        }
        if (inView) {
            ++it;
            continue;
        }
        auto v = it->second;
        auto k = kind;
        it = supplementary_.erase(it);
        recycle(v, k);
    }
    for (auto& ip : needed) {
        auto r = frames_[static_cast<std::size_t>(ip.section)].items[static_cast<std::size_t>(ip.row)];
        // Cells already on screen only get their new frame; the data source is asked only for
        // missing cells.
        if (auto it = visible_.find(ip); it != visible_.end()) {
            it->second->setFrame(r);
            continue;
        }
        // With no data source, the loop stops at the first missing cell.
        if (!ds) break;
        ++cellsRequested_;
        auto cell = ds->cellForItem(*this, ip);
        if (!cell) {
            fatalError("the collection view's data source did not return a valid cell");
            return;
        }
        cell->setFrame(r);
        visible_[ip] = cell;
        addSubview(cell);
        // A recycled or new cell comes back unselected, so a selection kept in selected_ is
        // applied again.
        if (selected_.count(ip)) cell->setSelected(true);
        if (d) d->willDisplayCell(*this, cell, ip);
        // Later items' paths may be stale now: what was asked for builds them.
        if (passInterrupted()) return;
    }
    // Headers and footers: only for non-zero reference sizes, and only in view.
    for (std::size_t s = 0; s < frames_.size() && ds; ++s) {
        for (const char* kind : {kCollectionElementKindSectionHeader, kCollectionElementKindSectionFooter}) {
            bool header = kind == kCollectionElementKindSectionHeader;
            Rect r = header ? frames_[s].header : frames_[s].footer;
            auto key = std::make_pair(std::string(kind), static_cast<long>(s));
            if (r.isEmpty() || !r.intersects(b)) continue;
            if (auto it = supplementary_.find(key); it != supplementary_.end()) {
                it->second->setFrame(r);
                continue;
            }
            ++supplementaryRequested_;
            // Headers and footers are requested with row 0 of their section; a null view is
            // skipped rather than treated as fatal.
            auto v = ds->viewForSupplementaryElement(*this, kind, {static_cast<long>(s), 0});
            if (!v) continue;
            supplementary_[key] = v;
            addSubview(v);
            v->setFrame(r);
            if (passInterrupted()) return;
        }
    }
}

long CollectionView::numberOfSections() {
    reloadIfNeeded();
    return static_cast<long>(counts_.size());
}

long CollectionView::numberOfItems(long section) {
    reloadIfNeeded();
    // A section out of range reports 0 items rather than failing.
    if (section < 0 || section >= static_cast<long>(counts_.size())) return 0;
    return counts_[static_cast<std::size_t>(section)];
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(IndexPath ip) {
    reloadIfNeeded();
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() {
    reloadIfNeeded();
    std::vector<std::shared_ptr<CollectionViewCell>> out;
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
    reloadIfNeeded();
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryView(const std::string& kind, long section) {
    reloadIfNeeded();
    auto it = supplementary_.find({kind, section});
    return it == supplementary_.end() ? nullptr : it->second;
}

Rect CollectionView::frameForItem(IndexPath ip) {
    reloadIfNeeded();
    if (ip.section < 0 || ip.section >= static_cast<long>(frames_.size())) return {};
    auto& items = frames_[static_cast<std::size_t>(ip.section)].items;
    // A bad section or row gives an empty Rect.
    if (ip.row < 0 || ip.row >= static_cast<long>(items.size())) return {};
    return items[static_cast<std::size_t>(ip.row)];
}

void CollectionView::moveSelection(const BatchUpdate& update) {
    // Selections move with their items, and go with them.
    std::set<IndexPath> kept;
    for (auto& ip : selected_) {
        // A reloaded selected item loses its selection, just as a deleted one does.
        auto to = update.reloads(ip) ? std::nullopt : update.newIndexPath(ip);
        if (to) kept.insert(*to);
        else if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(false);
    }
    selected_ = std::move(kept);
}

void CollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
    auto keep = shared_from_this();
    beginBatch();
    if (updates) updates();
    endBatch();
    if (completion) {
        std::weak_ptr<View> weak = keep;
        // The completion runs on a later main run-loop turn, and only if the view still exists; it
        // always receives true.
        RunLoop::main().post([weak, completion = std::move(completion)] {
            if (weak.lock()) completion(true);
        });
    }
}

void CollectionView::insertItems(const std::vector<IndexPath>& ips) {
    // Each edit opens and closes a batch around its addition, so a lone call is a batch of one.
    beginBatch();
    batch().insertedRows.insert(batch().insertedRows.end(), ips.begin(), ips.end());
    endBatch();
}
void CollectionView::deleteItems(const std::vector<IndexPath>& ips) {
    beginBatch();
    batch().deletedRows.insert(batch().deletedRows.end(), ips.begin(), ips.end());
    endBatch();
}
void CollectionView::reloadItems(const std::vector<IndexPath>& ips) {
    beginBatch();
    batch().reloadedRows.insert(batch().reloadedRows.end(), ips.begin(), ips.end());
    endBatch();
}
void CollectionView::insertSections(const std::set<long>& s) {
    beginBatch();
    batch().insertedSections.insert(s.begin(), s.end());
    endBatch();
}
void CollectionView::deleteSections(const std::set<long>& s) {
    beginBatch();
    batch().deletedSections.insert(s.begin(), s.end());
    endBatch();
}

void CollectionView::selectItem(IndexPath ip, bool) {
    reloadIfNeeded();
    // Replaces the whole selection without asking or telling the delegate; the animated flag is
    // unused.
    for (auto& old : selected_)
        if (auto it = visible_.find(old); it != visible_.end()) it->second->setSelected(false);
    selected_ = {ip};
    if (auto c = cellForItem(ip)) c->setSelected(true);
}

void CollectionView::deselectItem(IndexPath ip, bool) {
    // Clears one selection without any delegate calls.
    selected_.erase(ip);
    if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(false);
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
    return {selected_.begin(), selected_.end()};
}

void CollectionView::scrollToItem(IndexPath ip, ScrollPosition pos, bool animated) {
    auto r = frameForItem(ip);
    auto b = bounds();
    Point p = contentOffset();
    switch (pos) {
        case ScrollPosition::Top: p.y = r.y; break;
        // Example: an item at y 500 with height 100, in bounds 400 tall, centres at offset 550 -
        // 200 = 350 before clamping.
        case ScrollPosition::CenteredVertically: p.y = r.midY() - b.height / 2; break;
        case ScrollPosition::Bottom: p.y = r.maxY() - b.height; break;
        case ScrollPosition::Left: p.x = r.x; break;
        case ScrollPosition::CenteredHorizontally: p.x = r.midX() - b.width / 2; break;
        case ScrollPosition::Right: p.x = r.maxX() - b.width; break;
        // None scrolls only as far as needed to show the item and skips the clamp below.
        case ScrollPosition::None: scrollRectToVisible(r, animated); return;
    }
    auto mn = minContentOffset();
    auto mx = maxContentOffset();
    // The target is clamped to the scrollable range, and the offset is set only when it changes.
    p.x = std::clamp(p.x, mn.x, mx.x);
    p.y = std::clamp(p.y, mn.y, mx.y);
    if (!(p == contentOffset())) setContentOffset(p, animated);
}

bool CollectionView::tapItem(IndexPath ip) {
    auto keep = shared_from_this();
    reloadIfNeeded();
    // A hidden view, one not accepting interaction, or one not allowing selection ignores taps.
    if (!allowsSelection || !userInteractionEnabled || hidden) return false;
    // Bounds are checked against counts_, so they reflect the counts of the last reload.
    if (ip.section < 0 || ip.section >= static_cast<long>(counts_.size()) || ip.row < 0 ||
        ip.row >= counts_[static_cast<std::size_t>(ip.section)])
        return false;
    // The item is scrolled into view before the delegate is asked.
    scrollToItem(ip, ScrollPosition::None, false);
    auto d = delegate();
    // The delegate may veto the tap, and a veto leaves the earlier selection untouched.
    if (d && !d->shouldSelectItem(*this, ip)) return false;
    // A copy is iterated because deselectItem erases from selected_; every other item is
    // deselected with a delegate call, so a tap leaves a single selection.
    for (auto old : std::set<IndexPath>(selected_))
        if (old != ip) {
            deselectItem(old, false);
            if (d) d->didDeselectItem(*this, old);
        }
    // Tapping an item already selected keeps it selected and still calls didSelectItem.
    selected_.insert(ip);
    if (auto c = cellForItem(ip)) c->setSelected(true);
    if (d) d->didSelectItem(*this, ip);
    return true;
}

}  // namespace platform::ui
