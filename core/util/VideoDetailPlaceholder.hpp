#pragma once
#include "core/util/VideoDetailPage.hpp"
#include "platform/ui/ViewController.hpp"

// Stands for the video page until the real one registers itself: a plain
// screen that only keeps what its opener set.
class VideoDetailPlaceholder : public platform::ui::ViewController, public VideoDetailPage {};
