#pragma once
#include <functional>
#include <vector>

#include "platform/ui/BatchUpdate.hpp"
#include "platform/ui/ScrollView.hpp"

namespace platform::ui {

// What tables and collections share: rows (or items) in sections, reloaded
// and batch-updated in one layout pass, as the phone's lists are.
//
// reloadData takes effect at the next run-loop turn, or earlier when the
// list is asked about its rows or laid out. Callbacks made while the list
// lays out its rows may change the data and ask for a reload or a batch:
// those never run inside the pass. A batch is checked at once against the
// counts (a mismatch is a fatal error, as on the phone) and its rows are
// built when the pass ends; a reload is applied when the pass ends, and
// until then the list answers from what it shows. After a reload or a
// batch the content offset is kept within the content.
class ListUpdatePass : public ScrollView {
public:
    explicit ListUpdatePass(Rect frame = {}) : ScrollView(frame) {}

    void reloadData();
    bool hasPendingReload() const { return needsReload_; }
    // Applies a pending reload now.
    void reloadIfNeeded();
    // The last batch applied, for tests.
    const BatchUpdate& lastUpdate() const { return lastUpdate_; }

    void layoutSubviews() override;

protected:
    // What each list knows of its own rows.
    virtual std::vector<long> currentCounts() = 0;
    virtual void computeLayout() = 0;
    // Builds the rows in view; dropAll first returns every shown row to the pool.
    virtual void layoutPass(bool dropAll) = 0;
    // Shown rows (and section views) follow a checked batch.
    virtual void moveRows(const BatchUpdate& update) = 0;
    // A reload forgets the selection and the section views it had.
    virtual void forgetForReload() = 0;
    // The selection follows a checked batch, and goes with deleted rows.
    virtual void moveSelection(const BatchUpdate& update) = 0;

    void boundsDidChange() override;
    void contentOffsetDidChange() override;

    // Lays out (or defers while busy) the rows in view.
    void relayout(bool recompute);
    // A callback asked for something that makes the rest of the pass stale.
    bool passInterrupted() const { return needsReload_ || !deferred_.empty(); }
    // Batches: checked when the outermost one ends (a single change
    // outside a batch is its own batch).
    void beginBatch();
    void endBatch();
    BatchUpdate& batch() { return batch_; }

    std::vector<long> counts_;

private:
    void performReload();
    void resetForReload();
    void runPass(const std::function<void()>& work);
    void applyDeferred();
    void applyUpdates(const std::vector<BatchUpdate>& updates);
    void applyBatch();

    bool needsReload_ = true;
    bool reloadPosted_ = false;
    bool busy_ = false;            // a reload, batch or layout pass is running
    bool relayoutAfter_ = false;   // a layout was asked for while busy
    std::vector<BatchUpdate> deferred_;  // checked while busy; their rows wait for the pass's end
    int depth_ = 0;
    bool folded_ = false;          // a reload was pending when the batch began: it absorbs the batch
    BatchUpdate batch_;
    BatchUpdate lastUpdate_;
};

}  // namespace platform::ui
