#pragma once

// The app's way out, whatever ended it (the time limit, SIGINT, SIGTERM, a
// script's `quit`): every thread the app started is stopped and joined
// before main returns, in a fixed order, so none of them is still inside
// OpenSSL, libcurl or libav while the process's static clean-up tears
// those down. Settings and the database are written as they change; the
// database is closed here, and an unfinished download keeps its partial
// data and resumes at the next launch. Main thread, after the main loop
// has returned; once.
class AppShutdown {
public:
    // How long the main loop runs after the app entered the background.
    static constexpr double kBackgroundMomentSeconds = 0.25;
    // First, as on a phone, where an app ends only from the background:
    // the app enters it (players pause, pages keep their play positions)
    // and the main loop runs what that posts for a bounded moment.
    static void enterBackground(double seconds = kBackgroundMomentSeconds);
    static void run();
};
