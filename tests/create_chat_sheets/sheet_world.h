#pragma once

#include "tests/support/auth_fixture.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <memory>

namespace zuvaro::router {
class Router;
}

// The signed-in session of the app's container over the service double, with a real SQLite
// database, a router with "/home" and "/vip", and a shown screen with its snack-bar host on
// which the sheets open. Users have the uuid "uuid-<name>" and the password "secret1".
class SheetWorld {
public:
    SheetWorld();
    ~SheetWorld();

    bool start();
    qint64 addAccount(const QString& name, const QString& nickname);
    bool signIn(const QString& name);
    // `contact` (made when unknown) in the contact list of `owner`.
    void addContact(const QString& owner, const QString& contact, const QString& nickname,
                    bool online = false);
    QString uuidOf(const QString& name) const { return QStringLiteral("uuid-") + name; }

    QWidget* screen() const { return m_screen; }
    QWidget* window() const { return m_window.get(); }
    zuvaro::router::Router& router();
    zuvaro::ProviderContainer& container() { return auth.container(); }
    zuvaro::testing::FakeService& service() { return auth.service(); }
    // Moves the virtual clock, letting loopback answers arrive first.
    void advance(std::chrono::milliseconds by);

    AuthWorld auth;

private:
    QHash<QString, qint64> m_accounts;
    std::unique_ptr<QWidget> m_window;
    QWidget* m_screen = nullptr;
};
