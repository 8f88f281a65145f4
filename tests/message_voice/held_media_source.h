#pragma once

#include <QString>

#include <chrono>

// A GStreamer source for addresses "zuvaro-held://...", registered in the test's process above
// every other source for that scheme: a pipeline that starts it is held inside its state change
// (as a pipeline starting a real medium can be held by its streaming threads) until the test
// releases it or the hold runs out; it then refuses the medium. The hold records which thread
// it held and whether it ran out.
class HeldMediaSource {
public:
    // Registers the source (once for the process) and starts a new round: nothing held yet.
    static bool install(QString* error);

    // Whether a pipeline reached the source in this round.
    static bool entered();
    // Whether the thread that reached it is the one calling this (the UI thread in the tests).
    static bool enteredOnThisThread();
    // Whether the hold ran out before the release: nothing else could release it in time.
    static bool ranOut();
    // Lets the held pipeline go on (to its refusal), and every later one at once.
    static void release();

    static constexpr std::chrono::seconds kHoldLimit{5};
};
