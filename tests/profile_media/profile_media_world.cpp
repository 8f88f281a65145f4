/*
 * Builds a signed-in client on top of a fake service, seeds its chats with messages and reads back
 * the snack bar a page shows. start() has to succeed before anything else is used, because it
 * creates the environment, container and window that the other methods and the header's accessors
 * dereference. Tests then add messages through the service, build pages on the container and
 * window, and inspect the requests recorded since start() returned. The destructor takes the same
 * pieces down from the window inwards.
 */
#include "tests/profile_media/profile_media_world.h"

#include "app/core/i18n/language_notifier.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "engine/method_channel.h"
#include "tests/support/signed_in_client.h"

#include <QCborArray>
#include <QJsonArray>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace profile_media_test {

MediaWorld::MediaWorld() = default;

// The window goes first because pages parented to it hold the container. The container goes before
// env, whose service it was built on. The connectivity handler is registered under a channel name
// rather than on this object, so it has to be replaced by hand or it would outlive the world.
MediaWorld::~MediaWorld() {
    m_window.reset();
    m_container.reset();
    engine::MethodChannel(u"connectivity"_s).setMethodCallHandler({});
    env.reset();
}

bool MediaWorld::start() {
    env = std::make_unique<ApiEnvironment>();
    if (!env->start())
        return false;
    // Registered before the container exists, so a connectivity question from the client is
    // answered with "wifi" whatever network the machine has.
    engine::MethodChannel(u"connectivity"_s)
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
        });
    service().addUser(QJsonObject{{u"id"_s, kAnn},
                                  {u"uuid"_s, u"a2000000-0000-4000-8000-000000000001"_s},
                                  {u"username"_s, u"ann"_s},
                                  {u"nickname"_s, u"Ann"_s}},
                      u"pw"_s);
    service().addUser(QJsonObject{{u"id"_s, kBo},
                                  {u"uuid"_s, u"b2000000-0000-4000-8000-000000000002"_s},
                                  {u"username"_s, u"bo"_s},
                                  {u"nickname"_s, u"Bo"_s}},
                      u"pw"_s);
    const auto member = [](qint64 id, int role) {
        return QJsonObject{{u"user_id"_s, id}, {u"role"_s, role}};
    };
    // Both chats take this same array, so Ann has role 1 and Bo role 3 in each.
    const QJsonArray members{member(kAnn, 1), member(kBo, 3)};
    m_group = service().addChat(QJsonObject{{u"uuid"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                            {u"type"_s, 2},
                                            {u"name"_s, u"Harbour"_s},
                                            {u"members"_s, members}});
    m_channel = service().addChat(QJsonObject{{u"uuid"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                              {u"type"_s, 3},
                                              {u"name"_s, u"Tides"_s},
                                              {u"members"_s, members}});
    m_container = testing::clientContainer(service(), env->dir.filePath(u"client.ini"_s));
    // As the app's root view does at its first build: the profile screens follow this holder.
    m_container->read(app::languageProvider).setLanguage(app::AppLanguage::en);
    if (!testing::signInClient(*env, *m_container, kAnn, u"ann"_s))
        return false;
    // Drops the sign-in traffic, so the request counts tests take start from zero.
    service().clearRequests();
    // Shown here because a child widget reports isVisible() only when its ancestors are shown too.
    m_window = std::make_unique<QWidget>();
    m_window->resize(420, 800);
    m_window->show();
    return true;
}

// The sender id is Bo's in either case; withSenderName only decides whether the name is sent
// along. Returns the id the service gives the message.
qint64 MediaWorld::addMessage(qint64 chatId, int type, const QJsonObject& content, const QString& createdAt,
                              bool withSenderName) {
    QJsonObject message{{u"sender_id"_s, kBo}, {u"type"_s, type}, {u"content"_s, content}};
    if (withSenderName)
        message.insert(u"sender_name"_s, u"Bo"_s);
    // By default an hour before the virtual clock's now.
    const QString sent = createdAt.isEmpty()
                             ? env->clock.now().toUtcDateTime().addSecs(-3600).toString(Qt::ISODate)
                             : createdAt;
    // Messages added without moving the clock get the same default time, so created_at does not
    // tell them apart.
    message.insert(u"created_at"_s, sent);
    return service().addMessage(chatId, message);
}

// Counts down so that number 0 is added last: a count of 3 adds 2, 1, 0. A count of zero or less
// adds nothing. A kind other than "file", "voice" or "link" ends in the image branch, which is how
// "media" is served.
void MediaWorld::addMany(qint64 chatId, const QString& kind, int count) {
    for (int i = count - 1; i >= 0; --i) {
        const QString n = QString::number(i);
        if (kind == u"file") {
            addMessage(
                chatId, 5,
                QJsonObject{{u"file"_s, QJsonObject{{u"url"_s, mediaAddress(u"/uploads/files/f"_s + n)},
                                                    {u"name"_s, QString(u"report"_s + n + u".pdf"_s)},
                                                    {u"size"_s, 2048}}}});
        } else if (kind == u"voice") {
            addMessage(
                chatId, 4,
                QJsonObject{{u"voice"_s, QJsonObject{{u"url"_s, mediaAddress(u"/uploads/voice/v"_s + n)},
                                                     {u"duration"_s, 65}}}});
        } else if (kind == u"link") {
            addMessage(chatId, 1, QJsonObject{{u"text"_s, QString(u"see https://example.com/"_s + n)}});
        } else {
            addMessage(chatId, 2,
                       QJsonObject{{u"url"_s, mediaAddress(u"/uploads/images/p"_s + n + u".png"_s)}});
        }
    }
}

QString MediaWorld::barText(QWidget* context) const {
    const PlainSnackBar* bar = PlainSnackBar::current(PlainSnackBar::defaultHost(context));
    return bar ? bar->text() : QString();
}

// Gives -1 ms when there is no bar, which no real duration equals.
std::chrono::milliseconds MediaWorld::barDuration(QWidget* context) const {
    const PlainSnackBar* bar = PlainSnackBar::current(PlainSnackBar::defaultHost(context));
    return bar ? bar->duration() : std::chrono::milliseconds(-1);
}

// The path is appended as it stands, so it needs its leading slash.
QString MediaWorld::mediaAddress(const QString& path) const {
    return env->service.mediaBaseUrl().toString() + path;
}

}  // namespace profile_media_test
