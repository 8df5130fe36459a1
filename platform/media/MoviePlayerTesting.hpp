#pragma once
#include "platform/media/MoviePlayer.hpp"

namespace platform::media {

// What only tests do to a player: events the platform would cause that a
// headless run cannot (a call coming in, another app taking the audio).
class MoviePlayerTesting {
public:
    MoviePlayerTesting() = delete;
    // Playback is interrupted: the state becomes interrupted (posted).
    static void interrupt(MoviePlayer& player) { player.interrupt(); }
    // Seconds without data before a stream fails, from the next opening.
    static void setStallLimit(MoviePlayer& player, double seconds) { player.stallSeconds_ = seconds; }
    // Whether the reader has reported the end of the media's data.
    static bool readToEnd(const MoviePlayer& player) { return player.ended_; }
};

}  // namespace platform::media
