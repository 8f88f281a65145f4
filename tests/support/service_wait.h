#pragma once

#include <chrono>
#include <functional>
#include <source_location>

namespace zuvaro {
class VirtualClock;
}

namespace zuvaro::testing {

class FakeService;

// The one way a test waits for the service double before its virtual clock moves. The double
// answers over real sockets, in real time; the product's time-outs run on the virtual clock.
// Moving the clock while an answer is still on its way runs those time-outs early, and a
// loaded machine makes that happen, so the clock moves only once this process is quiet.
//
// Quiet: no request of the REST client or of the other network accesses (NetworkWork: media,
// files, avatars) is in flight, and none of the REST client's is still being sent, other than
// those the double keeps back on purpose (held, delayed, answered slowly on the virtual clock); the
// double has handed every answer and frame to the network and has no push of its own
// scheduled; no worker of the global thread pool runs; no job handed to a store's thread is
// under way (BackgroundWork). `service` may be null: then only this process's own work counts.
bool serviceIoQuiet(const FakeService* service);

// How many times bytes of an answer have come in to this process, over every request of every
// network access so far: the double's probe of whether its latest slow chunk has been seen.
int answerArrivals();

// How long, in real time, one wait for quiet may take: long enough for a loaded two-core
// machine, short enough that a hang fails well within a test's time-out.
inline constexpr int kSettleLimitMs = 10000;

// Waits in real time until quiet holds over a turn of the event loop. When it does not within
// `limitMs`, fails the current test at `where`, saying what was still under way, and answers
// false.
bool settleServiceIo(const FakeService* service, int limitMs = kSettleLimitMs,
                     std::source_location where = std::source_location::current());

// Settles, moves the clock by `span`, settles again. False (the test failed) when a settle
// gave up.
bool advanceClock(VirtualClock& clock, const FakeService* service, std::chrono::milliseconds span,
                  std::source_location where = std::source_location::current());

// Moves the clock in steps of `step`, settled before each, until `done` holds or `limit` of
// virtual time has passed; answers `done` (false at the limit is no failure: a test may look for
// what must not happen). A settle that gives up, or a wait longer than a minute of real time,
// fails the test at `where`.
bool advanceClockUntil(VirtualClock& clock, const FakeService* service, const std::function<bool()>& done,
                       std::chrono::milliseconds limit, std::chrono::milliseconds step,
                       std::source_location where = std::source_location::current());

}  // namespace zuvaro::testing
