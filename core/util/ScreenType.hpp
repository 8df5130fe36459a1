#pragma once
#include <cstdint>

// The mode of a screen class that serves several lists or pages; 0 until
// an opener sets it.
enum ScreenType : std::int32_t {
    ScreenTypeFeatured = 0,          // featured page; recommended list
    ScreenTypeRanking = 1,           // ranking list "hot"; watch-later list
    ScreenTypeLatest = 2,            // latest list "latest"; downloads page; bonus list
    ScreenTypeMatchHot = 3,          // match list "hot"
    ScreenTypeMatchAll = 4,          // match list "all"
    ScreenTypeMatchOver = 5,         // match list "over" (never loads more)
    ScreenTypeSignIn = 6,            // sign-in page
    ScreenTypeRegister = 7,          // registration page
    ScreenTypeVideoPage = 8,         // video page
    ScreenTypeMatchPage = 9,         // match page
};
