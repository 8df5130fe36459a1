#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.hpp"
#include "platform/web/HtmlDocument.hpp"

namespace platform::ui {
class View;
}

namespace platform {

// The page a web view shows, as lines down a column: headings, paragraphs
// and links (buttons a person taps) of the page's readable text. Lines are
// laid out for a width; views are made only for the lines in sight and
// dropped when they leave it. Main thread only.
class WebPageLines {
public:
    static constexpr double kMargin = 10;
    static constexpr double kSpacing = 8;

    using LinkHandler = std::function<void(const std::string& href)>;

    // A new page (none: a blank one); its lines are laid out again.
    void setPage(std::shared_ptr<const HtmlDocument> document, ui::View& host);
    // Lays the lines out for a column of that width; the height they take.
    double layOut(double width);
    // Gives the host views for the lines that cross `visible` (in the
    // host's content coordinates), and none for the others.
    void showVisible(ui::View& host, ui::Rect visible, const LinkHandler& onLink);

private:
    struct Line {
        const TextBlock* block = nullptr;
        ui::Rect frame;
        std::shared_ptr<ui::View> view;
    };
    std::shared_ptr<ui::View> makeView(const Line& line, const LinkHandler& onLink) const;

    std::shared_ptr<const HtmlDocument> document_;
    std::vector<Line> lines_;
    double width_ = -1;  // the width the lines were laid out for
};

}  // namespace platform
