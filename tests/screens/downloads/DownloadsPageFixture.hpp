#pragma once
#include <memory>
#include <string>

#include "core/util/Tools.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/Window.hpp"
#include "screens/downloads/DownLoadViewController.hpp"
#include "screens/downloads/DownloadCell.hpp"

namespace downloadspage {

// The downloads page as the personal tab holds it: a child of a pager
// screen at the root of a navigation stack in the key window.
struct PageHost {
    std::shared_ptr<platform::ui::ViewController> pager;
    std::shared_ptr<platform::ui::NavigationController> navigation;
    std::shared_ptr<DownLoadViewController> page;

    // Shows the page (it appears, so it lists the records).
    void open() {
        DownLoadViewController::registerScene(Tools::mainStoryboard());
        pager = std::make_shared<platform::ui::ViewController>();
        navigation = platform::ui::NavigationController::withRoot(pager);
        page = DownLoadViewController::instantiate();
        pager->addChildViewController(page);
        pager->view()->addSubview(page->view());
        page->didMoveToParentViewController(pager);
        platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(navigation);
    }
    // The pager shows another page and comes back to this one.
    void reappear() {
        page->beginAppearanceTransition(false, false);
        page->endAppearanceTransition();
        page->beginAppearanceTransition(true, false);
        page->endAppearanceTransition();
    }
    std::shared_ptr<DownloadCell> row(const std::string& videoId) { return page->cellForVideoId(videoId); }
    std::string title(const std::string& videoId) {
        auto cell = row(videoId);
        return cell ? cell->startButton()->currentTitle() : "<no row " + videoId + ">";
    }
    long rowCount() { return page->tableView()->numberOfRows(0); }
    long rowOf(const std::string& videoId) {
        auto& list = page->downloadTasks();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i]->video_id() == videoId) return long(i);
        return -1;
    }
    // The video page pushed over the pager, if any.
    std::shared_ptr<VideoDetailPage> pushedVideoPage() {
        if (navigation->viewControllers().size() < 2) return nullptr;
        return std::dynamic_pointer_cast<VideoDetailPage>(navigation->topViewController());
    }
};

}  // namespace downloadspage
