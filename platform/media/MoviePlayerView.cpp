#include "platform/media/MoviePlayerView.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/media/MoviePlayer.hpp"

namespace platform::media {

std::shared_ptr<MoviePlayerView> MoviePlayerView::create() {
    auto view = ui::View::make<MoviePlayerView>();
    view->setUp();
    return view;
}

void MoviePlayerView::setUp() {
    backgroundColor = ui::Color::black();
    surface_ = ui::View::make<MovieSwipableView>();
    addSubview(surface_);
    controls_ = ui::View::make<ui::View>();
    controls_->backgroundColor = ui::Color{0, 0, 0, 0.6f};
    controls_->hidden = true;
    playPause_ = ui::View::make<ui::Button>(ui::Rect{0, 0, kControlsHeight, kControlsHeight});
    playPause_->setImage(ui::Image::named(kPlayImage));
    // Far enough from the button not to read as its caption.
    position_ = ui::View::make<ui::Label>(ui::Rect{kControlsHeight + 14, 0, 90, kControlsHeight});
    position_->textColor = ui::Color::white();
    position_->font = ui::Font::system(12);
    bar_ = ui::View::make<ui::ProgressView>();
    bar_->progressTintColor = ui::Color::white();
    bar_->trackTintColor = ui::Color{1, 1, 1, 0.3f};
    controls_->addSubview(playPause_);
    controls_->addSubview(position_);
    controls_->addSubview(bar_);
    addSubview(controls_);

    // The view outlives neither its own subviews nor their actions: a raw
    // pointer to it is safe inside them.
    auto* self = this;
    playPause_->addTarget(
        [self](ui::Control&) {
            auto* player = self->player();
            if (!player) return;
            if (player->playbackState() == MoviePlaybackStatePlaying) player->pause();
            else player->play();
            self->refresh();
        },
        ui::ControlEvent::TouchUpInside);
    auto tap = std::make_shared<ui::GestureRecognizer>(ui::GestureRecognizer::Kind::Tap,
                                                       [self](ui::GestureRecognizer&) { self->toggleControls(); });
    surface_->addGestureRecognizer(tap);
}

MoviePlayer* MoviePlayerView::player() const {
    // The live player whose view this is (none once it is gone).
    return const_cast<MoviePlayer*>(MoviePlayer::playerWithView(*this));
}

void MoviePlayerView::toggleControls() {
    auto* player = this->player();
    if (!player || player->controlStyle() == MovieControlStyleNone) {
        controls_->hidden = true;
        return;
    }
    controls_->hidden = !controls_->hidden;
    refresh();
}

void MoviePlayerView::refresh() {
    auto* player = this->player();
    if (!player) return;
    if (player->controlStyle() == MovieControlStyleNone) controls_->hidden = true;
    bool playing = player->playbackState() == MoviePlaybackStatePlaying;
    playPause_->setImage(ui::Image::named(playing ? kPauseImage : kPlayImage));
    double now = player->currentPlaybackTime(), total = player->duration();
    position_->text = clockText(now) + " / " + clockText(total);
    bar_->setProgress(total > 0 ? static_cast<float>(now / total) : 0);
}

void MoviePlayerView::layoutSubviews() {
    // The surface keeps no size of its own: a finger on the picture meets it
    // wherever the player's view lies, and it reads as nothing on the screen.
    ui::Rect b = bounds();
    controls_->setFrame({0, b.height - kControlsHeight, b.width, kControlsHeight});
    double barX = position_->frame().maxX() + 4;
    bar_->setFrame({barX, kControlsHeight / 2 - 1.5, std::max(0.0, b.width - barX - 10), 3});
    refresh();
    // The position moves with the clock: the controls are read again at
    // every layout pass (each outline and snapshot runs one).
    setNeedsLayout();
}

std::string MoviePlayerView::clockText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    auto whole = static_cast<long long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
    return text;
}

}  // namespace platform::media
