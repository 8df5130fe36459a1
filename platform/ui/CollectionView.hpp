/*
 * Declares the pieces of a grid-style list view. Reusable views carry a reuse identifier and a
 * dequeue count. Cells add selected and highlighted flags. A flow layout holds item size, spacing,
 * insets and header and footer sizes, and the delegate can override each per section or item. The
 * collection view keeps factories, a reuse pool, the visible cells and headers and footers,
 * per-section frames and the selection. It plugs into ListUpdatePass by overriding its count,
 * layout, move and reload hooks.
 */
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ListUpdatePass.hpp"
#include "platform/ui/TableViewCell.hpp"

namespace platform::ui {

class CollectionView;

class CollectionReusableView : public View {
public:
    explicit CollectionReusableView(Rect frame = {}) : View(frame) {}
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    virtual void prepareForReuse() {}
    // Only CollectionView, as a friend, writes the identifier and this count; subclasses and
    // callers can only read them.
    int timesDequeued() const { return dequeued_; }

private:
    friend class CollectionView;
    std::string reuseIdentifier_;
    int dequeued_ = 0;
};

class CollectionViewCell : public CollectionReusableView {
public:
    using CollectionReusableView::CollectionReusableView;
    std::shared_ptr<View> contentView();
    bool isSelected() const { return selected_; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setSelected(bool s) { selected_ = s; }
    virtual void setHighlighted(bool h) { highlighted_ = h; }

private:
    std::shared_ptr<View> content_;
    bool selected_ = false;
    bool highlighted_ = false;
};

// Kind names passed as the kind argument when registering, dequeuing or asking for a supplementary
// view.
inline constexpr const char* kCollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
inline constexpr const char* kCollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";

struct FlowLayout {
    enum class Direction { Vertical, Horizontal };
    // Default item size and spacing apply to every item and section unless the delegate returns
    // its own value.
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    Size headerReferenceSize;
    Size footerReferenceSize;
    Direction scrollDirection = Direction::Vertical;
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    // One section unless a data source overrides it.
    virtual long numberOfSections(CollectionView&) { return 1; }
    virtual long numberOfItems(CollectionView&, long section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, IndexPath) = 0;
    virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView&,
                                                                                const std::string& /*kind*/,
                                                                                IndexPath) {
        // No header or footer view unless the data source supplies one.
        return nullptr;
    }
};

// The flow layout's questions come to the delegate; none means the layout's value.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<Size> sizeForItem(CollectionView&, IndexPath) { return std::nullopt; }
    virtual std::optional<EdgeInsets> insetForSection(CollectionView&, long) { return std::nullopt; }
    virtual std::optional<double> minimumLineSpacing(CollectionView&, long) { return std::nullopt; }
    virtual std::optional<double> minimumInteritemSpacing(CollectionView&, long) { return std::nullopt; }
    virtual std::optional<Size> referenceSizeForHeader(CollectionView&, long) { return std::nullopt; }
    virtual std::optional<Size> referenceSizeForFooter(CollectionView&, long) { return std::nullopt; }
    // Defaults to allowing selection, so a delegate that overrides nothing never blocks a tap.
    virtual bool shouldSelectItem(CollectionView&, IndexPath) { return true; }
    virtual void didSelectItem(CollectionView&, IndexPath) {}
    virtual void didDeselectItem(CollectionView&, IndexPath) {}
    virtual void willDisplayCell(CollectionView&, const std::shared_ptr<CollectionViewCell>&, IndexPath) {}
};

// Items in sections, placed by a flow layout: left to right in lines that
// wrap at the width (vertical), or top to bottom in columns (horizontal).
// Section headers and footers are asked for only when their reference
// size is not zero. Cells, headers and footers come only from registered
// classes and are reused; only those inside the bounds are built, and
// those that leave the bounds go back to the reuse pool.
// Reloads and batch updates run in one pass, as the table's do (see
// ListUpdatePass).
class CollectionView : public ListUpdatePass {
public:
    explicit CollectionView(Rect frame = {}, FlowLayout layout = {});

    FlowLayout& layout() { return layout_; }
    // Takes the layout by value; the layout() reference allows editing the stored copy in place.
    void setLayout(FlowLayout l);
    void setDataSource(std::weak_ptr<CollectionViewDataSource> ds);
    void setDelegate(std::weak_ptr<CollectionViewDelegate> d);
    // Only a weak pointer is held, so this returns null once the data source's owner releases it;
    // the same holds for delegate().
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }
    // A public flag with selection on by default.
    bool allowsSelection = true;
    std::shared_ptr<View> backgroundView;

    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
    using ViewFactory = std::function<std::shared_ptr<CollectionReusableView>()>;
    void registerCell(const std::string& identifier, CellFactory f);
    void registerSupplementaryView(const std::string& kind, const std::string& identifier, ViewFactory f);
    // An unregistered identifier is a fatal error, as on the phone.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier, IndexPath ip);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(const std::string& kind,
                                                                             const std::string& identifier,
                                                                             IndexPath ip);

    long numberOfSections();
    long numberOfItems(long section);
    std::shared_ptr<CollectionViewCell> cellForItem(IndexPath ip);
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    std::shared_ptr<CollectionReusableView> supplementaryView(const std::string& kind, long section);
    Rect frameForItem(IndexPath ip);
    // Running totals of cells and supplementary views asked for, readable by tests to check that
    // only visible items are built.
    std::size_t cellsRequested() const { return cellsRequested_; }
    std::size_t supplementaryRequests() const { return supplementaryRequested_; }

    // Batch updates, checked like the table's.
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = {});
    void insertItems(const std::vector<IndexPath>& ips);
    void deleteItems(const std::vector<IndexPath>& ips);
    void reloadItems(const std::vector<IndexPath>& ips);
    void insertSections(const std::set<long>& s);
    void deleteSections(const std::set<long>& s);

    void selectItem(IndexPath ip, bool animated);
    void deselectItem(IndexPath ip, bool animated);
    std::vector<IndexPath> indexPathsForSelectedItems() const;
    enum class ScrollPosition { None, Top, CenteredVertically, Bottom, Left, CenteredHorizontally, Right };
    void scrollToItem(IndexPath ip, ScrollPosition pos, bool animated);
    // Test driver: the user taps an item.
    bool tapItem(IndexPath ip);

protected:
    // Hooks ListUpdatePass calls during its single reload or batch-update pass: current counts per
    // section, frame computation, placing views, moving items, and forgetting and remapping
    // selection.
    std::vector<long> currentCounts() override;
    void computeLayout() override;
    void layoutPass(bool dropAll) override;
    void moveRows(const BatchUpdate& update) override;
    void forgetForReload() override;
    void moveSelection(const BatchUpdate& update) override;

private:
    // Frames for one section: its header, its footer and one rect per item in item order.
    struct SectionFrames {
        Rect header, footer;
        std::vector<Rect> items;
    };
    void recycle(const std::shared_ptr<CollectionReusableView>& v, const std::string& kind);

    FlowLayout layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    std::map<std::string, CellFactory> cellFactories_;
    // Kept separate from cellFactories_ so a cell identifier and a supplementary identifier can
    // share a name.
    std::map<std::string, ViewFactory> viewFactories_;  // key: kind + "\n" + identifier
    std::map<std::string, std::vector<std::shared_ptr<CollectionReusableView>>> pool_;
    // Ordered by IndexPath, so iterating visits cells section by section and item by item.
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visible_;
    // Keyed by kind and section, so each section holds at most one header and one footer view.
    std::map<std::pair<std::string, long>, std::shared_ptr<CollectionReusableView>> supplementary_;
    // One entry per section, indexed by section number.
    std::vector<SectionFrames> frames_;
    // A set, so selecting the same item twice leaves a single entry.
    std::set<IndexPath> selected_;
    std::size_t cellsRequested_ = 0;
    std::size_t supplementaryRequested_ = 0;
};

}  // namespace platform::ui
