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

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSections(TableView&) { return 1; }
    virtual long numberOfRows(TableView&, long section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) = 0;
    virtual std::string titleForHeader(TableView&, long) { return ""; }
    virtual std::string titleForFooter(TableView&, long) { return ""; }
    virtual bool canEditRow(TableView&, IndexPath) { return false; }
    enum class EditingStyle { None = 0, Delete = 1, Insert = 2 };
    virtual void commitEditingStyle(TableView&, EditingStyle, IndexPath) {}
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // None: the table's own default (rowHeight, or section header/footer
    // height when a title or view exists, else 0).
    virtual std::optional<double> heightForRow(TableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<double> heightForHeader(TableView&, long) { return std::nullopt; }
    virtual std::optional<double> heightForFooter(TableView&, long) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeader(TableView&, long) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooter(TableView&, long) { return nullptr; }
    virtual void willDisplayCell(TableView&, const std::shared_ptr<TableViewCell>&, IndexPath) {}
    virtual void didEndDisplayingCell(TableView&, const std::shared_ptr<TableViewCell>&, IndexPath) {}
    // Return another index path to redirect, none to refuse.
    virtual std::optional<IndexPath> willSelectRow(TableView&, IndexPath ip) { return ip; }
    virtual void didSelectRow(TableView&, IndexPath) {}
    virtual void didDeselectRow(TableView&, IndexPath) {}
};

// Rows in sections, updated in one pass (see ListUpdatePass). Only rows
// inside the bounds have cells; cells that scroll out go to a reuse pool by
// identifier and come back from dequeueReusableCell.
class TableView : public ListUpdatePass {
public:
    enum Style { Plain = 0, Grouped = 1 };
    enum SeparatorStyle { SeparatorNone = 0, SeparatorSingleLine = 1 };
    enum class ScrollPosition { None, Top, Middle, Bottom };

    explicit TableView(Rect frame = {}, Style style = Plain);
    ~TableView() override;

    Style style() const { return style_; }
    void setDataSource(std::weak_ptr<TableViewDataSource> ds);
    void setDelegate(std::weak_ptr<TableViewDelegate> d);
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }

    double rowHeight = 44;
    double sectionHeaderHeight = 22;
    double sectionFooterHeight = 22;
    int separatorStyle = SeparatorSingleLine;
    std::optional<Color> separatorColor;
    EdgeInsets separatorInset{0, 15, 0, 0};
    bool allowsSelection = true;
    std::shared_ptr<View> backgroundView;

    std::shared_ptr<View> tableHeaderView() const { return header_; }
    void setTableHeaderView(std::shared_ptr<View> v);
    std::shared_ptr<View> tableFooterView() const { return footer_; }
    void setTableFooterView(std::shared_ptr<View> v);
    // A plain table with separators and no footer draws separator lines
    // across the empty space below its last row, as the phone does.
    bool drawsSeparatorsBelowLastRow() const;

    // Cells.
    using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& identifier)>;
    void registerCell(const std::string& identifier, CellFactory factory);
    // A pooled cell of that identifier, else a registered factory's new
    // one (woken with awakeFromNib, like a storyboard prototype), else none
    // (the data source then makes its own).
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    std::size_t reusePoolSize(const std::string& identifier) const;

    long numberOfSections();
    long numberOfRows(long section);

    // The cell shown at the row, none when the row is off screen.
    std::shared_ptr<TableViewCell> cellForRow(IndexPath ip);
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
    std::shared_ptr<View> headerViewForSection(long section);
    std::shared_ptr<View> footerViewForSection(long section);
    Rect rectForRow(IndexPath ip);
    Rect rectForHeader(long section);
    // How many cells the data source has been asked for since creation.
    std::size_t cellsRequested() const { return cellsRequested_; }

    // Batch updates, checked when the outermost endUpdates runs (a single
    // call outside begin/end is its own batch). A failed check is a fatal error.
    void beginUpdates();
    void endUpdates();
    void insertRows(const std::vector<IndexPath>& ips, int animation = 0);
    void deleteRows(const std::vector<IndexPath>& ips, int animation = 0);
    void reloadRows(const std::vector<IndexPath>& ips, int animation = 0);
    void insertSections(const std::set<long>& sections, int animation = 0);
    void deleteSections(const std::set<long>& sections, int animation = 0);
    void reloadSections(const std::set<long>& sections, int animation = 0);

    // Selection (programmatic: no delegate calls).
    void selectRow(IndexPath ip, bool animated, ScrollPosition pos = ScrollPosition::None);
    void deselectRow(IndexPath ip, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void scrollToRow(IndexPath ip, ScrollPosition pos, bool animated);

    // Test drivers: the user taps a row (scrolled into view first), or
    // swipes it and presses "Delete".
    bool tapRow(IndexPath ip);
    bool commitDelete(IndexPath ip);

protected:
    std::vector<long> currentCounts() override;
    void computeLayout() override;
    void layoutPass(bool dropAll) override;
    void moveRows(const BatchUpdate& update) override;
    void forgetForReload() override;
    void moveSelection(const BatchUpdate& update) override;

private:
    struct SectionLayout {
        double top = 0;
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowTop;  // absolute, ascending
        std::vector<double> rowHeight;
    };
    void clearSectionViews();
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    std::shared_ptr<TableView> self();

    Style style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    std::shared_ptr<View> header_;
    std::shared_ptr<View> footer_;
    std::map<std::string, CellFactory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<long, std::shared_ptr<View>> headerViews_;
    std::map<long, std::shared_ptr<View>> footerViews_;
    void placeSectionViews(bool headers);
    std::vector<SectionLayout> sections_;
    std::optional<IndexPath> selected_;
    std::size_t cellsRequested_ = 0;
};

}  // namespace platform::ui
