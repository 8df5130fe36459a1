/*
 * Runs the player on the main thread around at most one MediaReader at a time. openReader starts a
 * reader whose thread events hop to the main loop tagged with the current generation; onOpened,
 * onProgress and onFailed drop any report whose generation (and, for progress, seek epoch) no
 * longer matches. Playback time is never decoded: it is position_ at anchor_ on the run loop
 * clock, capped by what was read, and settle folds elapsed time back into position_ before state
 * changes. A repeating ticker keeps the reader reading ahead and detects the end, and
 * notifications are posted through weak pointers so none reaches a destroyed player.
 */
#include "platform/media/MoviePlayer.hpp"

#include <algorithm>
#include <atomic>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/media/FrameGrabber.hpp"
#include "platform/media/MediaReader.hpp"
#include "platform/ui/SnapshotPictures.hpp"
#include "platform/ui/ViewController.hpp"

namespace platform::media {

namespace {

// The domain of every error onFailed records.
constexpr const char* kErrorDomain = "MPMoviePlayerErrorDomain";

// Players constructed and not yet destroyed, read by liveCount.
std::atomic<std::size_t> livePlayers{0};

// Built on first use and never deleted; shared::onReset empties it, so the record covers only what
// was asked since the last reset.
std::vector<std::string>& history() {
    static auto* list = [] {
        auto* l = new std::vector<std::string>();
        shared::onReset([l] { l->clear(); });
        return l;
    }();
    return *list;
}

// What the reader opens for a content address: the address itself for
// http(s), the decoded path of a file address, "" for anything else.
std::string readerAddress(const std::string& url) {
    if (strings::isWebAddress(url)) return url;
    std::string rest;
    if (strings::startsWith(url, "file://localhost/")) {
        rest = url.substr(16);
    } else if (strings::startsWith(url, "file:///")) {
        rest = url.substr(7);
    } else {
        return "";
    }
    // Query and fragment are cut before decoding, so an encoded "%3F" stays part of the file name.
    auto path = strings::percentDecode(std::string_view(rest).substr(0, rest.find_first_of("?#")));
    // A decoded "%00" would hold a NUL inside the path; such an address opens nothing, like any
    // unsupported one.
    if (path.find('\0') != std::string::npos) return "";
    return path;
}

// The controller whose view holds this view, if any.
std::shared_ptr<ui::ViewController> owningController(std::shared_ptr<ui::View> v) {
    // Walks up the superviews; the nearest view with an owning controller wins.
    for (; v; v = v->superview())
        if (auto c = v->owningViewController()) return c;
    return nullptr;
}

}  // namespace

// Live players, for playerWithView; touched on the main thread only.
static std::vector<const MoviePlayer*>& livePlayerList() {
    // Raw pointers; each player removes itself in its destructor, so the list holds only live
    // ones.
    static std::vector<const MoviePlayer*> list;
    return list;
}

std::shared_ptr<MoviePlayer> MoviePlayer::create() { return std::make_shared<MoviePlayer>(); }

// The reader's default stall limit, which MoviePlayerTesting may shorten before the next opening.
MoviePlayer::MoviePlayer() : stallSeconds_(MediaReader::kStallSeconds) {
    // A snapshot draws a player's view with the picture at its position.
    static const bool pictureSourceAdded = [] {
        ui::SnapshotPictures::add([](const ui::View& view) -> std::shared_ptr<const ui::Bitmap> {
            const MoviePlayer* player = playerWithView(view);
            return player ? player->currentPicture() : nullptr;
        });
        return true;
    }();
    (void)pictureSourceAdded;
    ++livePlayers;
    // The picture's surface and the platform's own controls.
    view_ = MoviePlayerView::create();
    livePlayerList().push_back(this);
    // Video pauses when the app goes to the background, as the phone's player does.
    NotificationCenter::defaultCenter().addObserver(
        "UIApplicationDidEnterBackgroundNotification", [this](const Notification&) { pause(); }, observing_);
}

// The ticker goes first so no tick runs mid-teardown; resetting the reader joins its thread, and
// events it already posted find the weak pointer expired.
MoviePlayer::~MoviePlayer() {
    if (ticker_) ticker_->invalidate();
    reader_.reset();
    --livePlayers;
    auto& list = livePlayerList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const MoviePlayer* MoviePlayer::playerWithView(const ui::View& view) {
    for (const auto* player : livePlayerList())
        if (player->view_.get() == &view) return player;
    return nullptr;
}

std::vector<std::string> MoviePlayer::contentURLHistory() { return history(); }
std::size_t MoviePlayer::liveCount() { return livePlayers.load(); }
std::size_t MoviePlayer::readerThreadCount() { return MediaReader::liveCount(); }

// closeReader bumps the generation, so late reports from the old address are dropped; the load
// state resets to unknown without a notification.
void MoviePlayer::setContentURL(const std::string& url) {
    closeReader();
    setPlaybackState(MoviePlaybackStateStopped);
    contentURL_ = url;
    history().push_back(url);
    duration_ = 0;
    loadState_ = MovieLoadStateUnknown;
    error_.reset();
    position_ = 0;
}

// What was read, also at the end: a container's duration promises
// nothing about the data in it.
double MoviePlayer::limit() const { return duration_ > 0 ? std::min(buffered_, duration_) : buffered_; }

// While playing: position_ plus elapsed time, capped at what was read but never below position_.
// Example: position_ 10, anchor 2 s ago, buffered 11 gives min(12, 11) = 11.
double MoviePlayer::currentPlaybackTime() const {
    if (playbackState_ != MoviePlaybackStatePlaying) return position_;
    double elapsed = std::max(0.0, RunLoop::main().now() - anchor_);
    return std::max(position_, std::min(position_ + elapsed, limit()));
}

// Must run before playback state, buffered_ or position changes, or the elapsed time would later
// be measured against the wrong cap.
void MoviePlayer::settle() {
    position_ = currentPlaybackTime();
    anchor_ = RunLoop::main().now();
}

// Negative times become 0; with a known duration, later times clamp to it; with duration 0 there
// is no upper clamp. Without a reader only the position moves, and openReader seeks to it later.
void MoviePlayer::setCurrentPlaybackTime(double seconds) {
    if (seconds < 0) seconds = 0;
    if (duration_ > 0) seconds = std::min(seconds, duration_);
    position_ = seconds;
    anchor_ = RunLoop::main().now();
    if (!reader_) return;
    epoch_ = reader_->seek(seconds);
    // The cap restarts at the seek target until the new epoch reports.
    buffered_ = seconds;
    ended_ = false;
    reader_->readUntil(seconds + (playbackState_ == MoviePlaybackStatePlaying ? kReadAhead : kPrebuffer));
}

// The generation bump makes any events queued by the old reader miss; epoch_ returns to 0 to match
// a fresh reader's count.
void MoviePlayer::closeReader() {
    if (ticker_) ticker_->invalidate();
    ticker_.reset();
    reader_.reset();
    ++generation_;
    epoch_ = 0;
    prepared_ = false;
    wantsPlay_ = false;
    buffered_ = 0;
    ended_ = false;
}

void MoviePlayer::openReader() {
    if (reader_) return;
    // Each opening gets its own generation, captured by every event lambda below.
    std::uint64_t generation = ++generation_;
    std::weak_ptr<MoviePlayer> weak = weak_from_this();
    // The reader's events come from its thread: each hops to the main loop
    // and is dropped there once the player is gone or has moved on.
    MediaReader::Events events;
    events.opened = [weak, generation](double duration) {
        RunLoop::main().post([weak, generation, duration] {
            if (auto me = weak.lock()) me->onOpened(generation, duration);
        });
    };
    events.progress = [weak, generation](std::uint64_t epoch, double buffered, bool ended) {
        RunLoop::main().post([weak, generation, epoch, buffered, ended] {
            if (auto me = weak.lock()) me->onProgress(generation, epoch, buffered, ended);
        });
    };
    events.failed = [weak, generation](int code, const std::string& message) {
        RunLoop::main().post([weak, generation, code, message] {
            if (auto me = weak.lock()) me->onFailed(generation, code, message);
        });
    };
    std::string address = readerAddress(contentURL_);
    // Kept so currentPicture decodes under the origin this reader opened with, even if
    // setAllowedOrigin changes later.
    readerOrigin_ = allowedOrigin_;
    // An unsupported address still makes a reader; it fails to open and reports through failed,
    // the same path as any load error.
    reader_ = std::make_unique<MediaReader>(address.empty() ? std::string("unsupported:") : address,
                                            std::move(events), position_ + kPrebuffer, readerOrigin_, stallSeconds_);
    // Resuming past the start, e.g. after setCurrentPlaybackTime(30) with no reader, the reader
    // seeks to 30 and epoch_ follows its reports.
    if (position_ > 0) epoch_ = reader_->seek(position_);
}

void MoviePlayer::prepareToPlay() {
    if (contentURL_.empty() || reader_) return;
    openReader();
}

// Playable media starts at once; otherwise the wish is kept in wantsPlay_ and onProgress plays
// when the first packet arrives.
void MoviePlayer::play() {
    if (contentURL_.empty()) return;
    if (loadState_ & MovieLoadStatePlayable) {
        settle();
        // Played to the end: from the start again.
        if (ended_ && position_ >= limit()) setCurrentPlaybackTime(0);
        setPlaybackState(MoviePlaybackStatePlaying);
        anchor_ = RunLoop::main().now();
        if (reader_) reader_->readUntil(position_ + kReadAhead);
        startTicking();
        return;
    }
    wantsPlay_ = true;
    prepareToPlay();
}

// Clears a play waiting for the media. An interrupted player turns paused without settling, since
// interrupt already settled.
void MoviePlayer::pause() {
    wantsPlay_ = false;
    if (playbackState_ != MoviePlaybackStatePlaying) {
        if (playbackState_ == MoviePlaybackStateInterrupted) setPlaybackState(MoviePlaybackStatePaused);
        return;
    }
    settle();
    if (ticker_) ticker_->invalidate();
    ticker_.reset();
    setPlaybackState(MoviePlaybackStatePaused);
}

// closeReader keeps position_, so it is reset here; with no reader the next play opens again
// through prepareToPlay.
void MoviePlayer::stop() {
    closeReader();
    loadState_ = MovieLoadStateUnknown;
    position_ = 0;
    setPlaybackState(MoviePlaybackStateStopped);
}

// Posts only on a real change.
void MoviePlayer::setPlaybackState(int state) {
    if (playbackState_ == state) return;
    playbackState_ = state;
    post(kPlaybackStateDidChangeNotification);
}

void MoviePlayer::post(const char* name, int reason) {
    std::weak_ptr<MoviePlayer> weak = weak_from_this();
    // Copied because the post runs later; a reason of -1 leaves userInfo empty.
    std::string n = name;
    RunLoop::main().post([weak, n, reason] {
        auto me = weak.lock();
        if (!me) return;
        Dictionary info;
        if (reason >= 0) info[kPlaybackDidFinishReasonKey] = Value(std::int64_t(reason));
        NotificationCenter::defaultCenter().post(n, me.get(), info);
    });
}

void MoviePlayer::startTicking() {
    // One timer at a time; it holds the player weakly, so it never keeps it alive.
    if (ticker_ && ticker_->isValid()) return;
    std::weak_ptr<MoviePlayer> weak = weak_from_this();
    ticker_ = RunLoop::main().every(kTickInterval, [weak] {
        if (auto me = weak.lock()) me->tick();
    });
}

void MoviePlayer::tick() {
    if (playbackState_ != MoviePlaybackStatePlaying) return;
    // Settles first, so the read-ahead and the end check both use the current position.
    settle();
    if (reader_) reader_->readUntil(position_ + kReadAhead);
    if (ended_ && position_ >= limit()) finishAtEnd();
}

void MoviePlayer::finishAtEnd() {
    if (ticker_) ticker_->invalidate();
    ticker_.reset();
    // Paused where the data ended until played again.
    position_ = limit();
    setPlaybackState(MoviePlaybackStatePaused);
    post(kPlaybackDidFinishNotification, MovieFinishReasonPlaybackEnded);
}

void MoviePlayer::onOpened(std::uint64_t generation, double duration) {
    if (generation != generation_) return;
    duration_ = duration;
    // Live media (duration 0) posts no duration notification.
    if (duration > 0) post(kDurationAvailableNotification);
}

void MoviePlayer::onProgress(std::uint64_t generation, std::uint64_t epoch, double buffered, bool ended) {
    if (generation != generation_ || epoch != epoch_) return;
    // Settling before buffered_ grows keeps time elapsed during a stall capped at the old limit.
    if (playbackState_ == MoviePlaybackStatePlaying) settle();
    // Reports never shrink what was read.
    buffered_ = std::max(buffered_, buffered);
    ended_ = ended;
    if (!(loadState_ & MovieLoadStatePlayable)) {
        loadState_ = MovieLoadStatePlayable | MovieLoadStatePlaythroughOK;
        prepared_ = true;
        post(kLoadStateDidChangeNotification);
        if (shouldAutoplay || wantsPlay_) {
            wantsPlay_ = false;
            play();
        }
    }
}

// Tears the reader down and bumps the generation, so reports it already queued are dropped. Posts
// go out in order: load state, finish with the error reason, then stopped.
void MoviePlayer::onFailed(std::uint64_t generation, int code, const std::string& message) {
    if (generation != generation_) return;
    settle();
    if (ticker_) ticker_->invalidate();
    ticker_.reset();
    reader_.reset();
    ++generation_;
    prepared_ = false;
    wantsPlay_ = false;
    error_ = Error{kErrorDomain, code, message};
    loadState_ = MovieLoadStateUnknown;
    post(kLoadStateDidChangeNotification);
    post(kPlaybackDidFinishNotification, MovieFinishReasonPlaybackError);
    setPlaybackState(MoviePlaybackStateStopped);
}

void MoviePlayer::interrupt() {
    if (playbackState_ == MoviePlaybackStatePlaying) settle();
    if (ticker_) ticker_->invalidate();
    ticker_.reset();
    setPlaybackState(MoviePlaybackStateInterrupted);
}

std::shared_ptr<const ui::Bitmap> MoviePlayer::currentPicture(double timeLimit) const {
    if (!(loadState_ & MovieLoadStatePlayable) || !reader_) return nullptr;
    const double position = currentPlaybackTime();
    // Cached by generation and position; a failed grab caches null pixels, which never match, so
    // the next call tries again.
    if (picture_.pixels && picture_.generation == generation_ && picture_.position == position) return picture_.pixels;
    auto grabbed = FrameGrabber(readerOrigin_, timeLimit).grab(readerAddress(contentURL_), position);
    auto* pixels = std::get_if<std::shared_ptr<const ui::Bitmap>>(&grabbed);
    picture_ = {generation_, position, pixels ? *pixels : nullptr};
    return picture_.pixels;
}

void MoviePlayer::setFullscreen(bool fullscreen, bool animated) {
    std::weak_ptr<MoviePlayer> weak = weak_from_this();
    // Deferred to the main loop so notifications never go out inside the call; by then an
    // unchanged state does nothing.
    RunLoop::main().post([weak, fullscreen, animated] {
        auto me = weak.lock();
        if (!me || me->fullscreen_ == fullscreen) return;
        auto& center = NotificationCenter::defaultCenter();
        center.post(fullscreen ? kWillEnterFullscreenNotification : kWillExitFullscreenNotification, me.get());
        me->fullscreen_ = fullscreen;
        // The full screen covers the page holding the player's view.
        if (auto page = owningController(me->view_)) {
            // Entering full screen makes the page disappear; leaving makes it appear.
            page->beginAppearanceTransition(!fullscreen, animated);
            page->endAppearanceTransition();
        }
        center.post(fullscreen ? kDidEnterFullscreenNotification : kDidExitFullscreenNotification, me.get());
    });
}

}  // namespace platform::media
