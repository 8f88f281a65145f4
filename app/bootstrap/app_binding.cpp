#include "app/bootstrap/app_binding.h"

#include "engine/engine.h"

#include <memory>

namespace zuvaro::app {

namespace {
std::unique_ptr<AppBinding>& bindingSlot()
{
    static std::unique_ptr<AppBinding> binding;
    return binding;
}
}  // namespace

AppBinding::AppBinding(engine::Engine* engine)
    : m_engine(engine)
{
}

AppBinding& AppBinding::ensureInitialized(engine::Engine* engine)
{
    std::unique_ptr<AppBinding>& slot = bindingSlot();
    if (!slot || slot->m_engine != engine)
        slot.reset(new AppBinding(engine));
    return *slot;
}

AppBinding* AppBinding::instance()
{
    return bindingSlot().get();
}

void AppBinding::runApp(QWidget* root)
{
    if (m_engine)
        m_engine->mountRootView(root);
}

void AppBinding::addPostFrameCallback(std::function<void()> callback)
{
    if (m_engine)
        m_engine->addPostFrameCallback(std::move(callback));
}

}  // namespace zuvaro::app
