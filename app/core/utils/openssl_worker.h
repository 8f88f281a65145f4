#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace zuvaro::app {

// Lets go of what OpenSSL keeps for the calling thread: its error queue and its random
// generators. The library makes them again if the thread calls it later.
void releaseOpenSslThreadState();

// QtConcurrent::run(job) for a job that calls OpenSSL; the worker lets go of OpenSSL's state
// for its thread before the job's result is handed back.
//
// OpenSSL frees that state itself when a thread ends, from a thread-exit handler, but a worker
// of Qt's pool ends on its own time: the pool's wait returns before the handler has run, so at
// the program's exit the handler runs alongside OpenSSL's own clean-up, freeing and locking
// what that clean-up frees. The heap is then corrupt, and the program ends on an abort or a
// crash after its work was done. A worker that holds nothing of OpenSSL runs no such handler.
template <typename Job>
auto runWithOpenSsl(Job job) {
    return QtConcurrent::run([job = std::move(job)]() mutable {
        struct Release {
            ~Release() { releaseOpenSslThreadState(); }
        } release;
        return job();
    });
}

}  // namespace zuvaro::app
