#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "platform/foundation/Error.hpp"
#include "platform/ui/Bitmap.hpp"

namespace platform::media {

inline constexpr const char* kFrameGrabErrorDomain = "FrameGrabErrorDomain";

enum FrameGrabError : long {
    kFrameUnreadable = 1,  // an address that cannot be opened or read, or bytes that are no media
    kFrameRefused = 2,     // an address outside the allowed origin, or too long a playlist
    kFrameNoPicture = 3,   // no video in the media, or nothing of it decodes
    kFrameTooLarge = 4,    // a picture beyond kMaxPixels
    kFrameTimedOut = 5,    // no picture within the time limit
};

using GrabbedFrame = std::variant<std::shared_ptr<const ui::Bitmap>, Error>;

// Decodes the one picture a medium shows at a media time, as a player's
// view would show it there: the last picture that starts at or before the
// time (an HLS stream gives the first key picture from the time on), in
// square pixels. Nothing but that picture is decoded, and only when asked:
// a screen's snapshot draws a player with it.
//
// The addresses are MediaReader's (http, https, a plain file path), opened
// through the same GuardedInput, so an allowed origin holds for the media
// and for whatever its playlist names. Every wait (connecting, reading,
// decoding) ends at the time limit: a dead or silent server costs at most
// that. Any thread; each grab opens the media anew.
class FrameGrabber {
public:
    // Width x height of the converted picture, checked before any pixel is
    // converted: 64 MiB of RGBA at most, the image decoder's cap.
    static constexpr std::uint64_t kMaxPixels = 4096ull * 4096ull;

    // `allowedOrigin`: "http://host:port/" or empty for any address.
    // `timeLimit`: seconds one grab may take, from the opening to the pixels.
    FrameGrabber(std::string allowedOrigin, double timeLimit);

    // The picture at `seconds` from the media's start (clamped to it at 0);
    // past the end, the last picture.
    GrabbedFrame grab(const std::string& address, double seconds) const;

private:
    std::string allowedOrigin_;
    double timeLimit_;
};

}  // namespace platform::media
