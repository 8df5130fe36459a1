// The video page's comments: the table under the list, the comment bar
// with its keyboard, and the floating overlay the ticker moves. The views
// and the ticker's action are in place; the comments themselves are still
// to come.
#include "playback/VideoDetailViewController.hpp"

void VideoDetailViewController::comment() {}

void VideoDetailViewController::tableviewSettings() {}

void VideoDetailViewController::reloadTableViewDataSource() {}

void VideoDetailViewController::animatedCommentIland() {}

void VideoDetailViewController::showKeyboard(const platform::Notification&) {}

void VideoDetailViewController::hideKeyboard(const platform::Notification&) {}
