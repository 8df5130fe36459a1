#pragma once

namespace platform {

// The phone's date setting: how far a person set the clock forward of the
// machine's, as a simulator's date setting can. The main run loop's real
// clock adds it, so timers and reminders that fall due meanwhile come due
// at its next turn (a repeating timer once, then on its grid); a manual
// clock (tests) advances instead. Main thread; a shared reset clears it.
class PhoneClock {
public:
    static void moveForward(double seconds);
    // Seconds the real clock is set forward by.
    static double offset();
};

}  // namespace platform
