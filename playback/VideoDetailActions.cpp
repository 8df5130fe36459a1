// The video page's actions: download, watch later, share and the TV
// button. The buttons are wired to these; what each does is still to come.
#include "playback/VideoDetailViewController.hpp"

void VideoDetailViewController::downloadVideo() {}

void VideoDetailViewController::downloadVideoFromUrl(const std::string&) {}

void VideoDetailViewController::collectVideoWithAnimatedForButton(platform::ui::Button&) {}

void VideoDetailViewController::pushVideoToTVWithAnimatedForButton(platform::ui::Button&) {}

void VideoDetailViewController::share(platform::ui::Button&) {}
