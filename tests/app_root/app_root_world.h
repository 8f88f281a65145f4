#pragma once

#include "app/bootstrap/zuvaro_app.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"

#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QStringList>

#include <QCoroTask>

namespace zuvaro::engine {
class Engine;
}

#include <chrono>
#include <functional>
#include <memory>

// The app root over the service double: its own preferences file, the in-memory secure store,
// the REST client and the realtime connection on the double, the settings from a fresh stored
// copy, and the platform channels the root talks to (connectivity, window manager, tray,
// notifications) played and recorded.
class AppRootWorld {
public:
    AppRootWorld();
    ~AppRootWorld();

    bool start(const QJsonObject& settingsOverrides = {});
    // The root, built on a container whose sign-in restore has settled (nobody stored: signed out).
    zuvaro::app::ZuvaroApp& boot();
    // Puts the booted root into a window of the host's kind (an engine view filling it), as the
    // program holds it, and shows that window at `size`.
    QWidget& mountInHostWindow(QSize size);

    // The real start-up in place of boot(): an engine of the world's own runs bootstrapApp with
    // the world's data folder and preferences, the endpoints of the double and `follow` given
    // the container before anything of it is built. True once the root view is mounted.
    // `plugins` registers host plug-ins on the world's engine before start-up runs.
    bool bootstrap(const std::function<void(zuvaro::ProviderContainer&)>& follow,
                   const std::function<void(zuvaro::engine::Engine&)>& plugins = {});
    // Ends the engine, and with it the runtime start-up built.
    void endEngine();
    QString dataFolder() const;

    zuvaro::ProviderContainer& container() { return m_running ? *m_running : *m_container; }
    zuvaro::app::ZuvaroApp& root() { return *m_root; }
    // The first widget of type T under the root that is visible, or null.
    template <typename T>
    T* visible() const {
        for (T* widget : m_root->findChildren<T*>()) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    zuvaro::testing::FakeService& service() { return env.service; }

    // A user of the double with a "uuid"; returns its id.
    qint64 addAccount(const QString& username, const QString& password);
    // Signs in through the sign-in service; true when the state is authenticated.
    bool signIn(const QString& username, const QString& password);
    // Boots the root at `size` (the active window when `activate`), signs in and waits until the
    // home shell's chat list shows a row for each of `chatIds`.
    bool signInToChatList(const QString& username, const QString& password, QSize size,
                          const QList<qint64>& chatIds, bool activate = false);
    // Sends `text` into `chatId` as the double's user `from`, over the double's own REST; true on
    // code 0.
    bool sendAs(qint64 from, qint64 chatId, const QString& text);
    // Waits for the realtime connection of the signed-in user on the double.
    bool waitRealtimeConnected();
    // Moves the virtual clock in steps, letting real I/O run between them, until `done` holds.
    bool advanceUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30),
                      std::chrono::milliseconds step = std::chrono::milliseconds(50));

    template <typename T>
    T await(QCoro::Task<T>&& task) {
        return QCoro::waitFor(std::move(task));
    }

    ApiEnvironment env;
    QStringList windowTitles;
    QList<QPair<QString, QCborValue>> notificationCalls;
    QList<QPair<QString, QCborValue>> trayCalls;

private:
    std::unique_ptr<zuvaro::ProviderContainer> m_container;
    zuvaro::app::ZuvaroApp* m_root = nullptr;
    std::unique_ptr<QWidget> m_host;
    std::unique_ptr<zuvaro::engine::Engine> m_engine;
    zuvaro::ProviderContainer* m_running = nullptr;
};
