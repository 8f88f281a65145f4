// The meeting screen over the double with the fake media layer: the header, body states and
// layout, the overview card and action bar, renaming and minimising, the participants panel
// with the host's menu, removing and muting, the invite sheet, the media panel and the video
// grid, and the floating meeting chip.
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

#include <algorithm>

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

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::app::MeetingPage;
using zuvaro::app::MeetingVideoGrid;
using zuvaro::app::MeetingVideoTileWidget;
using zuvaro::testing::FakeRtcPeer;

namespace {

QJsonObject screenParticipant(const QString& id, const QString& name, const QString& role,
                              const QString& status, bool audio = false, bool video = false) {
    return QJsonObject{{u"user_id"_s, id},    {u"user_name"_s, name},    {u"role"_s, role},
                       {u"status"_s, status}, {u"muted_audio"_s, audio}, {u"muted_video"_s, video},
                       {u"agora_uid"_s, 0}};
}

}  // namespace

class MeetingScreenTest : public QObject {
    Q_OBJECT

private:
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
    // Waits until the screen rebuilt after `before` builds.
    bool rebuilt(MeetingPage* page, int before) {
        return m_world->settle([&] {
            m_world->advance(1s);
            return page->buildCount() > before;
        });
    }
    // The detail the double answers next, as given.
    void scriptDetail(const QString& id, const QString& status, const QString& type, const QString& title,
                      const QJsonArray& participants, int times = 1) {
        const QJsonObject data{
            {u"meeting_id"_s, id},       {u"chat_id"_s, u"4701"_s},   {u"title"_s, title},
            {u"meeting_type"_s, type},   {u"status"_s, status},       {u"channel_name"_s, u"ch"_s},
            {u"room_name"_s, u"room"_s}, {u"max_participants"_s, 16}, {u"participants"_s, participants}};
        const QByteArray body =
            QJsonDocument(QJsonObject{{u"code"_s, 0}, {u"message"_s, u"ok"_s}, {u"data"_s, data}})
                .toJson(QJsonDocument::Compact);
        m_world->env.service.scriptRaw(u"/api/v1/meeting/detail"_s, 200, body, "application/json", times);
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

private Q_SLOTS:
    void init() {
        m_world = std::make_unique<MeetingWorld>();
        QVERIFY(m_world->start());
    }
    void cleanup() {
        m_window.reset();
        m_world.reset();
    }

    // The action bar by (active, host, joined) and by the status alone.
    void actionBar() {
        // Ann hosts and has joined.
        const QString hosted = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {MeetingWorld::kBo});
        MeetingPage* page = openScreen(hosted);
        QVERIFY(page);
        QCOMPARE(actionButtons(page),
                 (QStringList{u"meeting_leave"_s, u"meeting_invite"_s, u"meeting_end"_s}));
        QWidget* bar = find(page, u"meeting_action_bar"_s);
        auto* row = qobject_cast<QBoxLayout*>(bar->layout());
        QCOMPARE(row->stretch(0), 3);
        QCOMPARE(row->stretch(1), 4);
        QCOMPARE(row->stretch(2), 3);
        QVERIFY(find<QPushButton>(page, u"meeting_leave"_s)->minimumHeight() >= 50);
        QVERIFY(find(page, u"meeting_rename"_s));
        QVERIFY(!find<QToolButton>(page, u"meeting_header_minimize"_s)->isHidden());
        QCOMPARE(find<QLabel>(page, u"meeting_header_status"_s)->text(), u"In Progress"_s);
        // No safety note on the page.
        for (QLabel* label : page->findChildren<QLabel*>())
            QVERIFY(!label->text().contains(u"end-to-end"_s));
    }

    void actionBarMemberViews() {
        const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        QCOMPARE(actionButtons(page), QStringList{u"meeting_join"_s});
        QVERIFY(!find(page, u"meeting_rename"_s));
        // Not joined: the speaker is pending, the not-joined hint, no grid and no controls.
        QCOMPARE(find(page, u"meeting_status_speaker"_s)->property("stateText").toString(), u"Pending"_s);
        QVERIFY(find<QLabel>(page, u"media_hint"_s)
                    ->text()
                    .startsWith(u"You have not joined the meeting yet."_s));
        QVERIFY(!page->videoGrid());
        QVERIFY(!find(page, u"media_mute"_s));

        const int before = page->buildCount();
        QTest::mouseClick(find<QPushButton>(page, u"meeting_join"_s), Qt::LeftButton);
        QVERIFY2(m_world->settle([&] {
            m_world->advance(1s);
            return page->controller().isRtcJoined() && actionButtons(page) == QStringList{u"meeting_leave"_s};
        }),
                 qPrintable(actionButtons(page).join(u',') + snackBarText(page)));
        QVERIFY(page->buildCount() > before);
        QVERIFY(find(page, u"media_mute"_s)->isEnabled());
        QVERIFY(page->videoGrid());
    }

    void unknownAndEndedStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("pending") << u"pending"_s << u"pending"_s;
        QTest::newRow("ended") << u"ended"_s << u"Ended"_s;
    }
    void unknownAndEndedStatus() {
        QFETCH(QString, status);
        QFETCH(QString, shown);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        scriptDetail(
            id, status, u"video"_s, u"Weekly"_s,
            {screenParticipant(QString::number(MeetingWorld::kAnn), u"ann"_s, u"host"_s, u"joined"_s)}, 5);
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        QCOMPARE(find<QLabel>(page, u"meeting_header_status"_s)->text(), shown);
        QVERIFY(find<QToolButton>(page, u"meeting_header_minimize"_s)->isHidden());
        QCOMPARE(actionButtons(page), QStringList{u"meeting_refresh_state"_s});
        QCOMPARE(find<QPushButton>(page, u"meeting_refresh_state"_s)->text(), u"⟳ Refresh"_s);
        // The host of a meeting that is not active still renames it; no media panel.
        QVERIFY(find(page, u"meeting_rename"_s));
        QVERIFY(find(page, u"meeting_media_panel_empty"_s));
        // No menu in a meeting that is not active.
        QVERIFY(!find(page, u"participant_menu"_s));
    }

    void breakpoint_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("1079") << 1079 << false;
        QTest::newRow("1080") << 1080 << true;
    }
    void breakpoint() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        MeetingPage* page = openScreen(id, width);
        QVERIFY(page);
        QCOMPARE(bool(find(page, u"meeting_panels_row"_s)), wide);
        QCOMPARE(bool(find(page, u"meeting_panels_column"_s)), !wide);
        QCOMPARE(find(page, u"meeting_column"_s)->maximumWidth(), wide ? 1340 : 860);
        const QMargins margins = find(page, u"meeting_content"_s)->layout()->contentsMargins();
        QCOMPARE(margins, wide ? QMargins(24, 20, 24, 20) : QMargins(14, 14, 14, 20));
    }

    void bodyStates() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        // While the first load waits: the progress indicator.
        {
            m_world->env.service.scriptHoldAnswer(u"/api/v1/meeting/detail"_s);
            m_window = std::make_unique<QWidget>();
            m_window->resize(1000, 800);
            auto* waiting = new MeetingPage(m_world->container(), id, u"4701"_s, u"Team"_s, m_window.get());
            waiting->resize(m_window->size());
            m_window->show();
            QVERIFY(m_world->settle([&] {
                m_world->advance(100ms);
                return m_world->requests(u"/meeting/detail"_s).size() == 1;
            }));
            QVERIFY(waiting->controller().isLoading());
            QVERIFY(find(waiting, u"meeting_loading"_s)->isVisible());
            QVERIFY(!find(waiting, u"meeting_error"_s)->isVisible());
            m_window.reset();
            m_world->env.service.releaseHeldAnswers();
            m_world->advance(1s);
        }
        m_world->env.service.scriptHttpStatus(u"/api/v1/meeting/detail"_s, 500);
        MeetingPage* page = openScreen(id);
        QVERIFY(!page);  // no content was built
        page = m_window->findChild<MeetingPage*>();
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return !page->controller().isLoading();
        }));
        QTRY_VERIFY(find(page, u"meeting_error"_s)->isVisible());
        QVERIFY(!find<QLabel>(page, u"meeting_error_text"_s)->text().isEmpty());
        QTest::mouseClick(find<QPushButton>(page, u"meeting_retry"_s), Qt::LeftButton);
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return page->buildCount() > 0;
        }));
        QVERIFY(find(page, u"meeting_content"_s)->isVisible());

        // A meeting the server does not know.
        m_window.reset();
        page = openScreen(u"no-such-meeting"_s);
        page = m_window->findChild<MeetingPage*>();
        QTRY_VERIFY(find(page, u"meeting_error"_s)->isVisible() ||
                    find(page, u"meeting_not_found"_s)->isVisible());
    }

    void titles_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("header");
        QTest::newRow("19 characters")
            << u"abcdefghijklmnopqrs"_s << u"abcdefghijklmnopqr..."_s << u"abcdefghijklmnopqrs"_s;
        QTest::newRow("empty") << QString() << u"Group Meeting"_s << u"Group Meeting"_s;
    }
    void titles() {
        QFETCH(QString, title);
        QFETCH(QString, card);
        QFETCH(QString, header);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        scriptDetail(
            id, u"active"_s, u"video"_s, title,
            {screenParticipant(QString::number(MeetingWorld::kAnn), u"ann"_s, u"host"_s, u"joined"_s)}, 5);
        MeetingPage* page = openScreen(id, 1000, std::nullopt, std::nullopt);
        QVERIFY(page);
        QCOMPARE(find<QLabel>(page, u"meeting_overview_title"_s)->text(), card);
        QCOMPARE(find<QLabel>(page, u"meeting_header_title"_s)->property("fullText").toString(), header);
    }

    void rename() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        const QString old = page->controller().detail()->title;
        auto typeAndSave = [&](const QString& text, bool save) {
            bool done = false;
            zuvaro::fireAndForget([](MeetingPage* p, bool* flag) -> QCoro::Task<void> {
                co_await p->editMeetingTitle();
                *flag = true;
            }(page, &done));
            QWidget* dialog = page->titleDialog();
            if (!dialog)
                return false;
            auto* field = dialog->findChild<QLineEdit*>(u"meeting_title_field"_s);
            field->setText(text);
            dialog->findChild<QPushButton*>(save ? u"meeting_title_save"_s : u"meeting_title_cancel"_s)
                ->click();
            return m_world->settle([&] {
                m_world->advance(1s);
                return done;
            });
        };
        QVERIFY(typeAndSave(u"   "_s, true));
        QVERIFY(typeAndSave(u"  "_s + old + u"  "_s, true));
        QVERIFY(typeAndSave(u"Cancelled"_s, false));
        QCOMPARE(m_world->requests(u"/meeting/title"_s).size(), 0);

        // The field refuses a 41st character.
        {
            bool done = false;
            zuvaro::fireAndForget([](MeetingPage* p, bool* flag) -> QCoro::Task<void> {
                co_await p->editMeetingTitle();
                *flag = true;
            }(page, &done));
            auto* field = page->titleDialog()->findChild<QLineEdit*>(u"meeting_title_field"_s);
            QVERIFY(field->hasFocus() || field->isVisible());
            QCOMPARE(field->text(), old);
            field->clear();
            QTest::keyClicks(field, QString(41, u'x'));
            QCOMPARE(field->text().size(), 40);
            field->setText(u"  Planning  "_s);
            page->titleDialog()->findChild<QPushButton*>(u"meeting_title_save"_s)->click();
            QVERIFY(m_world->settle([&] {
                m_world->advance(1s);
                return done;
            }));
        }
        QCOMPARE(m_world->bodies(u"/meeting/title"_s).size(), 1);
        QCOMPARE(m_world->bodies(u"/meeting/title"_s).first().value(u"title"_s).toString(), u"Planning"_s);
        QCOMPARE(snackBarText(page), u"Meeting title updated"_s);
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return m_world->session().state().title == u"Planning"_s &&
                   find<QLabel>(page, u"meeting_overview_title"_s)->text() == u"Planning"_s;
        }));

        // A refusal shows the friendly error.
        m_world->env.service.scriptRaw(u"/api/v1/meeting/title"_s, 200,
                                       R"({"code":403,"message":"Only host allowed","data":null})",
                                       "application/json");
        QVERIFY(typeAndSave(u"Other"_s, true));
        QVERIFY(!snackBarText(page).isEmpty());
        QVERIFY(snackBarText(page) != u"Meeting title updated"_s);
    }

    void minimize() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        const int depth = int(router().stack().size());
        // While a join runs nothing happens.
        page->controller().setActionBusy(true);
        QCoro::waitFor(page->minimizeMeeting());
        QVERIFY(!m_world->session().state().isMinimized);
        page->controller().setActionBusy(false);
        QCoro::waitFor(page->minimizeMeeting());
        QVERIFY(m_world->session().state().isMinimized);
        QCOMPARE(int(router().stack().size()), depth - 1);
    }
    void participantTexts_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::newRow("joined") << u"joined"_s << false << false << u"Joined"_s << QColor(0x21, 0xB2, 0x6F);
        QTest::newRow("muted") << u"joined"_s << true << true << u"Joined / Audio Muted / Video Off"_s
                               << QColor(0x21, 0xB2, 0x6F);
        QTest::newRow("invited") << u"invited"_s << false << false << u"Invited"_s
                                 << QColor(0x53, 0x6D, 0xFE);
        QTest::newRow("left") << u"left"_s << false << true << u"Left / Video Off"_s
                              << QColor(0x94, 0xA3, 0xB8);
        QTest::newRow("kicked") << u"kicked"_s << false << false << u"Removed"_s << QColor(0xE0, 0x31, 0x31);
        QTest::newRow("pending") << u"pending"_s << false << false << u"pending"_s << QColor(Qt::gray);
    }
    void participantTexts() {
        QFETCH(QString, status);
        QFETCH(bool, audio);
        QFETCH(bool, video);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        zuvaro::app::MeetingParticipant participant;
        participant.status = status;
        participant.mutedAudio = audio;
        participant.mutedVideo = video;
        QCOMPARE(MeetingPage::participantStatusText(participant), text);
        QCOMPARE(MeetingPage::participantStatusColor(status), color);
    }

    // The host's menu per entry, in a video and a voice meeting.
    void hostMenu_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QStringList>("items");
        const QStringList mutes{u"mute_audio"_s, u"mute_video"_s};
        QTest::newRow("own") << u"video"_s << u"ann"_s << QStringList();
        QTest::newRow("joined member")
            << u"video"_s << u"bo"_s << (mutes + QStringList{u"transfer_host"_s, u"kick"_s});
        QTest::newRow("other host") << u"video"_s << u"cy"_s << mutes;
        QTest::newRow("left") << u"video"_s << u"dee"_s << (mutes + QStringList{u"kick"_s});
        QTest::newRow("kicked") << u"video"_s << u"eve"_s << QStringList();
        QTest::newRow("voice") << u"voice"_s << u"bo"_s
                               << QStringList{u"mute_audio"_s, u"transfer_host"_s, u"kick"_s};
    }
    void hostMenu() {
        QFETCH(QString, type);
        QFETCH(QString, who);
        QFETCH(QStringList, items);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, type);
        const QJsonArray people{
            screenParticipant(QString::number(MeetingWorld::kAnn), u"ann"_s, u"host"_s, u"joined"_s),
            screenParticipant(u"bo"_s, u"Bo"_s, u"member"_s, u"joined"_s),
            screenParticipant(u"cy"_s, u"Cy"_s, u"host"_s, u"joined"_s),
            screenParticipant(u"dee"_s, u"Dee"_s, u"member"_s, u"left"_s),
            screenParticipant(u"eve"_s, u"Eve"_s, u"member"_s, u"kicked"_s)};
        scriptDetail(id, u"active"_s, type, u"T"_s, people, 5);
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        const QString userId = who == u"ann"_s ? QString::number(MeetingWorld::kAnn) : who;
        QWidget* row = find(page, u"participant_row_"_s + userId);
        QVERIFY(row);
        QCOMPARE(bool(row->findChild<QToolButton*>(u"participant_menu"_s)), !items.isEmpty());
        QCOMPARE(bool(row->findChild<QLabel*>(u"participant_role"_s)), items.isEmpty());
        QStringList shown;
        for (const zuvaro::app::MeetingParticipant& p : page->controller().detail()->participants)
            if (p.userId == userId && page->showsHostMenu(p))
                for (const auto& [item, label] : page->hostMenuItems(p))
                    shown.append(item);
        QCOMPARE(shown, items);
    }

    // A mute sends only the given field and reloads; a removal asks, names the entry by its id
    // when it has no name, and the reload shows it removed.
    void muteAndRemove() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {MeetingWorld::kBo});
        QCOMPARE(m_world->joinAs(MeetingWorld::kBo, id).code(), 0);
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        const QString bo = QString::number(MeetingWorld::kBo);
        zuvaro::app::MeetingParticipant entry;
        for (const zuvaro::app::MeetingParticipant& p : page->controller().detail()->participants)
            if (p.userId == bo)
                entry = p;
        QCOMPARE(entry.userId, bo);
        const int loads = int(m_world->requests(u"/meeting/detail"_s).size());
        page->runHostMenuItem(u"mute_video"_s, entry);
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return snackBarText(page) == u"Member status updated"_s &&
                   int(m_world->requests(u"/meeting/detail"_s).size()) > loads;
        }));
        const QJsonObject body = m_world->bodies(u"/meeting/member/mute"_s).constLast();
        QCOMPARE(body.value(u"muted_video"_s), QJsonValue(true));
        QVERIFY(!body.contains(u"muted_audio"_s));
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            QWidget* row = find(page, u"participant_row_"_s + bo);
            return row && row->findChild<QLabel*>(u"participant_status"_s)->text() == u"Joined / Video Off"_s;
        }));

        entry.userName.clear();
        page->runHostMenuItem(u"kick"_s, entry);
        QVERIFY(page->openDialog());
        QCOMPARE(page->openDialog()->titleText(), u"Remove Member"_s);
        QCOMPARE(page->openDialog()->bodyText(), u"Remove "_s + bo + u" from the meeting?"_s);
        page->openDialog()->button(u"confirmButton"_s)->click();
        QVERIFY2(
            m_world->settle([&] {
                m_world->advance(1s);
                QWidget* row = find(page, u"participant_row_"_s + bo);
                return row &&
                       row->findChild<QLabel*>(u"participant_status"_s)->text() == u"Removed / Video Off"_s;
            }),
            qPrintable([&]() -> QString {
                QString text;
                for (const zuvaro::app::MeetingParticipant& p : page->controller().detail()->participants)
                    text += p.userId + u":"_s + p.status + u" "_s;
                return text +
                       QString::fromUtf8(m_world->requests(u"/meeting/member/kick"_s).constLast().body);
            }()));
        QWidget* row = find(page, u"participant_row_"_s + bo);
        QVERIFY(row->findChild<QLabel*>(u"participant_role"_s));
        QVERIFY(!row->findChild<QToolButton*>(u"participant_menu"_s));
        QCOMPARE(row->findChild<QLabel*>(u"participant_status_dot"_s)->property("dotColor").value<QColor>(),
                 QColor(0xE0, 0x31, 0x31));
        QCOMPARE(m_world->requests(u"/meeting/member/kick"_s).size(), 1);
    }

    void inviteNotLinked() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        QJsonArray people{
            screenParticipant(QString::number(MeetingWorld::kAnn), u"ann"_s, u"host"_s, u"joined"_s)};
        QJsonObject data;
        scriptDetail(id, u"active"_s, u"video"_s, u"T"_s, people, 5);
        MeetingPage* page = openScreen(id, 1000, std::nullopt, std::nullopt);
        QVERIFY(page);
        // The scripted detail names chat 4701; a page opened with a blank chat id uses it.
        QCOMPARE(page->inviteChatId(), u"4701"_s);

        // Neither the page nor the detail names a chat: the text, no sheet, no member load.
        m_window.reset();
        m_world->env.service.clearScripts();
        QJsonObject unlinked{{u"meeting_id"_s, id},           {u"title"_s, u"T"_s},
                             {u"meeting_type"_s, u"video"_s}, {u"status"_s, u"active"_s},
                             {u"room_name"_s, u"room"_s},     {u"max_participants"_s, 16},
                             {u"participants"_s, people}};
        m_world->env.service.scriptRaw(
            u"/api/v1/meeting/detail"_s, 200,
            QJsonDocument(QJsonObject{{u"code"_s, 0}, {u"message"_s, u"ok"_s}, {u"data"_s, unlinked}})
                .toJson(QJsonDocument::Compact),
            "application/json", 5);
        page = openScreen(id, 1000, std::nullopt, std::nullopt);
        QVERIFY(page);
        QVERIFY(page->inviteChatId().isEmpty());
        const int memberLoads = int(m_world->requests(u"/chat/4701/members"_s).size());
        QCoro::waitFor(page->inviteMembers());
        QVERIFY(snackBarText(page).startsWith(u"This meeting is not linked to a group chat"_s));
        QVERIFY(!page->inviteSheet());
        QCOMPARE(int(m_world->requests(u"/chat/4701/members"_s).size()), memberLoads);
    }

    // The picker leaves out everyone listed and the user, filters by name and id while the
    // available tag keeps the full count, and sends the ids in their last selection order.
    void invitePicker() {
        m_world->env.service.addUser(QJsonObject{{u"id"_s, 47005},
                                                 {u"uuid"_s, u"47005"_s},
                                                 {u"username"_s, u""_s},
                                                 {u"nickname"_s, u""_s},
                                                 {u"status"_s, 1},
                                                 {u"created_at"_s, u"2023-05-06T07:08:09Z"_s}},
                                     u"pw"_s);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {});
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        zuvaro::fireAndForget(page->inviteMembers());
        QVERIFY2(m_world->settle([&] {
            m_world->advance(1s);
            return page->inviteSheet() != nullptr;
        }),
                 qPrintable(snackBarText(page) +
                            m_world->log.lines().mid(m_world->log.lines().size() - 6).join(u'\n')));
        zuvaro::app::MeetingInviteSheet* sheet = page->inviteSheet();
        QStringList shown = sheet->shownIds();
        QCOMPARE(shown, (QStringList{QString::number(MeetingWorld::kBo), QString::number(MeetingWorld::kCy),
                                     QString::number(MeetingWorld::kDee)}));
        QCOMPARE(sheet->findChild<QLabel*>(u"invite_available_tag"_s)->text(), u"3 available"_s);
        sheet->setQuery(u" BO "_s);
        QCOMPARE(sheet->shownIds(), QStringList{QString::number(MeetingWorld::kBo)});
        sheet->setQuery(u"7003"_s);
        QCOMPARE(sheet->shownIds(), QStringList{QString::number(MeetingWorld::kCy)});
        QCOMPARE(sheet->findChild<QLabel*>(u"invite_available_tag"_s)->text(), u"3 available"_s);
        sheet->setQuery(u"zzz"_s);
        QVERIFY(sheet->findChild<QLabel*>(u"invite_empty"_s));
        sheet->setQuery(QString());
        const QString bo = QString::number(MeetingWorld::kBo);
        const QString cy = QString::number(MeetingWorld::kCy);
        sheet->toggle(cy);
        sheet->toggle(bo);
        sheet->toggle(cy);
        sheet->toggle(cy);
        QCOMPARE(sheet->selectedIds(), (QStringList{bo, cy}));
        QCOMPARE(sheet->findChild<QPushButton*>(u"invite_confirm"_s)->text(), u"Invite (2)"_s);
        const QString dee = QString::number(MeetingWorld::kDee);
        sheet->toggle(dee);
        QCOMPARE(sheet->findChild<QPushButton*>(u"invite_confirm"_s)->text(), u"Invite (3)"_s);
        sheet->findChild<QPushButton*>(u"invite_confirm"_s)->click();
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return snackBarText(page) == u"Invitations sent"_s;
        }));
        const QJsonObject body = m_world->bodies(u"/meeting/invite"_s).constLast();
        QCOMPARE(body.value(u"invitee_user_ids"_s).toArray(), (QJsonArray{bo, cy, dee}));

        // Everyone listed now: no sheet.
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return page->controller().detail()->participants.size() == 4;
        }));
        zuvaro::fireAndForget(page->inviteMembers());
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return snackBarText(page).startsWith(u"No members are available to invite."_s);
        }));
        QCOMPARE(m_world->requests(u"/meeting/invite"_s).size(), 1);
    }

    // A member list that fails to load shows its text and opens nothing.
    void inviteMembersFailed() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {});
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        m_world->env.service.scriptRaw(u"/api/v1/chat/4701/members"_s, 200,
                                       R"({"code":0,"message":"ok","data":[{"user_id":"9","role":"x"}]})",
                                       "application/json", 5);
        zuvaro::fireAndForget(page->inviteMembers());
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return snackBarText(page) == u"Failed to load group members. Please try again later."_s;
        }));
        QVERIFY(!page->inviteSheet());
    }

    void inviteSkipAndCancel_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("cancel") << u"invite_cancel"_s;
        QTest::newRow("skip") << u"invite_skip"_s;
        QTest::newRow("empty invite") << u"invite_confirm"_s;
    }
    void inviteSkipAndCancel() {
        QFETCH(QString, button);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {});
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        zuvaro::fireAndForget(page->inviteMembers());
        QVERIFY2(m_world->settle([&] {
            m_world->advance(1s);
            return page->inviteSheet() != nullptr;
        }),
                 qPrintable(snackBarText(page)));
        page->inviteSheet()->findChild<QPushButton*>(button)->click();
        QTRY_VERIFY(!page->inviteSheet());
        m_world->advance(1s);
        QCOMPARE(m_world->requests(u"/meeting/invite"_s).size(), 0);
        QVERIFY(!page->controller().isActionBusy());
    }

    // Pages and placeholders by the number of tiles and the columns.
    void gridPages_data() {
        QTest::addColumn<int>("tiles");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("lastPageTiles");
        QTest::newRow("own, 2 columns") << 1 << 2 << 1 << 1;
        QTest::newRow("own, 3 columns") << 1 << 3 << 1 << 1;
        QTest::newRow("7 in 2 columns") << 7 << 2 << 2 << 1;
        QTest::newRow("10 in 3 columns") << 10 << 3 << 2 << 1;
        QTest::newRow("9 in 3 columns") << 9 << 3 << 1 << 9;
    }
    void gridPages() {
        QFETCH(int, tiles);
        QFETCH(int, columns);
        QFETCH(int, pages);
        QFETCH(int, lastPageTiles);
        QList<zuvaro::app::MeetingVideoTile> list;
        for (int i = 0; i < tiles; ++i)
            list.append({u"tile_%1"_s.arg(i), u"T%1"_s.arg(i), i == 0, {}, {}});
        MeetingVideoGrid grid(list, columns, 0, nullptr);
        grid.resize(640, 400);
        grid.show();
        QCOMPARE(grid.pageCount(), pages);
        const QList<zuvaro::app::MeetingVideoTileWidget*> cells = grid.cellsOf(pages - 1);
        QCOMPARE(int(cells.size()), columns * 3);
        int placeholders = 0;
        for (auto* cell : cells)
            placeholders += cell->isPlaceholder() ? 1 : 0;
        QCOMPARE(placeholders, columns * 3 - lastPageTiles);
        QCOMPARE(bool(grid.dots()), pages > 1);
        // Sizes from the grid's width.
        QCOMPARE(MeetingVideoGrid::spacingFor(640), 8);
        QCOMPARE(MeetingVideoGrid::spacingFor(599), 6);
        const double width = MeetingVideoGrid::tileWidthFor(640, columns);
        QCOMPARE(width, (640.0 - (columns - 1) * 8) / columns);
        QCOMPARE(grid.height(),
                 int(3 * MeetingVideoGrid::tileHeightFor(width, columns) + 16) + (pages > 1 ? 20 : 0));
    }

    // The own tile only in a joined video meeting: one page; remote tiles follow the media.
    void gridOnTheScreen_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("placeholders");
        QTest::newRow("899") << 899 << 5;
        QTest::newRow("900") << 900 << 8;
    }
    void gridOnTheScreen() {
        QFETCH(int, width);
        QFETCH(int, placeholders);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        MeetingPage* page = openScreen(id, width);
        QVERIFY(page);
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return page->controller().isRtcJoined() && page->videoGrid();
        }));
        MeetingVideoGrid* grid = page->videoGrid();
        QCOMPARE(grid->pageCount(), 1);
        int empty = 0;
        for (auto* cell : grid->cellsOf(0))
            empty += cell->isPlaceholder() ? 1 : 0;
        QCOMPARE(empty, placeholders);
        QVERIFY(!grid->dots());
        QVERIFY(find(page, u"meeting_tile_local"_s));
    }

    // Six people in the media beside the user, in two columns: two pages, the second with one
    // tile and five placeholders. The remote tiles come from the media's participants (not the
    // participant list), in ascending order, unknown uids as "UID " and the number, each with
    // the video view of that participant. A page turn keeps the views; when people leave and
    // the last page goes, the index moves back after the frame, so the grid grows again on the
    // first page.
    void gridFollowsTheMedia_data() {
        QTest::addColumn<QString>("provider");
        QTest::newRow("agora") << u"agora"_s;
        QTest::newRow("livekit") << u"livekit"_s;
    }
    void gridFollowsTheMedia() {
        QFETCH(QString, provider);
        const bool room = provider == u"livekit"_s;
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {MeetingWorld::kBo});
        m_world->useProvider(id, provider);
        MeetingPage* page = openScreen(id, 800);
        QVERIFY(page);
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->controller().isRtcJoined() && page->videoGrid();
        }));
        const QString space = page->controller().rtcChannelName();
        // Bo on his own installation, camera on: a known participant.
        QCOMPARE(m_world->joinAs(MeetingWorld::kBo, id).code(), 0);
        QVERIFY(m_world->startBo());
        std::unique_ptr<zuvaro::app::MeetingPageController> bo = m_world->openAsBo(id);
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return bo->isRtcJoined();
        }));
        std::vector<std::unique_ptr<FakeRtcPeer>> peers;
        // Joined in reverse, shown in ascending order.
        for (int i = 5; i >= 1; --i) {
            peers.push_back(std::make_unique<FakeRtcPeer>(
                m_world->rtc, room ? FakeRtcPeer::Form::room : FakeRtcPeer::Form::channel, space, 900 + i,
                u"visitor-%1"_s.arg(i)));
            peers.back()->run(FakeRtcPeer::Step::join);
            peers.back()->run(FakeRtcPeer::Step::publishVideo);
        }
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->videoGrid() && page->videoGrid()->pageCount() == 2;
        }));
        // The remote tiles by uid (numbers) or identity (text), ascending: Bo under his name,
        // the guests the media layer knows nobody of by uid or identity.
        qint64 boUid = 0;
        for (const zuvaro::app::MeetingParticipant& p : page->controller().detail()->participants)
            if (p.userId == QString::number(MeetingWorld::kBo))
                boUid = p.agoraUid;
        QVERIFY(boUid > 0);
        const QString boName = page->controller().detail()->participants.at(1).userName;
        QVERIFY(!boName.isEmpty());
        QStringList expected{u"You"_s};
        QStringList labels;
        if (room) {
            QStringList keys{QString::number(MeetingWorld::kBo)};
            for (int i = 1; i <= 5; ++i)
                keys.append(u"visitor-%1"_s.arg(i));
            std::sort(keys.begin(), keys.end());
            for (const QString& key : keys) {
                expected.append(key == QString::number(MeetingWorld::kBo) ? boName : key);
                labels.append(key + u"/camera"_s);
            }
        } else {
            QList<qint64> uids{boUid};
            for (int i = 1; i <= 5; ++i)
                uids.append(900 + i);
            std::sort(uids.begin(), uids.end());
            for (qint64 uid : uids) {
                expected.append(uid == boUid ? boName : u"UID %1"_s.arg(uid));
                labels.append(u"%1@"_s.arg(uid) + space);
            }
        }
        expected += QStringList(5, u"-"_s);
        MeetingVideoGrid* grid = page->videoGrid();
        QCOMPARE(grid->columns(), 2);
        QVERIFY(grid->dots());
        QStringList names;
        for (int p = 0; p < 2; ++p)
            for (MeetingVideoTileWidget* cell : grid->cellsOf(p))
                names.append(cell->isPlaceholder()
                                 ? u"-"_s
                                 : cell->findChild<QLabel*>(u"meeting_tile_name"_s)->text());
        QCOMPARE(names, expected);
        // The participant list did not change: Ann and Bo.
        QCOMPARE(page->controller().detail()->participants.size(), 2);
        // Each remote tile shows that participant's own view, the fake's pattern naming it.
        QStringList shown;
        for (int p = 0; p < 2; ++p)
            for (MeetingVideoTileWidget* cell : grid->cellsOf(p))
                if (!cell->isPlaceholder() && cell->objectName() != u"meeting_tile_local"_s)
                    shown.append(cell->videoView() ? cell->videoView()->trackLabel() : QString());
        QCOMPARE(shown, labels);

        const int made = page->videoViews()->createdCount();
        grid->settleOn(1);
        QCOMPARE(page->controller().videoPageIndex(), 1);
        QCOMPARE(grid->currentPage(), 1);
        QCOMPARE(page->videoViews()->createdCount(), made);

        // A guest leaves: one page; the index follows after the frame.
        FakeRtcPeer* last = peers.front().get();
        last->run(FakeRtcPeer::Step::leave);
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->videoGrid() && page->videoGrid()->pageCount() == 1 &&
                   page->controller().videoPageIndex() == 0;
        }));
        QCOMPARE(page->videoGrid()->currentPage(), 0);
        QVERIFY(!page->videoGrid()->dots());
        QCOMPARE(page->videoViews()->createdCount(), made);
        // Somebody new: two pages again, and the grid stays on the first.
        FakeRtcPeer newcomer(m_world->rtc, room ? FakeRtcPeer::Form::room : FakeRtcPeer::Form::channel, space,
                             950, u"visitor-7"_s);
        newcomer.run(FakeRtcPeer::Step::join);
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->videoGrid() && page->videoGrid()->pageCount() == 2;
        }));
        QCOMPARE(page->videoGrid()->currentPage(), 0);
        QCOMPARE(page->controller().videoPageIndex(), 0);
    }

    // The restriction box: a member under the host's orders sees which; the host never does.
    void restriction_data() {
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("text");
        QTest::newRow("audio") << false << true << false << u"The host muted your audio"_s;
        QTest::newRow("video") << false << false << true << u"The host turned off your video"_s;
        QTest::newRow("both") << false << true << true << u"The host restricted your audio and video"_s;
        QTest::newRow("host") << true << true << true << QString();
    }
    void restriction() {
        QFETCH(bool, host);
        QFETCH(bool, audio);
        QFETCH(bool, video);
        QFETCH(QString, text);
        QString id;
        if (host) {
            id = m_world->createMeeting(MeetingWorld::kAnn);
            scriptDetail(id, u"active"_s, u"video"_s, u"T"_s,
                         {screenParticipant(QString::number(MeetingWorld::kAnn), u"ann"_s, u"host"_s,
                                            u"joined"_s, audio, video)},
                         20);
        } else {
            id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
            QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
            QCOMPARE(m_world->muteAs(MeetingWorld::kBo, id, MeetingWorld::kAnn, audio, video).code(), 0);
        }
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->controller().isRtcJoined() &&
                   (host || (page->controller().isServerAudioMuted() == audio &&
                             page->controller().isServerVideoMuted() == video));
        }));
        QLabel* box = find<QLabel>(page, u"media_restriction"_s);
        QCOMPARE(box ? box->text() : QString(), text);
    }

    // A voice meeting: no grid and no video buttons, the microphone's only.
    void voiceMeetingControls() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"voice"_s, {MeetingWorld::kBo});
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->controller().isRtcJoined() && find(page, u"media_mute"_s) &&
                   find(page, u"media_mute"_s)->isEnabled();
        }));
        QVERIFY(!page->videoGrid());
        QVERIFY(!find(page, u"media_camera"_s));
        QVERIFY(!find(page, u"media_switch_camera"_s));
        QCOMPARE(find<QLabel>(page, u"media_title"_s)->text(), u"〰 Group Audio"_s);
    }

    // While the media connect, every control is disabled and the network tile reads
    // "Connecting" in amber; once connected they work.
    void connecting() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        m_world->rtc.holdNext(u"connect"_s);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 800);
        auto* page = new MeetingPage(m_world->container(), id, u"4701"_s, u"Team"_s, m_window.get());
        page->resize(m_window->size());
        m_window->show();
        QVERIFY(m_world->settle([&] {
            m_world->advance(100ms);
            return m_world->rtc.heldCount(u"connect"_s) == 1 && page->controller().isRtcJoining() &&
                   find(page, u"media_mute"_s);
        }));
        QWidget* network = find(page, u"meeting_status_network"_s);
        QCOMPARE(network->property("stateText").toString(), u"Connecting"_s);
        QCOMPARE(network->property("stateColor").value<QColor>(), QColor(0xF5, 0x9F, 0x00));
        QVERIFY(find<QLabel>(page, u"media_state"_s)->text().endsWith(u"Connecting"_s));
        QCOMPARE(find<QLabel>(page, u"media_hint"_s)->text(), u"Connecting audio and video..."_s);
        for (const QString& name : {u"media_mute"_s, u"media_camera"_s, u"media_switch_camera"_s})
            QVERIFY2(!find(page, name)->isEnabled(), qPrintable(name));

        m_world->rtc.releaseHeld(u"connect"_s);
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->controller().isRtcJoined() && find(page, u"media_mute"_s)->isEnabled();
        }));
        QCOMPARE(find(page, u"meeting_status_network"_s)->property("stateText").toString(), u"Good"_s);
        for (const QString& name : {u"media_camera"_s, u"media_switch_camera"_s})
            QVERIFY2(find(page, name)->isEnabled(), qPrintable(name));
        QVERIFY(!find(page, u"media_hint"_s));
    }

    // A meeting of twenty across the statuses, with a join request waiting (the double's own
    // "pending"): one row each in the server's order, with their texts and dots.
    void crowdedMeeting() {
        const QStringList statuses = crowd(19);
        MeetingPage* page = openScreen(m_crowdMeeting);
        QVERIFY(page);
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->controller().detail() && page->controller().detail()->participants.size() == 20;
        }));
        QVERIFY(find<QLabel>(page, u"participants_count"_s)->text().endsWith(u"20"_s));
        int rows = 0;
        QSet<QString> seen;
        for (const zuvaro::app::MeetingParticipant& p : page->controller().detail()->participants) {
            QWidget* row = find(page, u"participant_row_"_s + p.userId);
            QVERIFY2(row, qPrintable(p.userId));
            ++rows;
            seen.insert(p.status);
            QCOMPARE(
                row->findChild<QLabel*>(u"participant_status_dot"_s)->property("dotColor").value<QColor>(),
                MeetingPage::participantStatusColor(p.status));
        }
        QCOMPARE(rows, 20);
        QCOMPARE(seen, (QSet<QString>{u"joined"_s, u"invited"_s, u"left"_s, u"kicked"_s, u"pending"_s}));
        QWidget* pending = find(page, u"participant_row_"_s + statuses.last());
        QCOMPARE(pending->findChild<QLabel*>(u"participant_status"_s)->text(), u"pending"_s);

        // The invitation offers only those listed in no status: of the chat, Bo, Cy and Dee.
        QList<zuvaro::app::ChatMember> members;
        for (const QString& id :
             statuses + QStringList{QString::number(MeetingWorld::kBo), QString::number(MeetingWorld::kCy),
                                    QString::number(MeetingWorld::kDee)}) {
            zuvaro::app::ChatMember member;
            member.userId = id;
            members.append(member);
        }
        QStringList offered;
        for (const zuvaro::app::ChatMember& member : page->inviteCandidates(members))
            offered.append(member.userId);
        QCOMPARE(offered, (QStringList{QString::number(MeetingWorld::kBo), QString::number(MeetingWorld::kCy),
                                       QString::number(MeetingWorld::kDee)}));
    }

    // The chip: shown while the session is active and minimised, with its texts; dragged it
    // stays inside; End asks, ends and clears.
    void chip() {
        auto* calls = new QWidget();
        zuvaro::app::MeetingOverlayWrapper wrapper(m_world->container(), calls);
        wrapper.resize(800, 600);
        wrapper.show();
        QVERIFY(!wrapper.overlay());
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"voice"_s, {MeetingWorld::kBo});
        zuvaro::app::MeetingDetail detail;
        detail.meetingId = id;
        detail.title = u"Standup"_s;
        detail.meetingType = u"voice"_s;
        detail.status = u"active"_s;
        detail.maxParticipants = 16;
        for (int i = 0; i < 3; ++i)
            detail.participants.append(zuvaro::app::MeetingParticipant{});
        m_world->session().syncFromDetail(detail, u"4701"_s, u"Team"_s, true, true);
        QVERIFY(!wrapper.overlay());
        m_world->session().setMinimized(true);
        QVERIFY(wrapper.overlay());
        zuvaro::app::MeetingOverlay* chip = wrapper.overlay();
        QCOMPARE(chip->pos(), QPoint(20, 220));
        QCOMPARE(chip->width(), 186);
        QVERIFY(chip->findChild<QLabel*>(u"meeting_overlay_people"_s)->text().endsWith(u"3/16"_s));
        QVERIFY(chip->findChild<QLabel*>(u"meeting_overlay_kind"_s)->text().endsWith(u"Audio"_s));
        QCOMPARE(chip->findChild<QLabel*>(u"meeting_overlay_role"_s)->text(), u"Hosting"_s);
        QCOMPARE(chip->findChild<QPushButton*>(u"meeting_overlay_end"_s)->text(), u"End"_s);
        chip->dragBy(QPoint(-500, -500));
        QCOMPARE(chip->pos(), QPoint(0, 0));
        chip->dragBy(QPoint(5000, 5000));
        QCOMPARE(chip->pos(), QPoint(800 - 186, 600 - 124));

        // Cancel sends nothing; End ends and clears.
        zuvaro::fireAndForget(chip->_leaveOrEndMeeting());
        QVERIFY(chip->openDialog());
        QCOMPARE(chip->openDialog()->titleText(), u"End Meeting"_s);
        QCOMPARE(chip->openDialog()->bodyText(), u"End the current group meeting?"_s);
        chip->openDialog()->button(u"cancelButton"_s)->click();
        m_world->advance(1s);
        QCOMPARE(m_world->requests(u"/meeting/end"_s).size(), 0);
        zuvaro::fireAndForget(chip->_leaveOrEndMeeting());
        chip->openDialog()->button(u"confirmButton"_s)->click();
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return !wrapper.overlay();
        }));
        QCOMPARE(m_world->requests(u"/meeting/end"_s).size(), 1);
        QVERIFY(!m_world->session().state().hasMeeting());
        QCOMPARE(snackBarText(&wrapper), u"Meeting ended"_s);
    }

    // Open puts the chip away and opens the screen with the session's ids.
    void chipOpen() {
        auto* calls = new QWidget();
        zuvaro::app::MeetingOverlayWrapper wrapper(m_world->container(), calls);
        wrapper.resize(800, 600);
        wrapper.show();
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        zuvaro::app::MeetingDetail detail;
        detail.meetingId = id;
        detail.status = u"active"_s;
        m_world->session().syncFromDetail(detail, QString(), QString(), false, true);
        m_world->session().setMinimized(true);
        QVERIFY(wrapper.overlay());
        QCOMPARE(wrapper.overlay()->findChild<QPushButton*>(u"meeting_overlay_end"_s)->text(), u"Leave"_s);
        const int depth = int(router().stack().size());
        wrapper.overlay()->_openMeetingPage();
        QVERIFY(!m_world->session().state().isMinimized);
        QVERIFY(!wrapper.overlay());
        QCOMPARE(int(router().stack().size()), depth + 1);
    }

    // Minimised, the media go with the page; Open builds the screen again from the session's
    // ids and it connects anew.
    void chipOpenReconnects() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {MeetingWorld::kBo});
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->controller().isRtcJoined();
        }));
        zuvaro::testing::FakeRtcRoom* first = m_world->rtc.lastRoom();
        QVERIFY(first && first->isConnected());
        const int rooms = int(m_world->rtc.rooms().size());
        zuvaro::app::MeetingOverlayWrapper wrapper(m_world->container(), new QWidget());
        wrapper.resize(800, 600);
        wrapper.show();
        QCoro::waitFor(page->minimizeMeeting());
        QVERIFY(wrapper.overlay());
        // The route's page goes with the route, and its media with it.
        delete page;
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return !first->isConnected();
        }));

        wrapper.overlay()->_openMeetingPage();
        QVERIFY(!wrapper.overlay());
        const zuvaro::router::Router::Entry& top = router().stack().last();
        QVERIFY(top.state.name.isEmpty());
        std::unique_ptr<QWidget> reopened(top.page.view(top.state));
        auto* screen = qobject_cast<MeetingPage*>(reopened.get());
        QVERIFY(screen);
        QCOMPARE(screen->meetingId(), id);
        QCOMPARE(screen->chatId(), std::optional<QString>(u"4701"_s));
        QCOMPARE(screen->name(), std::optional<QString>(u"Team"_s));
        reopened->resize(1000, 800);
        reopened->show();
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return screen->controller().isRtcJoined() && int(m_world->rtc.rooms().size()) == rooms + 1 &&
                   m_world->rtc.lastRoom()->isConnected();
        }));
        QVERIFY(!m_world->session().state().isMinimized);
    }

    // A refused leave keeps the chip and shows the server's text, or the fallback without one.
    void chipLeaveRefused_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("server's text")
            << QByteArray(R"({"code":403,"message":"Not in meeting","data":null})") << u"Not in meeting"_s;
        QTest::newRow("no text") << QByteArray(R"({"code":500,"message":"","data":null})")
                                 << u"Failed to leave the meeting"_s;
    }
    void chipLeaveRefused() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        auto* calls = new QWidget();
        zuvaro::app::MeetingOverlayWrapper wrapper(m_world->container(), calls);
        wrapper.resize(800, 600);
        wrapper.show();
        const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
        zuvaro::app::MeetingDetail detail;
        detail.meetingId = id;
        detail.status = u"active"_s;
        m_world->session().syncFromDetail(detail, u"4701"_s, u"Team"_s, false, true);
        m_world->session().setMinimized(true);
        m_world->env.service.scriptRaw(u"/api/v1/meeting/leave"_s, 200, answer, "application/json");
        zuvaro::fireAndForget(wrapper.overlay()->_leaveOrEndMeeting());
        QCOMPARE(wrapper.overlay()->openDialog()->titleText(), u"Leave Meeting"_s);
        wrapper.overlay()->openDialog()->button(u"confirmButton"_s)->click();
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return !snackBarText(&wrapper).isEmpty();
        }));
        QCOMPARE(snackBarText(&wrapper), shown);
        QVERIFY(wrapper.overlay());
        QVERIFY(m_world->session().state().hasMeeting());
    }
};

QTEST_MAIN(MeetingScreenTest)
#include "tst_meeting_screen.moc"
