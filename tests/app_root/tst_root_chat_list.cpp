// The chat list screen of the assembled client (the root view, its router and the home shell)
// over the service double, signed in through the login page: the screen follows the chat list
// of whoever is signed in now (issue 0-2, fault 2).
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/services/auth/auth_service.h"
#include "app/features/auth/pages/login_page.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat_list/pages/chat_page.h"
#include "app/features/chat_list/widgets/chat_list_item.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/widgets/nav_rail.h"
#include "framework/router/router.h"
#include "tests/app_root/app_root_world.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

namespace {

const QString kPassword = u"secret-1"_s;

}  // namespace

class RootChatListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void chatListFollowsWhoeverSignsInThroughTheLoginPage();

private:
    // A private chat of the two users on the double; its id.
    qint64 addPrivateChat(qint64 a, qint64 b);
    // A text `from` sends in `chatId` through the double's REST route (which pushes
    // "new_message" to every member's connections); true on code 0.
    // Types the user name and password into the login page, ticks the agreement and presses
    // the button; true once the home shell shows.
    bool signInThroughLoginPage(const QString& username);

    app::LoginPage* loginPage() const;
    app::ChatPage* chatPage() const;
    app::HomeDesktopPage* home() const;
    app::ChatListItem* row(qint64 chatId) const;
    QStringList rowIds() const;
    bool advanceUntil(const std::function<bool()>& done);

    std::unique_ptr<AppRootWorld> m_world;
    qint64 m_demo = 0;
    qint64 m_bob = 0;
    qint64 m_cara = 0;
    qint64 m_lina = 0;
};

void RootChatListTest::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start());
    m_demo = m_world->addAccount(u"demo"_s, kPassword);
    m_bob = m_world->addAccount(u"bob"_s, kPassword);
    m_cara = m_world->addAccount(u"cara"_s, kPassword);
    m_lina = m_world->addAccount(u"lina"_s, kPassword);
}

void RootChatListTest::cleanup() {
    m_world.reset();
}

qint64 RootChatListTest::addPrivateChat(qint64 a, qint64 b) {
    QJsonArray members;
    for (const qint64 id : {a, b}) {
        const QJsonObject user = m_world->service().store().user(id);
        members.append(QJsonObject{{u"user_id"_s, QString::number(id)},
                                   {u"username"_s, user.value(u"username")},
                                   {u"nickname"_s, user.value(u"nickname")},
                                   {u"role"_s, 1},
                                   {u"is_online"_s, false},
                                   {u"is_muted"_s, false}});
    }
    const qsizetype number = m_world->service().store().chats().size() + 1;
    return m_world->service().addChat(
        QJsonObject{{u"type"_s, 1},
                    {u"uuid"_s, QString(u"chat-uuid-"_s + QString::number(number))},
                    {u"members"_s, members},
                    {u"created_at"_s, u"2024-01-01T00:00:00Z"_s}});
}

app::LoginPage* RootChatListTest::loginPage() const {
    for (app::LoginPage* page : m_world->root().findChildren<app::LoginPage*>()) {
        if (page->isVisible())
            return page;
    }
    return nullptr;
}

app::ChatPage* RootChatListTest::chatPage() const {
    for (app::ChatPage* page : m_world->root().findChildren<app::ChatPage*>()) {
        if (page->isVisible())
            return page;
    }
    return nullptr;
}

app::HomeDesktopPage* RootChatListTest::home() const {
    for (app::HomeDesktopPage* page : m_world->root().findChildren<app::HomeDesktopPage*>()) {
        if (page->isVisible())
            return page;
    }
    return nullptr;
}

app::ChatListItem* RootChatListTest::row(qint64 chatId) const {
    app::ChatPage* page = chatPage();
    return page ? page->rowFor(QString::number(chatId)) : nullptr;
}

QStringList RootChatListTest::rowIds() const {
    QStringList ids;
    if (app::ChatPage* page = chatPage()) {
        for (const app::ChatItem& chat : page->displayedChats())
            ids.append(chat.id);
    }
    return ids;
}

bool RootChatListTest::advanceUntil(const std::function<bool()>& done) {
    return m_world->advanceUntil(done, 20s);
}

bool RootChatListTest::signInThroughLoginPage(const QString& username) {
    router::Router& router = m_world->root().router();
    if (!advanceUntil([&] { return router.location().startsWith(u"/login"_s) && loginPage(); })) {
        qWarning() << "no login page at" << router.location();
        return false;
    }
    app::LoginPage* login = loginPage();
    login->usernameField()->clear();
    QTest::keyClicks(login->usernameField(), username);
    login->passwordField()->clear();
    QTest::keyClicks(login->passwordField(), kPassword);
    if (!login->agreementRow()->isTicked())
        QTest::mouseClick(login->agreementRow()->checkBox(), Qt::LeftButton, {},
                          login->agreementRow()->checkBox()->rect().center());
    if (!login->agreementRow()->isTicked()) {
        qWarning() << "the agreement box did not take the click";
        return false;
    }
    QTest::mouseClick(login->submitButton(), Qt::LeftButton, {}, login->submitButton()->rect().center());
    app::AuthService& auth = m_world->container().read(app::authServiceProvider);
    return advanceUntil([&] {
        return auth.state().status == app::AuthStatus::authenticated && auth.state().user &&
               auth.state().user->username == username && router.location() == u"/home"_s && home() &&
               chatPage();
    });
}

void RootChatListTest::chatListFollowsWhoeverSignsInThroughTheLoginPage() {
    // Before anyone signs in: Bob's private chat with demo holds one unread text.
    const qint64 first = addPrivateChat(m_demo, m_bob);
    QVERIFY(m_world->sendAs(m_bob, first, u"plain seed"_s));
    // Lina's chat with Cara, which demo never sees.
    const qint64 linas = addPrivateChat(m_lina, m_cara);
    QVERIFY(m_world->sendAs(m_cara, linas, u"for lina"_s));

    // The client starts signed out, as its start-up leaves it with nothing stored.
    m_world->boot();
    m_world->root().onFirstFrame();
    QVERIFY(m_world->container().read(app::authServiceProvider).state().status ==
            app::AuthStatus::unauthenticated);
    m_world->root().router().go(u"/login"_s);

    // 1. A password sign-in on the login page: the row is on the chat list screen.
    QVERIFY(signInThroughLoginPage(u"demo"_s));
    QVERIFY2(advanceUntil([&] { return row(first) != nullptr; }),
             qPrintable(u"rows: "_s + rowIds().join(u", ") + u" body "_s +
                        QString::number(int(chatPage()->body()))));
    QCOMPARE(chatPage()->body(), app::ChatPage::Body::rows);
    QCOMPARE(row(first)->preview().plainText(), u"plain seed"_s);
    QVERIFY(row(first)->showsUnreadBadge());
    QCOMPARE(row(first)->unreadBadgeText(), u"1"_s);
    QCOMPARE(home()->chatsItem()->badge(), 1);
    QCOMPARE(rowIds(), QStringList{QString::number(first)});

    // 2. Cara starts a chat with demo and sends two texts: the "new_message" frames reach
    // demo, the client reloads its list, and the row shows without a restart.
    QVERIFY(m_world->waitRealtimeConnected());
    const qint64 second = addPrivateChat(m_demo, m_cara);
    QVERIFY(m_world->sendAs(m_cara, second, u"hello demo"_s));
    QVERIFY(m_world->sendAs(m_cara, second, u"are you there"_s));
    QVERIFY2(advanceUntil([&] {
                 app::ChatListItem* item = row(second);
                 return item && item->unreadBadgeText() == u"2"_s;
             }),
             qPrintable(u"rows: "_s + rowIds().join(u", ")));
    app::ChatListItem* arrived = row(second);
    QCOMPARE(arrived->preview().plainText(), u"are you there"_s);
    QVERIFY(!arrived->chat().time().isEmpty());
    QVERIFY(arrived->showsUnreadBadge());
    // The newest chat leads; the first one stays.
    QCOMPARE(rowIds(), (QStringList{QString::number(second), QString::number(first)}));
    QVERIFY(advanceUntil([&] { return home()->chatsItem()->badge() == 3; }));

    // 3. Sign-out, then Lina signs in on the login page: demo's rows are gone, hers show.
    m_world->await(m_world->container().read(app::authServiceProvider).logout());
    QVERIFY(signInThroughLoginPage(u"lina"_s));
    QVERIFY2(advanceUntil([&] { return row(linas) != nullptr; }),
             qPrintable(u"rows: "_s + rowIds().join(u", ")));
    QCOMPARE(rowIds(), QStringList{QString::number(linas)});
    QVERIFY(!row(first));
    QVERIFY(!row(second));
    QCOMPARE(row(linas)->preview().plainText(), u"for lina"_s);
    QCOMPARE(row(linas)->unreadBadgeText(), u"1"_s);
    QCOMPARE(home()->chatsItem()->badge(), 1);
}

ZUVARO_TEST_MAIN(RootChatListTest)
#include "tst_root_chat_list.moc"
