#pragma once

#include <QCoro/QCoroTask>

namespace zuvaro::engine {
class Engine;
}

namespace zuvaro::app {

// The application's start-up sequence; completes once the root view is mounted.
QCoro::Task<> bootstrapApp(engine::Engine* engine);

}  // namespace zuvaro::app
