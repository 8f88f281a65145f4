#pragma once

namespace zuvaro::testing {

// What OpenSSL keeps for the workers of the application's pool. A job that called OpenSSL on a
// worker may leave state for that thread (its error queue, its random generators), which
// OpenSSL's thread-exit handler frees when the worker ends; at the program's exit that handler
// runs alongside OpenSSL's own clean-up.
//
// OpenSSL's allocations are counted from before its first one (an initializer of this file), so
// that what the workers free as they end can be told.

// Whether OpenSSL's allocations are counted: false when something allocated through OpenSSL
// before this file's initializer ran.
bool countingOpenSslMemory();

// Ends the workers of the application's pool and waits, 10 s at most, until their threads are
// gone. Returns how many of OpenSSL's blocks they freed as they ended, 0 when the jobs they ran
// left nothing of OpenSSL behind; -1 when a worker's thread was still there.
long openSslBlocksFreedByEndingPoolWorkers();

}  // namespace zuvaro::testing
