#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/media/MoviePlayerView.hpp"
#include "platform/ui/Bitmap.hpp"
#include "platform/ui/View.hpp"

namespace platform::media {

class MediaReader;

// The player's notifications; each is posted with the player as sender.
inline constexpr const char* kLoadStateDidChangeNotification = "MPMoviePlayerLoadStateDidChangeNotification";
inline constexpr const char* kPlaybackStateDidChangeNotification = "MPMoviePlayerPlaybackStateDidChangeNotification";
inline constexpr const char* kPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
inline constexpr const char* kDurationAvailableNotification = "MPMovieDurationAvailableNotification";
inline constexpr const char* kWillEnterFullscreenNotification = "MPMoviePlayerWillEnterFullscreenNotification";
inline constexpr const char* kDidEnterFullscreenNotification = "MPMoviePlayerDidEnterFullscreenNotification";
inline constexpr const char* kWillExitFullscreenNotification = "MPMoviePlayerWillExitFullscreenNotification";
inline constexpr const char* kDidExitFullscreenNotification = "MPMoviePlayerDidExitFullscreenNotification";
// userInfo of the finish notification: the reason (MovieFinishReason).
inline constexpr const char* kPlaybackDidFinishReasonKey = "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";

enum MovieSourceType : int { MovieSourceTypeUnknown = 0, MovieSourceTypeFile = 1, MovieSourceTypeStreaming = 2 };
enum MovieControlStyle : int { MovieControlStyleNone = 0, MovieControlStyleEmbedded = 1, MovieControlStyleFullscreen = 2 };
enum MovieLoadState : unsigned {
    MovieLoadStateUnknown = 0,  // nothing read yet, or a load failed
    MovieLoadStatePlayable = 1u << 0,
    MovieLoadStatePlaythroughOK = 1u << 1,
};
enum MoviePlaybackState : int {
    MoviePlaybackStateStopped = 0,
    MoviePlaybackStatePlaying = 1,
    MoviePlaybackStatePaused = 2,
    MoviePlaybackStateInterrupted = 3,
};
enum MovieFinishReason : int { MovieFinishReasonPlaybackEnded = 0, MovieFinishReasonPlaybackError = 1 };

// The movie player stand-in. The content address (http, https or file) is
// really opened and demuxed with libavformat on a reader thread; nothing is
// decoded while it plays. Only a snapshot of the screen decodes, through a
// FrameGrabber, the one picture at the current position (currentPicture)
// and draws it in the player's view. The duration is the container's. The
// load state turns playable once the first packet is read, and back to
// unknown (posted) on a real error; media that ends before its first
// packet is such an error.
// While playing, the current time follows the run loop's clock, never
// ahead of what was read, and the reader is asked for a few seconds ahead,
// so an HLS stream fetches its segments as it plays; reaching the end of
// the data pauses where the data ended and posts the finish.
//
// Main thread only. Notifications go out from the main loop, never inside
// the call that caused them, and only while the player lives; a stale
// reader report (a replaced address, a seek) is dropped. Everything the
// player was asked for is recorded until the shared instances reset.
class MoviePlayer : public std::enable_shared_from_this<MoviePlayer> {
public:
    static constexpr double kReadAhead = 3.0;    // seconds of media read ahead while playing
    static constexpr double kPrebuffer = 1.0;    // seconds read by prepareToPlay
    static constexpr double kTickInterval = 0.25;

    static std::shared_ptr<MoviePlayer> create();
    MoviePlayer();
    virtual ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // A new address stops what plays and forgets the old media.
    void setContentURL(const std::string& url);
    const std::string& contentURL() const { return contentURL_; }
    // Reads only addresses under this origin ("http://host:port/"): the
    // content address, and whatever a playlist names. Empty: any address.
    // Applies from the next opening.
    void setAllowedOrigin(std::string origin) { allowedOrigin_ = std::move(origin); }
    const std::string& allowedOrigin() const { return allowedOrigin_; }
    // Starts opening the address (once); starts playing when it is
    // playable if shouldAutoplay is set.
    void prepareToPlay();
    bool isPreparedToPlay() const { return prepared_; }
    bool shouldAutoplay = true;

    int movieSourceType() const { return sourceType_; }
    void setMovieSourceType(int type) { sourceType_ = type; }
    int controlStyle() const { return controlStyle_; }
    void setControlStyle(int style) { controlStyle_ = style; }

    // Seconds from the media's start; setting it seeks.
    double currentPlaybackTime() const;
    void setCurrentPlaybackTime(double seconds);
    // 0 until known, and for media without one.
    double duration() const { return duration_; }
    // How far the media has been read.
    double playableDuration() const { return buffered_; }
    unsigned loadState() const { return loadState_; }
    int playbackState() const { return playbackState_; }
    // The last load error, if any.
    const std::optional<Error>& error() const { return error_; }

    void play();
    void pause();
    // Stops playing and closes the media; the next play opens it again from the start.
    void stop();

    const std::shared_ptr<ui::View>& view() const { return view_; }

    // Seconds a snapshot waits at most for the picture of a player on screen.
    static constexpr double kPictureTimeLimit = 3.0;
    // The picture at the current position, decoded now from the media the
    // player has loaded, read under the same allowed origin; none before the
    // media is playable or when it cannot be decoded within the time limit.
    // The last one is kept while neither the media nor the position moved.
    std::shared_ptr<const ui::Bitmap> currentPicture(double timeLimit = kPictureTimeLimit) const;

    // The platform's own full screen (its controls' button): will-enter,
    // the page holding the player's view disappears, did-enter; and back.
    bool isFullscreen() const { return fullscreen_; }
    void setFullscreen(bool fullscreen, bool animated = false);

    // Records: every content address set, in order; players alive; reader threads running.
    static std::vector<std::string> contentURLHistory();
    static std::size_t liveCount();
    static std::size_t readerThreadCount();
    // The live player whose view this is, if any (main thread only): lets
    // a screen reader say what a player on screen is doing.
    static const MoviePlayer* playerWithView(const ui::View& view);

private:
    friend class MoviePlayerTesting;

    double limit() const;
    void settle();
    void closeReader();
    void openReader();
    void setPlaybackState(int state);
    void post(const char* name, int reason = -1);
    void startTicking();
    void tick();
    void onOpened(std::uint64_t generation, double duration);
    void onProgress(std::uint64_t generation, std::uint64_t epoch, double buffered, bool ended);
    void onFailed(std::uint64_t generation, int code, const std::string& message);
    void finishAtEnd();
    void interrupt();

    std::string contentURL_;
    std::string allowedOrigin_;
    int sourceType_ = MovieSourceTypeUnknown;
    int controlStyle_ = MovieControlStyleEmbedded;
    unsigned loadState_ = MovieLoadStateUnknown;
    int playbackState_ = MoviePlaybackStateStopped;
    bool prepared_ = false;
    bool wantsPlay_ = false;
    bool fullscreen_ = false;
    double duration_ = 0;
    double buffered_ = 0;
    bool ended_ = false;
    double position_ = 0;  // at anchor_ on the clock
    double anchor_ = 0;
    std::uint64_t generation_ = 0;  // bumped whenever the reader is replaced
    std::uint64_t epoch_ = 0;       // the reader's seek count we listen to
    std::optional<Error> error_;
    std::string readerOrigin_;  // the allowed origin the reader was opened with
    double stallSeconds_;       // the reader's; tests shorten it
    std::unique_ptr<MediaReader> reader_;
    // The last picture decoded, and where: it also stays alive while a
    // snapshot draws it.
    struct Picture {
        std::uint64_t generation = 0;
        double position = -1;
        std::shared_ptr<const ui::Bitmap> pixels;
    };
    mutable Picture picture_;
    std::shared_ptr<Timer> ticker_;
    std::shared_ptr<ui::View> view_;
    // Owns the player's observation of the app entering the background.
    std::shared_ptr<int> observing_ = std::make_shared<int>(0);
};

}  // namespace platform::media
