#pragma once

// What the meeting screen's tests share: the world over the double with the fake media layer,
// the screen opened in a window, the double's scripted detail, a crowd of participants and the
// look-ups of the screen's parts.
#include <QBoxLayout>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include "app/core/i18n/app_localizations.h"
#include "app/core/router/app_router.h"
#include "app/features/meeting/pages/meeting_page.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "app/features/meeting/services/meeting_session_service.h"
#include "app/features/meeting/widgets/meeting_invite_sheet.h"
#include "app/features/meeting/widgets/meeting_overlay_wrapper.h"
#include "app/features/meeting/widgets/meeting_video_grid.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/meeting/meeting_world.h"
#include "tests/support/fake_rtc.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::app::MeetingPage;
using zuvaro::app::MeetingVideoGrid;
using zuvaro::app::MeetingVideoTileWidget;
using zuvaro::testing::FakeRtcPeer;

namespace meeting_screen {

inline QJsonObject screenParticipant(const QString& id, const QString& name, const QString& role,
                                     const QString& status, bool audio = false, bool video = false) {
    return QJsonObject{{u"user_id"_s, id},    {u"user_name"_s, name},    {u"role"_s, role},
                       {u"status"_s, status}, {u"muted_audio"_s, audio}, {u"muted_video"_s, video},
                       {u"agora_uid"_s, 0}};
}

}  // namespace meeting_screen

using meeting_screen::screenParticipant;

class MeetingScreenFixture : public QObject {
protected:
    std::unique_ptr<MeetingWorld> m_world;
    std::unique_ptr<QWidget> m_window;

    zuvaro::router::Router& router() { return m_world->container().read(zuvaro::app::appRouterProvider); }

    // The screen in a window `width` wide, pushed on the router, its first load ended.
    MeetingPage* openScreen(const QString& id, int width = 1000, std::optional<QString> chatId = u"4701"_s,
                            std::optional<QString> name = u"Team"_s) {
        m_window = std::make_unique<QWidget>();
        m_window->resize(width, 800);
        zuvaro::router::Page entry;
        entry.view = [](const zuvaro::router::RouterState&) -> QWidget* { return nullptr; };
        router().pushPage(u"/meeting"_s, entry);
        auto* page = new MeetingPage(m_world->container(), id, chatId, name, m_window.get());
        page->resize(m_window->size());
        m_window->show();
        const bool loaded = m_world->settle([&] {
            m_world->advance(1s);
            return !page->controller().isLoading() && !page->controller().isRtcJoinInFlight() &&
                   page->buildCount() > 0;
        });
        return loaded ? page : nullptr;
    }
    // The screen in a window, pushed on the router, once its load ended without waiting for
    // content (a failed or unknown meeting builds none).
    MeetingPage* openScreenWithoutContent(const QString& id) {
        const qsizetype before = m_world->requests(u"/meeting/detail"_s).size();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 800);
        zuvaro::router::Page entry;
        entry.view = [](const zuvaro::router::RouterState&) -> QWidget* { return nullptr; };
        router().pushPage(u"/meeting"_s, entry);
        auto* page = new MeetingPage(m_world->container(), id, u"4701"_s, u"Team"_s, m_window.get());
        page->resize(m_window->size());
        m_window->show();
        const bool ended = m_world->settle([&] {
            m_world->advance(1s);
            return m_world->requests(u"/meeting/detail"_s).size() > before && !page->controller().isLoading();
        });
        return ended ? page : nullptr;
    }
    // Waits until the screen rebuilt after `before` builds.
    bool rebuilt(MeetingPage* page, int before) {
        return m_world->settle([&] {
            m_world->advance(1s);
            return page->buildCount() > before;
        });
    }
    // The detail the double answers next, as given; the script's id.
    int scriptDetail(const QString& id, const QString& status, const QString& type, const QString& title,
                     const QJsonArray& participants, int times = 1) {
        const QJsonObject data{
            {u"meeting_id"_s, id},       {u"chat_id"_s, u"4701"_s},   {u"title"_s, title},
            {u"meeting_type"_s, type},   {u"status"_s, status},       {u"channel_name"_s, u"ch"_s},
            {u"room_name"_s, u"room"_s}, {u"max_participants"_s, 16}, {u"participants"_s, participants}};
        const QByteArray body =
            QJsonDocument(QJsonObject{{u"code"_s, 0}, {u"message"_s, u"ok"_s}, {u"data"_s, data}})
                .toJson(QJsonDocument::Compact);
        return m_world->env.service.scriptRaw(u"/api/v1/meeting/detail"_s, 200, body, "application/json",
                                              times);
    }
    template <typename T = QWidget>
    static T* find(QWidget* root, const QString& name) {
        // The content of the last build first: the one it replaced may still wait for deletion.
        if (auto* page = qobject_cast<MeetingPage*>(root); page && page->content())
            if (T* found = page->content()->findChild<T*>(name))
                return found;
        return root->findChild<T*>(name);
    }
    QString snackBarText(QWidget* page) const {
        const zuvaro::app::PlainSnackBar* bar =
            zuvaro::app::PlainSnackBar::current(zuvaro::app::PlainSnackBar::defaultHost(page));
        return bar ? bar->text() : QString();
    }
    static QStringList actionButtons(MeetingPage* page) {
        QStringList names;
        QWidget* bar = find(page, u"meeting_action_bar"_s);
        if (!bar)
            return names;
        for (QPushButton* button : bar->findChildren<QPushButton*>()) {
            if (!button->isHidden())
                names.append(button->objectName());
        }
        return names;
    }

    // A meeting Ann hosts in a chat grown by `others` members, through the double's own routes:
    // all but the last invited, then in turns joined, joined and left, joined and removed, or
    // still invited; the last asks to join and waits ("pending"). Their ids in the server's
    // order.
    QString m_crowdMeeting;
    QStringList crowd(int others) {
        zuvaro::testing::FakeStore& store = m_world->env.service.store();
        QJsonObject chat = store.chat(MeetingWorld::kChat);
        QJsonArray members = chat.value(u"members"_s).toArray();
        QList<qint64> ids;
        for (int i = 0; i < others; ++i) {
            const qint64 id = 47100 + i;
            // Every third without nickname or username.
            const bool bare = i % 3 == 2;
            const QString name = u"guest%1"_s.arg(i);
            m_world->env.service.addUser(QJsonObject{{u"id"_s, id},
                                                     {u"uuid"_s, QString::number(id)},
                                                     {u"username"_s, bare ? QString() : name},
                                                     {u"nickname"_s, bare ? QString() : u"Guest %1"_s.arg(i)},
                                                     {u"status"_s, 1},
                                                     {u"created_at"_s, u"2023-05-06T07:08:09Z"_s}},
                                         u"pw"_s);
            members.append(QJsonObject{{u"user_id"_s, QString::number(id)}, {u"role"_s, 1}});
            ids.append(id);
        }
        chat.insert(u"members"_s, members);
        store.updateChat(MeetingWorld::kChat, chat);
        m_crowdMeeting = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, ids.mid(0, others - 1));
        QStringList order{QString::number(MeetingWorld::kAnn)};
        for (int i = 0; i < others - 1; ++i) {
            const qint64 id = ids.at(i);
            order.append(QString::number(id));
            switch (i % 4) {
                case 0:
                    m_world->joinAs(id, m_crowdMeeting);
                    break;
                case 1:
                    m_world->joinAs(id, m_crowdMeeting);
                    m_world->leaveAs(id, m_crowdMeeting);
                    break;
                case 2:
                    m_world->joinAs(id, m_crowdMeeting);
                    m_world->kickAs(MeetingWorld::kAnn, m_crowdMeeting, id);
                    break;
                default:
                    break;
            }
        }
        m_world->joinAs(ids.last(), m_crowdMeeting);
        order.append(QString::number(ids.last()));
        return order;
    }

    // A fresh world for each case.
    void setUp() {
        m_world = std::make_unique<MeetingWorld>();
        QVERIFY(m_world->start());
    }
    void tearDown() {
        m_window.reset();
        m_world.reset();
    }
};
