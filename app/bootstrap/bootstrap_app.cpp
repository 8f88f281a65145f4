#include "app/bootstrap/bootstrap_app.h"

#include "app/bootstrap/app_binding.h"
#include "app/bootstrap/zuvaro_app.h"

namespace zuvaro::app {

QCoro::Task<> bootstrapApp(engine::Engine* engine)
{
    AppBinding& binding = AppBinding::ensureInitialized(engine);
    binding.runApp(new ZuvaroApp);
    co_return;
}

}  // namespace zuvaro::app
