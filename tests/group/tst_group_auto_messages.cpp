// The scheduled messages page and its rule editor over a signed-in client against the double
// (real HTTP, the virtual clock): the schedule and preview texts, the cards, the switch, a
// failed reload, deletion, a save in flight, the channel's page; the editor's defaults, daily
// times, intervals, the once time in UTC, the picture and its stored address, the checks
// before saving; and their pictures.
#include "app/core/i18n/app_localizations.h"
#include "app/core/router/app_router.h"
#include "app/features/group/pages/group_profile_page.h"
#include "app/features/profile/common/auto_message_editor_sheet.h"
#include "app/features/profile/common/auto_message_rules.h"
#include "app/features/profile/common/group_auto_messages_page.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/schedule_pickers.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/router/router.h"
#include "tests/group/group_notice_case.h"
#include "tests/group/group_world.h"
#include "tests/support/channel_double.h"
#include "tests/support/fake_announcement_push.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using testing::GroupWorld;

namespace rules = zuvaro::app::auto_message_rules;

// Drives the scheduled messages page and its editor as a signed-in user would, then checks both
// what is shown and what reached the server double. The shared steps run in a fixed order: rules
// are seeded through the double, the page is opened and loads them, the editor is opened on that
// page, and the recorded requests are read back. A rule seeded after opening needs a reload before
// the page knows it. The page tests and the editor tests build on these steps, while the tables of
// rule texts call static functions and need no client.
class AutoMessagesCase : public testing::GroupNoticeCase {
    Q_OBJECT

protected:
    // Becomes null by itself when the page is deleted, so a test may delete the page midway and
    // dropPages still works.
    QPointer<GroupAutoMessagesPage> m_page;
    // Stays null in tests that pick no picture. It answers on the file dialog's channel for as
    // long as it lives, so it has to outlast the page that may ask it.
    std::unique_ptr<testing::ChannelDouble> m_files;
    // The picker's answer reads this member when the dialog is asked, long after
    // pickerGivesPicture has returned, so a local variable would not do.
    QString m_picked;

    // The page goes first and the channel double second, so no living page can ask a file dialog
    // that is already gone. Deleting a null pointer does nothing, which covers tests that opened
    // no page.
    void dropPages() override {
        delete m_page.data();
        m_files.reset();
    }

    // Gives the short form that requestAs and requests take, for example /chat/12/auto-messages
    // for id 12. Scripted answers are matched with /api/v1 in front, so those callers add the
    // prefix themselves.
    static QString path(qint64 id) { return u"/chat/%1/auto-messages"_s.arg(id); }

    // A rule as the owner writes it through the double.
    void seed(qint64 id, const QJsonObject& body) {
        // A failed comparison here returns from this helper alone: it marks the test as failed,
        // but the calling test runs on.
        QCOMPARE(w().requestAs(GroupWorld::kMe, "POST", path(id), body), 0);
    }

    // Returns null when the first load does not end in time, so callers wrap it in QVERIFY. A load
    // that ends in an error still counts as opened, which failedFirstLoadShowsRetry depends on.
    GroupAutoMessagesPage* open(qint64 id, const QString& name = {}, bool channel = false) {
        // The pointer does not own the page. Opening a second page leaves the first alive, so a
        // test that reopens deletes the old one beforehand.
        m_page = new GroupAutoMessagesPage(w().container(), QString::number(id), name, channel, w().window());
        m_page->resize(w().window()->size());
        m_page->show();
        GroupAutoMessagesPage* page = m_page.data();
        if (!w().settle([page] { return !page->isLoading(); }))
            return nullptr;
        // A further second of virtual time lets short timers left over from loading run out, and
        // the event pass delivers what they posted, so tests begin with a page at rest.
        w().env().clock.advance(1s);
        QCoreApplication::processEvents();
        return page;
    }

    // Finds the body of the latest matching request. A POST is looked up on the chat's own path,
    // and other methods on the path of the first rule in the list, so a PUT for a second rule
    // would not be found here. With no such request the result is an empty object.
    QJsonObject lastBody(qint64 id, const QByteArray& method) {
        // Using value(0) gives a default rule when the list is empty, where first() would be
        // undefined.
        const QList<testing::RecordedRequest> sent = w().requests(
            method == "POST" ? path(id) : path(id) + u"/"_s + QString::number(m_page->rules().value(0).id),
            method);
        // Seeding also goes out as a POST on the same path, so the last entry is the one that
        // belongs to the editor's save.
        return sent.isEmpty() ? QJsonObject() : sent.last().jsonObject();
    }

    // Without a rule the editor starts a new one; with a rule it edits that one. Null means that
    // no sheet appeared in time.
    AutoMessageEditorSheet* openEditor(std::optional<ChatAutoMessage> rule = std::nullopt) {
        // The task is started and not waited for, because the test has to work in the sheet while
        // it is open.
        fireAndForget(m_page->_editAutoMessage(rule));
        const bool shown =
            w().settle([this] { return AutoMessageEditorSheet::current(w().window()) != nullptr; });
        return shown ? AutoMessageEditorSheet::current(w().window()) : nullptr;
    }

    // The file dialog gives a 40 x 30 picture.
    void pickerGivesPicture() {
        // The size comes back later: the editor must report width 40 and height 30 for this file
        // once it is uploaded.
        m_picked = w().env().dir.filePath(u"harbour.png"_s);
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(m_picked));
        // Any call on the channel is answered with the picture's path, and the double keeps the
        // calls, so tests can count how often the dialog was asked for.
        m_files = std::make_unique<testing::ChannelDouble>(
            u"file_selector"_s,
            [this](const engine::MethodCall&) { return engine::MethodResult::success(m_picked); });
    }

    // Prefers the fullText property over the visible text, because a label that is cut short keeps
    // its whole text there. A missing root or label gives an empty string, so the caller's
    // comparison fails instead of crashing.
    static QString labelOf(QWidget* root, const QString& objectName) {
        auto* label = root ? root->findChild<QLabel*>(objectName) : nullptr;
        return label ? label->property("fullText").toString().isEmpty()
                           ? label->text()
                           : label->property("fullText").toString()
                     : QString();
    }

    // Goes straight to the page's method for showing the menu, without a click on the card, then
    // finds the menu by its object name.
    QMenu* openMenu(qint64 ruleId) {
        m_page->showCardMenu(ruleId);
        return w().window()->findChild<QMenu*>(u"rowMenu"_s);
    }

    // Matches on the data of an action and not on its caption, so the lookup works in any
    // language. Callers use the result unchecked, so the value must name an entry that exists.
    static QAction* entry(QMenu* menu, const QString& value) {
        for (QAction* action : menu->actions()) {
            if (action->data().toString() == value)
                return action;
        }
        return nullptr;
    }

    // Builds a rule locally, without the server. Tests use it for rules the double has never
    // stored, which is enough when only the editor or the request body matters.
    static ChatAutoMessage rule(const QJsonObject& json) { return ChatAutoMessage::fromJson(json); }
};

// The texts and readings of a rule, as tables; no client is needed.
class AutoMessageRulesTest : public QObject {
    Q_OBJECT

    static ChatAutoMessage rule(const QJsonObject& json) { return ChatAutoMessage::fromJson(json); }

private Q_SLOTS:
    // ---- the texts of a rule ----

    void scheduleLabels_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("label");
        // These rows give seconds, the unit the label is computed from, while the seeded rules of
        // the page tests give interval_minutes.
        const auto interval = [](int seconds) {
            return QJsonObject{{u"schedule_type"_s, u"interval"_s}, {u"interval_seconds"_s, seconds}};
        };
        // 90 seconds are one and a half minutes and show as 2. The next two rows, 20 and 0
        // seconds, both show as 1, so the label does not fall below one minute.
        QTest::newRow("90 s") << interval(90) << AppLanguage::en << u"Every 2 minutes"_s;
        QTest::newRow("20 s") << interval(20) << AppLanguage::en << u"Every 1 minute"_s;
        QTest::newRow("0 s") << interval(0) << AppLanguage::en << u"Every 1 minute"_s;
        // 6,600,000 / 60 = 110,000. The number appears without digit grouping.
        QTest::newRow("6,600,000 s") << interval(6'600'000) << AppLanguage::en << u"Every 110000 minutes"_s;
        // 2,000,000,000 seconds would be over 33 million minutes, but the label stops at
        // 1,000,000. The input still fits a 32-bit int, so it is the label's bound that is tested
        // and not an overflow.
        QTest::newRow("above the bound")
            << interval(2'000'000'000) << AppLanguage::en << u"Every 1000000 minutes"_s;
        QTest::newRow("90 s, simplified") << interval(90) << AppLanguage::zhCN << u"每 2 分钟"_s;
        // A daily rule that carries no time falls back to nine o'clock, the same default that the
        // time parser below gives for unreadable text.
        QTest::newRow("daily without a time")
            << QJsonObject{{u"schedule_type"_s, u"daily"_s}} << AppLanguage::en << u"Daily at 09:00"_s;
        QTest::newRow("daily at 18:30")
            << QJsonObject{{u"schedule_type"_s, u"daily"_s}, {u"daily_time"_s, u"18:30"_s}}
            << AppLanguage::zhTW << u"每天 18:30"_s;
        // A schedule type the client does not know is labelled like a one-time rule, so a new type
        // from the server still gets a text.
        QTest::newRow("another type, no time")
            << QJsonObject{{u"schedule_type"_s, u"weekly"_s}} << AppLanguage::en << u"Once"_s;
        QTest::newRow("once, no time, traditional")
            << QJsonObject{{u"schedule_type"_s, u"once"_s}} << AppLanguage::zhTW << u"一次發送"_s;
        // The label goes down to the minute: the stored 05:06:07 loses its seconds and shows as
        // 05:06.
        QTest::newRow("once with a time")
            << QJsonObject{{u"schedule_type"_s, u"once"_s}, {u"send_at"_s, u"2027-03-04T05:06:07Z"_s}}
            << AppLanguage::en << u"Once: 2027-03-04 05:06"_s;
        QTest::newRow("once with a time, simplified")
            << QJsonObject{{u"schedule_type"_s, u"once"_s}, {u"send_at"_s, u"2027-03-04T05:06:07Z"_s}}
            << AppLanguage::zhCN << u"一次：2027-03-04 05:06"_s;
    }
    // The label function is not told a language; it uses the current one. The language therefore
    // has to be set before the call, and cleanup puts it back.
    void scheduleLabels() {
        QFETCH(QJsonObject, json);
        QFETCH(AppLanguage, language);
        QFETCH(QString, label);
        AppLocalizations::setCurrentLanguage(language);
        QCOMPARE(GroupAutoMessagesPage::_scheduleLabel(rule(json)), label);
    }

    void previewTexts_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("text");
        // Content made of spaces counts as blank, so an image rule shows the placeholder in its
        // place.
        QTest::newRow("image, blank")
            << QJsonObject{{u"message_type"_s, 2}, {u"content"_s, u"  "_s}} << u"[Image]"_s;
        // A text rule has no placeholder to fall back on, so blank content gives an empty preview.
        QTest::newRow("text, blank") << QJsonObject{{u"message_type"_s, 1}, {u"content"_s, u" \n"_s}}
                                     << QString();
        // Trimming serves only to decide whether the content is blank. Content with real text
        // keeps its outer spaces, and it wins over the image placeholder.
        QTest::newRow("shown untrimmed")
            << QJsonObject{{u"message_type"_s, 2}, {u"content"_s, u" hi "_s}} << u" hi "_s;
    }
    void previewTexts() {
        QFETCH(QJsonObject, json);
        QFETCH(QString, text);
        QCOMPARE(GroupAutoMessagesPage::_autoMessageDisplayText(rule(json)), text);
    }

    void uploadedAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("kept");
        // Scheme, host and query are all dropped, which leaves the path with its leading slash.
        QTest::newRow("full address with a query")
            << u"https://h/uploads/images/a.png?x"_s << u"/uploads/images/a.png"_s;
        // An address that is already relative gains the missing slash, so both spellings are
        // stored in the same form.
        QTest::newRow("relative without a slash") << u"uploads/images/a.png"_s << u"/uploads/images/a.png"_s;
        // The reduction applies to upload paths; an address elsewhere needs its host to be found,
        // so it is returned as it came.
        QTest::newRow("another path stays whole") << u"https://h/other/a.png"_s << u"https://h/other/a.png"_s;
        QTest::newRow("blank") << u"  "_s << QString();
        // Spaces on both sides and the fragment after # are removed as well.
        QTest::newRow("trimmed") << u" /uploads/images/b.jpg#f "_s << u"/uploads/images/b.jpg"_s;
    }
    void uploadedAddresses() {
        QFETCH(QString, address);
        QFETCH(QString, kept);
        QCOMPARE(rules::uploadRelativeImageUrl(address), kept);
    }

    void dailyTimesAreRead_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one-digit hour and minute") << u"7:5"_s << u"07:05"_s;
        // A text without a colon is read as an hour, and the minute becomes 0.
        QTest::newRow("an hour alone") << u"12"_s << u"12:00"_s;
        QTest::newRow("no number") << u"x"_s << u"09:00"_s;
        QTest::newRow("empty") << QString() << u"09:00"_s;
        // An hour out of range discards the whole text. The next row shows the same for the
        // minute: 10:60 becomes 09:00 and not 10:00.
        QTest::newRow("out of range") << u"25:70"_s << u"09:00"_s;
        QTest::newRow("minute out of range") << u"10:60"_s << u"09:00"_s;
        // A minute that is no number counts as 0 and the hour survives, unlike a minute that is a
        // number but too large.
        QTest::newRow("minute not a number") << u"8:xx"_s << u"08:00"_s;
        QTest::newRow("last minute") << u"23:59"_s << u"23:59"_s;
    }
    // Parsing and formatting are checked in one go: 7:5 has to be read as hour 7 and minute 5,
    // then written with both parts padded to two digits.
    void dailyTimesAreRead() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(rules::dailyTimeText(rules::parseDailyTime(text)), shown);
    }

    // Qt Test runs this after every test function and data row, failed ones too. The language is
    // shared by the whole process, so a row in Chinese would otherwise change the texts of the
    // next one.
    void cleanup() { AppLocalizations::setCurrentLanguage(AppLanguage::en); }
};

// The list page: cards, the switch, failed loads, deletion, a save in flight, the channel's page.
class GroupAutoMessagesPageTest : public AutoMessagesCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- the page ----

    void cardsShowTheirRules() {
        const qint64 id = w().addGroup(3);
        // The enabled field is left out here, and the switch of this card is expected on further
        // down, so a rule is enabled unless it says otherwise.
        seed(id, {{u"content"_s, u"Tide table"_s},
                  {u"schedule_type"_s, u"interval"_s},
                  {u"interval_minutes"_s, 2}});
        seed(id, {{u"title"_s, u"Poster"_s},
                  {u"content"_s, u""_s},
                  {u"message_type"_s, 2},
                  {u"media"_s, QJsonObject{{u"url"_s, u"/uploads/images/p.png"_s}}},
                  {u"schedule_type"_s, u"daily"_s},
                  {u"daily_time"_s, u"07:30"_s},
                  {u"enabled"_s, false}});
        // Has to be wider than a card at the window's normal width and narrower than one on a page
        // of 1600, as the end of this test checks both states.
        const QString longTitle =
            u"Harbour master's reminder for every crew leaving the east pier before the tide turns"_s;
        seed(id, {{u"title"_s, longTitle},
                  {u"content"_s, u"Sign out at the office."_s},
                  {u"schedule_type"_s, u"daily"_s},
                  {u"daily_time"_s, u"05:30"_s}});
        QVERIFY(open(id));
        QCOMPARE(m_page->titleText(), u"Scheduled Group Messages"_s);
        QCOMPARE(m_page->rules().size(), 3);
        QWidget* first = m_page->card(m_page->rules().at(0).id);
        QVERIFY(first);
        // Without a title the schedule text is the title and opens the footer.
        QCOMPARE(labelOf(first, u"ruleTitle"_s), u"Every 2 minutes"_s);
        // Only the beginning is compared, because the time of the next run follows the clock.
        QVERIFY(labelOf(first, u"ruleFooter"_s).startsWith(u"Every 2 minutes · Next: "_s));
        QCOMPARE(first->findChild<QWidget*>(u"rulePreview"_s)->property("fullText").toString(),
                 u"Tide table"_s);
        QVERIFY(first->findChild<PanelSwitch*>(u"ruleSwitch"_s)->isChecked());
        QWidget* second = m_page->card(m_page->rules().at(1).id);
        QCOMPARE(labelOf(second, u"ruleTitle"_s), u"Poster"_s);
        // A rule that will not run has no next run.
        QCOMPARE(labelOf(second, u"ruleFooter"_s), u"Daily at 07:30"_s);
        QCOMPARE(second->findChild<QWidget*>(u"rulePreview"_s)->property("fullText").toString(),
                 u"[Image]"_s);
        QVERIFY(!second->findChild<PanelSwitch*>(u"ruleSwitch"_s)->isChecked());
        QVERIFY(m_page->row(u"info"_s));

        // A long title ends in an ellipsis where its card ends, and shows whole on a wide page.
        const qint64 longId = m_page->rules().at(2).id;
        // Looks the label up again at each use. A resize may rebuild the cards, and a pointer kept
        // from before could then point at a deleted label.
        const auto shownTitle = [&]() -> QLabel* {
            QWidget* card = m_page->card(longId);
            return card ? card->findChild<QLabel*>(u"ruleTitle"_s) : nullptr;
        };
        QVERIFY(shownTitle());
        QVERIFY2(shownTitle()->text().endsWith(QChar(0x2026)), qPrintable(shownTitle()->text()));
        QVERIFY(shownTitle()->geometry().right() < shownTitle()->parentWidget()->width());
        // The visible text is cut, yet labelOf returns the whole title, which shows that the label
        // keeps it in fullText.
        QCOMPARE(labelOf(m_page->card(longId), u"ruleTitle"_s), longTitle);
        // The new width reaches the label through layout events, so the check after this one has
        // to wait for them.
        m_page->resize(1600, m_page->height());
        QTRY_COMPARE(shownTitle() ? shownTitle()->text() : QString(), longTitle);
    }

    void emptyListSaysSo() {
        const qint64 id = w().addGroup(3);
        QVERIFY(open(id));
        QVERIFY(m_page->row(u"empty"_s));
        QCOMPARE(labelOf(m_page->row(u"empty"_s), u"autoMessagesEmptyText"_s),
                 u"No scheduled group messages yet"_s);
    }

    void theSwitchSendsEnabledAlone_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("accepted") << false;
        QTest::newRow("refused") << true;
    }
    void theSwitchSendsEnabledAlone() {
        QFETCH(bool, refused);
        const qint64 id = w().addGroup(3);
        seed(id,
             {{u"content"_s, u"Hello"_s}, {u"schedule_type"_s, u"interval"_s}, {u"interval_minutes"_s, 5}});
        QVERIFY(open(id));
        const qint64 ruleId = m_page->rules().first().id;
        // The refusal carries an empty message, so the bar has nothing from the server to show and
        // falls back on the page's own text. The script is set after the page has loaded and is
        // bound to the path of this one rule.
        if (refused)
            w().service().scriptCode(u"/api/v1"_s + path(id) + u"/"_s + QString::number(ruleId), 403,
                                     QString());
        // Forgets the traffic of seeding and loading, so the requests checked below come from the
        // click.
        w().service().clearRequests();
        auto* toggle = m_page->card(ruleId)->findChild<PanelSwitch*>(u"ruleSwitch"_s);
        QTest::mouseClick(toggle, Qt::LeftButton);
        // The switch keeps the stored value until the reload.
        QVERIFY(toggle->isChecked());
        // The request travels over real HTTP, so the test waits in real time for it to arrive.
        QTRY_COMPARE(w().requests(path(id) + u"/"_s + QString::number(ruleId), "PUT").size(), 1);
        // The body is compared as a whole: any further field sent along with the switch would fail
        // this.
        QCOMPARE(w().requests(path(id) + u"/"_s + QString::number(ruleId), "PUT").first().jsonObject(),
                 (QJsonObject{{u"enabled"_s, false}}));
        if (refused) {
            // After a refusal the rule must still be on, both in the page's list and on the card.
            QVERIFY(w().settle([&] { return !w().barText().isEmpty(); }));
            QCOMPARE(w().barText(), u"更新定时群消息失败"_s);
            QCOMPARE(w().barColor(), QColor::fromRgba(0xFFE53935));
            QVERIFY(m_page->card(ruleId)->findChild<PanelSwitch*>(u"ruleSwitch"_s)->isChecked());
            QVERIFY(m_page->rules().first().enabled);
        } else {
            // Waits for the rule in the list to change, not just for the PUT to be sent, because
            // the switch follows the stored rule.
            QVERIFY(w().settle([&] { return !m_page->rules().first().enabled; }));
            QVERIFY(!m_page->card(ruleId)->findChild<PanelSwitch*>(u"ruleSwitch"_s)->isChecked());
        }
    }

    void failedReloadKeepsTheList() {
        const qint64 id = w().addGroup(3);
        seed(id, {{u"content"_s, u"One"_s}, {u"schedule_type"_s, u"daily"_s}, {u"daily_time"_s, u"08:00"_s}});
        seed(id, {{u"content"_s, u"Two"_s}, {u"schedule_type"_s, u"daily"_s}, {u"daily_time"_s, u"09:00"_s}});
        QVERIFY(open(id));
        // Scripted after the page has opened, so the first load succeeds and the reload is the one
        // that fails.
        w().service().scriptCode(u"/api/v1"_s + path(id), 500, u"boom"_s);
        QVERIFY(w().finish(m_page->_loadAutoMessages()));
        QCOMPARE(m_page->rules().size(), 2);
        QVERIFY(m_page->card(m_page->rules().at(1).id));
        // A failed reload must not look like an empty chat: the two rules loaded before stay in
        // place.
        QVERIFY(!m_page->row(u"empty"_s));
        // Here the server did send a message, so the bar shows that one instead of the page's own
        // text.
        QCOMPARE(w().barText(), u"boom"_s);
        QCOMPARE(w().barColor(), QColor::fromRgba(0xFFE53935));
    }

    void failedFirstLoadShowsRetry() {
        const qint64 id = w().addGroup(3);
        // The script answers one request. The retry below therefore reaches the double's real
        // list, which is empty.
        w().service().scriptCode(u"/api/v1"_s + path(id), 500, QString());
        QVERIFY(open(id));
        // A failed load and an empty list are separate states: the error row appears without the
        // text that claims there are no rules.
        QVERIFY(m_page->showsLoadError());
        QVERIFY(!m_page->row(u"empty"_s));
        QCOMPARE(w().barText(), u"加载定时群消息失败"_s);
        m_page->row(u"error"_s)->findChild<QToolButton*>(u"autoMessagesRetry"_s)->click();
        QVERIFY(w().settle([&] { return !m_page->showsLoadError() && !m_page->isLoading(); }));
        QVERIFY(m_page->row(u"empty"_s));
    }

    void deleteGoesThroughItsDialog() {
        const qint64 id = w().addGroup(3);
        seed(id,
             {{u"content"_s, u"Bye"_s}, {u"schedule_type"_s, u"interval"_s}, {u"interval_minutes"_s, 30}});
        QVERIFY(open(id));
        const qint64 ruleId = m_page->rules().first().id;
        const QString one = path(id) + u"/"_s + QString::number(ruleId);
        QMenu* menu = openMenu(ruleId);
        QVERIFY(menu);
        // Choosing the entry must lead to the question first; the rule is not deleted until the
        // dialog is confirmed.
        entry(menu, u"delete"_s)->trigger();
        QVERIFY(w().settle([&] { return w().openDialog() != nullptr; }));
        QCOMPARE(w().openDialog()->titleText(), u"Delete Scheduled Message"_s);
        QCOMPARE(w().openDialog()->bodyText(), u"Delete this scheduled group message rule?"_s);
        QCOMPARE(w().openDialog()->button(u"cancel"_s)->text(), u"Cancel"_s);
        QVERIFY(w().answerDialog(u"cancel"_s));
        // Leaves time for a DELETE that should not have been sent to arrive. Without this pause
        // the count of 0 could be read too early and prove nothing.
        w().env().clock.advance(200ms);
        QVERIFY(w().env().settleIo());
        QCOMPARE(w().requests(one, "DELETE").size(), 0);
        // The second round calls the page's method directly, as the way through the menu has been
        // covered above.
        fireAndForget(m_page->_deleteAutoMessage(m_page->rules().first()));
        QVERIFY(w().answerDialog(u"confirm"_s));
        // Waits for an empty list and a finished load together, so the empty row is checked on a
        // page that has settled.
        QVERIFY(w().settle([&] { return m_page->rules().isEmpty() && !m_page->isLoading(); }));
        QCOMPARE(w().requests(one, "DELETE").size(), 1);
        QVERIFY(m_page->row(u"empty"_s));
    }

    void editingWaitsForARunningSave() {
        const qint64 id = w().addGroup(3);
        seed(id,
             {{u"content"_s, u"Kept"_s}, {u"schedule_type"_s, u"interval"_s}, {u"interval_minutes"_s, 30}});
        QVERIFY(open(id));
        // The double receives the POST but holds its answer back. This keeps the page in its
        // saving state for as long as the checks need.
        testing::Script hold;
        hold.method = "POST";
        hold.path = u"/api/v1"_s + path(id);
        hold.holdAnswer = true;
        w().service().addScript(hold);
        m_page->addButton()->click();
        AutoMessageEditorSheet* sheet = nullptr;
        // The condition stores the sheet and tests it in one expression, so the pointer is set as
        // soon as the wait succeeds.
        QVERIFY(
            w().settle([&] { return (sheet = AutoMessageEditorSheet::current(w().window())) != nullptr; }));
        sheet->contentField()->setPlainText(u"New one"_s);
        sheet->saveButton()->click();
        // A held answer proves that the request has left the client, so the save really is under
        // way here.
        QTRY_COMPARE(w().service().heldAnswerCount(), 1);
        QVERIFY(m_page->isSaving());
        QVERIFY(!m_page->addButton()->isEnabled());
        QMenu* menu = openMenu(m_page->rules().first().id);
        QVERIFY(menu);
        // Editing is blocked during a save, just like adding, while deleting stays possible.
        QVERIFY(!entry(menu, u"edit"_s)->isEnabled());
        QVERIFY(entry(menu, u"delete"_s)->isEnabled());
        menu->close();
        w().service().releaseHeldAnswers();
        // Two rules in the list mean that the page has also reloaded after the save, not merely
        // received its answer.
        QVERIFY(w().settle([&] { return !m_page->isSaving() && m_page->rules().size() == 2; }));
        QVERIFY(m_page->addButton()->isEnabled());
    }

    void creationIsNotRepeatedAfterATimeOut() {
        const qint64 id = w().addGroup(3);
        QVERIFY(open(id));
        testing::Script hold;
        hold.method = "POST";
        hold.path = u"/api/v1"_s + path(id);
        hold.holdAnswer = true;
        // Holds every POST to this path and not just the first. A repeated attempt would then be
        // held as well and show up in the count, where a normal answer would quietly create the
        // rule.
        hold.times = testing::Script::kPersistent;
        w().service().addScript(hold);
        AutoMessageEditorSheet* sheet = openEditor();
        QVERIFY(sheet);
        sheet->contentField()->setPlainText(u"Once"_s);
        sheet->_submit();
        // The request has to be at the server before the clock jumps; otherwise the time-out could
        // strike before anything was sent.
        QTRY_COMPARE(w().service().heldAnswerCount(), 1);
        QCoreApplication::processEvents();
        // One millisecond past thirty seconds of virtual time, after which the save must have
        // ended with the time-out text.
        w().env().clock.advance(30'001ms);
        QVERIFY(w().settle([&] { return !m_page->isSaving(); }));
        QCOMPARE(w().barText(), u"Server response timed out."_s);
        // Gives a delayed second attempt ten more seconds to appear. The count must stay at 1: the
        // server may have stored the rule although its answer was lost, so a repeat could create
        // it twice.
        w().env().clock.advance(10s);
        QVERIFY(w().env().settleIo());
        QCOMPARE(w().requests(path(id), "POST").size(), 1);
    }

    void channelPageUsesTheChannel() {
        // The chat is created as a channel on the double, and the page is told so separately
        // through the flag passed to open.
        const qint64 id = w().addGroup(3, false, {{u"type"_s, 3}, {u"name"_s, u"News"_s}});
        seed(id, {{u"content"_s, u"Morning post"_s},
                  {u"schedule_type"_s, u"daily"_s},
                  {u"daily_time"_s, u"06:00"_s}});
        QVERIFY(open(id, u"News"_s, true));
        QCOMPARE(m_page->titleText(), u"Scheduled Channel Messages"_s);
        QCOMPARE(m_page->displayName(), u"News"_s);
        QCOMPARE(m_page->rules().size(), 1);
        QCOMPARE(m_page->rules().first().content, u"Morning post"_s);
        AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
        QCoreApplication::processEvents();
        // The title is checked on a freshly built page in the new language. The old page is
        // deleted first because open only replaces the pointer to it.
        delete m_page.data();
        QVERIFY(open(id, u"News"_s, true));
        QCOMPARE(m_page->titleText(), u"定時頻道訊息"_s);
        AutoMessageEditorSheet* sheet = openEditor();
        QVERIFY(sheet);
        sheet->contentField()->setPlainText(u"Evening post"_s);
        sheet->_submit();
        QVERIFY(w().settle([&] { return m_page->rules().size() == 2; }));
        // One POST came from seeding and one from the editor, both on the channel's own path.
        QCOMPARE(w().requests(path(id), "POST").size(), 2);
    }

    void variantTexts_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<bool>("channel");
        // The order matters: variantTexts collects what it sees in this same order and compares
        // the two lists position by position.
        QTest::addColumn<QStringList>("texts");  // title, notice, empty, editor, delete title, question
        QTest::newRow("group, en") << AppLanguage::en << false
                                   << QStringList{
                                          u"Scheduled Group Messages"_s,
                                          u"These rules send real group chat messages, not announcements."_s,
                                          u"No scheduled group messages yet"_s,
                                          u"New Scheduled Message"_s,
                                          u"Delete Scheduled Message"_s,
                                          u"Delete this scheduled group message rule?"_s};
        QTest::newRow("group, zh-CN")
            << AppLanguage::zhCN << false
            << QStringList{u"定时群消息"_s,     u"到点后会作为群聊消息发送到聊天窗口，不会发布为公告。"_s,
                           u"暂无定时群消息"_s, u"新增定时群消息"_s,
                           u"删除定时群消息"_s, u"确认删除这条定时群消息规则吗？"_s};
        QTest::newRow("channel, en") << AppLanguage::en << true
                                     << QStringList{
                                            u"Scheduled Channel Messages"_s,
                                            u"These rules send real channel messages, not announcements."_s,
                                            u"No scheduled channel messages yet"_s,
                                            u"New Scheduled Message"_s,
                                            u"Delete Scheduled Message"_s,
                                            u"Delete this scheduled channel message rule?"_s};
        QTest::newRow("channel, zh-CN")
            << AppLanguage::zhCN << true
            << QStringList{u"定时频道消息"_s,     u"到点后会作为频道消息发送到频道，不会发布为公告。"_s,
                           u"暂无定时频道消息"_s, u"新增定时频道消息"_s,
                           u"删除定时频道消息"_s, u"确认删除这条定时频道消息规则吗？"_s};
        QTest::newRow("channel, zh-TW")
            << AppLanguage::zhTW << true
            << QStringList{u"定時頻道訊息"_s,     u"到點後會作為頻道訊息發送到頻道，不會發布為公告。"_s,
                           u"暫無定時頻道訊息"_s, u"新增定時頻道訊息"_s,
                           u"刪除定時頻道訊息"_s, u"確認刪除這條定時頻道訊息規則嗎？"_s};
    }

    // A channel's page speaks of the channel everywhere it names where the rules post; a group's
    // keeps the group's texts.
    void variantTexts() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, channel);
        QFETCH(QStringList, texts);
        AppLocalizations::setCurrentLanguage(language);
        const qint64 id =
            channel ? w().addGroup(3, false, {{u"type"_s, 3}, {u"name"_s, u"News"_s}}) : w().addGroup(3);
        QVERIFY(open(id, channel ? u"News"_s : QString(), channel));
        // The first three texts are read while the chat has no rules, because the text for an
        // empty list is gone once one is seeded.
        QStringList shown{m_page->titleText(), labelOf(m_page, u"autoMessagesInfoText"_s),
                          labelOf(m_page->row(u"empty"_s), u"autoMessagesEmptyText"_s)};
        AutoMessageEditorSheet* sheet = openEditor();
        QVERIFY(sheet);
        shown.append(sheet->titleText());
        // The editor is closed and its disappearance awaited before the test goes on to the delete
        // dialog.
        sheet->cancelButton()->click();
        QVERIFY(w().settle([&] { return AutoMessageEditorSheet::current(w().window()) == nullptr; }));
        // The delete question needs a rule to ask about. It is written directly to the double, so
        // the page learns of it through the reload that follows.
        seed(id,
             {{u"content"_s, u"Post"_s}, {u"schedule_type"_s, u"interval"_s}, {u"interval_minutes"_s, 30}});
        fireAndForget(m_page->_loadAutoMessages());
        QVERIFY(w().settle([&] { return m_page->rules().size() == 1 && !m_page->isLoading(); }));
        fireAndForget(m_page->_deleteAutoMessage(m_page->rules().first()));
        QVERIFY(w().settle([&] { return w().openDialog() != nullptr; }));
        shown << w().openDialog()->titleText() << w().openDialog()->bodyText();
        // Answers the dialog so that the delete task can end; the texts have already been
        // collected.
        QVERIFY(w().answerDialog(u"cancel"_s));
        QCOMPARE(shown, texts);
    }

    void groupMenuOpensThePage() {
        const qint64 id = w().addGroup(3);
        GroupProfilePage* profile = w().openLoaded(id);
        QVERIFY(profile);
        // The depth is compared with its value before the tap, so the test does not depend on how
        // many pages lie below.
        const int depth = int(w().router().stack().size());
        profile->_showMoreMenu();
        QVERIFY(w().tapSheetItem(profile, u"Scheduled Group Messages"_s));
        QTRY_COMPARE(int(w().router().stack().size()), depth + 1);
        // The test builds the view from the route on top of the stack and owns the result. This
        // checks the route itself: it must produce this page, with the right chat and not marked
        // as a channel.
        std::unique_ptr<QWidget> view(w().router().stack().last().page.view(w().router().state()));
        auto* page = qobject_cast<GroupAutoMessagesPage*>(view.get());
        QVERIFY(page);
        QCOMPARE(page->chatId(), QString::number(id));
        QVERIFY(!page->isChannel());
        // dropPages knows only m_page, so this page has to be deleted here.
        delete profile;
    }
};

// The rule editor: defaults, schedules, the picture, the checks before saving; and the pictures.
class AutoMessageEditorTest : public AutoMessagesCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- the editor ----

    void newRuleDefaults() {
        const qint64 id = w().addGroup(3);
        QVERIFY(open(id));
        // Taken before the editor opens, as the reference for the once time, which starts five
        // minutes ahead. The check allows a difference of one second for time that passes in
        // between.
        const QDateTime opened = Clock::current().now().toLocalDateTime();
        AutoMessageEditorSheet* sheet = openEditor();
        QVERIFY(sheet);
        QCOMPARE(sheet->titleText(), u"New Scheduled Message"_s);
        QCOMPARE(sheet->messageType(), 1);
        QCOMPARE(sheet->scheduleType(), u"once"_s);
        QVERIFY(std::abs(sheet->onceTime().secsTo(opened.addSecs(300))) <= 1);
        // The editor holds values for all three schedules at once, whichever is selected, so
        // switching finds a usable time or interval ready.
        QCOMPARE(sheet->_dailyTimeText(), u"09:00"_s);
        QCOMPARE(sheet->intervalMinutes(), 60);
        QVERIFY(sheet->enabled());
        QVERIFY(sheet->segment(u"scheduleOnce"_s)->isChecked());
        QVERIFY(sheet->segment(u"typeText"_s)->isChecked());
        sheet->cancel();
        QVERIFY(w().settle([&] { return AutoMessageEditorSheet::current(w().window()) == nullptr; }));
        // Gives a save wrongly started by the cancel time to reach the double before the count of
        // 0 is read.
        w().env().clock.advance(500ms);
        QVERIFY(w().env().settleIo());
        QCOMPARE(w().requests(path(id), "POST").size(), 0);
    }

    void editorOpensOnTheReadDailyTime() {
        const qint64 id = w().addGroup(3);
        QVERIFY(open(id));
        for (const auto& [text, shown] :
             QList<std::pair<QString, QString>>{{u"7:5"_s, u"07:05"_s}, {u"25:70"_s, u"09:00"_s}}) {
            ChatAutoMessage daily =
                rule({{u"id"_s, 7}, {u"content"_s, u"c"_s}, {u"schedule_type"_s, u"daily"_s}});
            // Set on the object directly, so the raw text reaches the editor exactly as written
            // here.
            daily.dailyTime = text;
            AutoMessageEditorSheet* sheet = openEditor(daily);
            QVERIFY(sheet);
            QCOMPARE(sheet->titleText(), u"Edit Scheduled Message"_s);
            QCOMPARE(sheet->scheduleRowValue(), shown);
            QVERIFY(sheet->segment(u"scheduleDaily"_s)->isChecked());
            // What is sent is the time as read and not the raw text: 25:70 shows as 09:00 and is
            // also saved as 09:00.
            sheet->_submit();
            // No rule was seeded in this chat, so the answer to the PUT does not matter; the body
            // that was sent does.
            QVERIFY(w().settle([&] { return !m_page->isSaving(); }));
            QCOMPARE(
                w().requests(path(id) + u"/7"_s, "PUT").last().jsonObject().value(u"daily_time"_s).toString(),
                shown);
        }
    }

    void intervalsTypedAndKept() {
        const qint64 id = w().addGroup(3);
        // 110,000 minutes are 6,600,000 seconds, far beyond the end of the slider.
        seed(id, {{u"content"_s, u"Long"_s},
                  {u"schedule_type"_s, u"interval"_s},
                  {u"interval_minutes"_s, 110000}});
        QVERIFY(open(id));
        QCOMPARE(m_page->rules().first().intervalSeconds, 6'600'000);
        // Untouched, the rule keeps its own interval.
        AutoMessageEditorSheet* sheet = openEditor(m_page->rules().first());
        QVERIFY(sheet);
        QCOMPARE(sheet->intervalMinutes(), 110000);
        // The slider stops at 1440 minutes, one day, while the held interval stays at 110,000.
        // Moving the slider to its end must not write 1440 back into the rule.
        QCOMPARE(sheet->intervalSlider()->value(), 1440);
        QCOMPARE(sheet->intervalField()->text(), u"110000"_s);
        sheet->_submit();
        QVERIFY(w().settle([&] { return !m_page->isSaving() && !m_page->isLoading(); }));
        // Saving an untouched rule has to send 110,000. If the clamped slider value were used,
        // opening and saving would silently shorten the interval.
        QCOMPARE(lastBody(id, "PUT").value(u"interval_minutes"_s).toInteger(), 110000);
        QCOMPARE(m_page->rules().first().intervalSeconds, 6'600'000);

        sheet = openEditor();
        QVERIFY(sheet);
        sheet->contentField()->setPlainText(u"Typed"_s);
        sheet->segment(u"scheduleInterval"_s)->click();
        QCOMPARE(sheet->scheduleType(), u"interval"_s);
        QLineEdit* field = sheet->intervalField();
        QVERIFY(field);
        QCOMPARE(field->width(), AutoMessageEditorSheet::kIntervalFieldWidth);
        field->clear();
        // The keys arrive one at a time, so the editor passes through 5, 50 and 500 before it
        // holds 5000.
        QTest::keyClicks(field, u"5000"_s);
        QCOMPARE(sheet->intervalMinutes(), 5000);
        QCOMPARE(sheet->intervalSlider()->value(), 1440);
        QCOMPARE(sheet->intervalValueLabel()->text(), u"5000"_s);
        // Zero, negative numbers and letters are no intervals. The last valid value stays in
        // force, so a save at this point still sends 5000.
        for (const QString& ignored : {u"0"_s, u"-3"_s, u"ab"_s}) {
            field->setText(ignored);
            QCOMPARE(sheet->intervalMinutes(), 5000);
        }
        sheet->_submit();
        QVERIFY(w().settle([&] { return m_page->rules().size() == 2; }));
        const QJsonObject body = lastBody(id, "POST");
        QCOMPARE(body.value(u"interval_minutes"_s).toInteger(), 5000);
        QCOMPARE(body.value(u"schedule_type"_s).toString(), u"interval"_s);
        // The body carries only what belongs to the chosen schedule. The editor holds a once time
        // and a daily time too, but neither may go along with an interval.
        QVERIFY(!body.contains(u"send_at"_s));
        QVERIFY(!body.contains(u"daily_time"_s));
        QVERIFY(!body.contains(u"media"_s));
        QCOMPARE(body.value(u"enabled"_s), QJsonValue(true));

        // The slider moves in whole minutes and moves the field along.
        sheet = openEditor();
        sheet->segment(u"scheduleInterval"_s)->click();
        // The opposite direction: within its range the slider sets the interval and the typed
        // field follows.
        sheet->intervalSlider()->setValue(90);
        QCOMPARE(sheet->intervalMinutes(), 90);
        QCOMPARE(sheet->intervalField()->text(), u"90"_s);
        sheet->cancel();
    }

    void onceTimeIsSentInUtc() {
        // Tokyo is nine hours ahead of UTC and has no summer time, so the expected result is
        // fixed: 09:30 there is 00:30 UTC on the same day. The zone has to be set before the page
        // and editor read the local time.
        const testing::ScopedTimeZone zone("Asia/Tokyo");
        const qint64 id = w().addGroup(3);
        QVERIFY(open(id));
        AutoMessageEditorSheet* sheet = openEditor();
        QVERIFY(sheet);
        sheet->contentField()->setPlainText(u"At nine thirty"_s);
        // Taken from the virtual clock and not the system's, since the dialog works out its range
        // from the same clock.
        const QDate today = Clock::current().now().toLocalDateTime().date();
        const QDate day = today.addDays(3);
        fireAndForget(sheet->_pickOnceTime());
        ScheduleDateDialog* dates = nullptr;
        QVERIFY(
            w().settle([&] { return (dates = w().window()->findChild<ScheduleDateDialog*>()) != nullptr; }));
        QCOMPARE(dates->calendar()->minimumDate(), today);
        // 315,360,000 seconds are 3650 days of 86,400 seconds, the furthest a rule may be planned
        // ahead.
        QCOMPARE(dates->calendar()->maximumDate(),
                 Clock::current().now().toLocalDateTime().addSecs(315'360'000).date());
        dates->calendar()->setSelectedDate(day);
        dates->okButton()->click();
        // The time dialog follows only once the date has been accepted, so the test waits for it
        // separately.
        ScheduleTimeDialog* times = nullptr;
        QVERIFY(
            w().settle([&] { return (times = w().window()->findChild<ScheduleTimeDialog*>()) != nullptr; }));
        times->timeEdit()->setTime(QTime(9, 30));
        times->okButton()->click();
        QVERIFY(w().settle(
            [&] { return sheet->scheduleRowValue() == day.toString(u"yyyy-MM-dd"_s) + u" 09:30"_s; }));
        sheet->_submit();
        QVERIFY(w().settle([&] { return m_page->rules().size() == 1; }));
        const QString sent = lastBody(id, "POST").value(u"send_at"_s).toString();
        // The suffix is checked before parsing, because Qt reads a text without a zone as local
        // time, and the comparison below would then fail by nine hours with a less clear message.
        QVERIFY2(sent.endsWith(u'Z'), qPrintable(sent));
        const QDateTime utc = QDateTime::fromString(sent, Qt::ISODateWithMs);
        QCOMPARE(utc.toUTC(), QDateTime(day, QTime(0, 30), Qt::UTC));
    }

    void cancelledPickersChangeNothing() {
        const qint64 id = w().addGroup(3);
        QVERIFY(open(id));
        int dateAsks = 0;
        SchedulePickers pickers;
        // Stands in for the date dialog. It counts its calls and picks the first allowed day only
        // when the rule's own day lies before it.
        pickers.pickDate = [&dateAsks](QWidget*, QDate initial, QDate first,
                                       QDate) -> QCoro::Task<std::optional<QDate>> {
            ++dateAsks;
            // An older rule's day: the picker opens on its first day.
            co_return initial < first ? std::optional<QDate>(first) : std::nullopt;
        };
        pickers.pickTime = [](QWidget*, QTime) -> QCoro::Task<std::optional<QTime>> {
            co_return std::nullopt;
        };
        m_page->setPickers(pickers);
        ChatAutoMessage older =
            rule({{u"id"_s, 3}, {u"content"_s, u"Old"_s}, {u"send_at"_s, u"2020-01-02T03:04:00Z"_s}});
        AutoMessageEditorSheet* sheet = openEditor(older);
        QVERIFY(sheet);
        const QDateTime held = sheet->onceTime();
        QVERIFY(startTask(sheet->_pickOnceTime()));
        QCOMPARE(dateAsks, 1);
        // The time was cancelled: the held time stays.
        QCOMPARE(sheet->onceTime(), held);
        sheet->setScheduleType(u"daily"_s);
        // A cancelled time picker leaves the daily default in place as well.
        QVERIFY(startTask(sheet->_pickDailyTime()));
        QCOMPARE(sheet->_dailyTimeText(), u"09:00"_s);

        // The dialogs themselves: the older day opens the calendar on today, its first day, and
        // the time dialog on the held hour and minute; cancelling either keeps the held time.
        sheet->setScheduleType(u"once"_s);
        // This sheet is already open, so the real dialogs are given to the sheet itself and not to
        // the page.
        sheet->setPickers(SchedulePickers::dialogs());
        const QDate today = Clock::current().now().toLocalDateTime().date();
        // The first pass cancels at the date. The second accepts a date and cancels at the time,
        // so a date that was already chosen must be dropped too.
        for (const bool pickDay : {false, true}) {
            fireAndForget(sheet->_pickOnceTime());
            // A closed dialog may be deleted at any moment, so it is held by a guarded pointer.
            // The check for visibility keeps a dialog that is closed but not yet deleted from
            // being taken for the new one.
            QPointer<ScheduleDateDialog> dates;
            QVERIFY(w().settle([&] {
                dates = w().window()->findChild<ScheduleDateDialog*>();
                return dates && dates->isVisible();
            }));
            QCOMPARE(dates->calendar()->minimumDate(), today);
            QCOMPARE(dates->calendar()->selectedDate(), today);
            if (!pickDay) {
                dates->reject();
                QVERIFY(w().settle([&] { return !dates || !dates->isVisible(); }));
                QCOMPARE(sheet->onceTime(), held);
                continue;
            }
            dates->calendar()->setSelectedDate(today.addDays(1));
            dates->okButton()->click();
            QPointer<ScheduleTimeDialog> times;
            QVERIFY(w().settle([&] {
                times = w().window()->findChild<ScheduleTimeDialog*>();
                return times && times->isVisible();
            }));
            // The dialog works with hours and minutes, so the expected time is built without the
            // seconds of the held one.
            QCOMPARE(times->timeEdit()->time(), QTime(held.time().hour(), held.time().minute()));
            times->reject();
            QVERIFY(w().settle([&] { return !times || !times->isVisible(); }));
            QCOMPARE(sheet->onceTime(), held);
        }
        sheet->cancel();
    }

    void pictureIsUploadedAndKept() {
        pickerGivesPicture();
        // The server answers with a full, signed address. The rule must keep the bare path
        // /uploads/images/a.png, the reduction tested in uploadedAddresses.
        testing::answerImageUploadWith(w().service(), u"https://cdn.example/uploads/images/a.png?sig=1"_s);
        const qint64 id = w().addGroup(3);
        QVERIFY(open(id));
        AutoMessageEditorSheet* sheet = openEditor();
        QVERIFY(sheet);
        sheet->segment(u"typeImage"_s)->click();
        QVERIFY(sheet->imageBox()->findChild<QWidget*>(u"imagePreviewEmpty"_s));
        QCOMPARE(sheet->imageBox()->findChild<QPushButton*>(u"imageChoose"_s)->text(), u"Choose image"_s);
        sheet->imageBox()->findChild<QPushButton*>(u"imageChoose"_s)->click();
        // The picture is re-encoded on a worker and uploaded over loopback: real time, not the clock's.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->media().isEmpty() && !sheet->isUploading(), 10000);
        QCOMPARE(sheet->media().value(u"url"_s).toString(), u"/uploads/images/a.png"_s);
        // The picture is smaller than the limit, so it keeps its 40 x 30 although the PNG file is
        // now a JPEG.
        QCOMPARE(sheet->media().value(u"width"_s).toInteger(), 40);
        QCOMPARE(sheet->media().value(u"height"_s).toInteger(), 30);
        QVERIFY(sheet->media().value(u"size"_s).toInteger() > 0);
        QCOMPARE(sheet->media().value(u"mime_type"_s).toString(), u"image/jpeg"_s);
        QVERIFY(sheet->imageBox()->findChild<QWidget*>(u"imagePreview"_s));
        QCOMPARE(sheet->imageBox()->findChild<QPushButton*>(u"imageChoose"_s)->text(), u"Replace"_s);
        // The sheet grew with the picture's box, up to what its content asks for.
        QTRY_COMPARE(sheet->height(), sheet->sizeHint().height());
        // The picker was asked for quality 85 within 1920 x 1920: the picture came re-encoded.
        QCOMPARE(m_files->calls.size(), 1);
        // Text now: nothing of the picture goes; back to Image: the picture is still held.
        sheet->segment(u"typeText"_s)->click();
        // A text rule has no picture box at all, which is why the box is fetched anew after each
        // change of type.
        QVERIFY(!sheet->imageBox());
        sheet->segment(u"typeImage"_s)->click();
        QVERIFY(sheet->imageBox()->findChild<QWidget*>(u"imagePreview"_s));
        sheet->segment(u"typeText"_s)->click();
        sheet->contentField()->setPlainText(u"Words only"_s);
        sheet->_submit();
        QVERIFY(w().settle([&] { return m_page->rules().size() == 1; }));
        // The picture is still held by the editor when this is sent, so a missing media field
        // shows that the message type decides what goes out.
        QJsonObject body = lastBody(id, "POST");
        QVERIFY(!body.contains(u"media"_s));
        QCOMPARE(body.value(u"message_type"_s).toInteger(), 1);

        // An image rule with empty content goes with its reduced address.
        sheet = openEditor();
        sheet->segment(u"typeImage"_s)->click();
        // This time the address comes back relative and without its leading slash, and it must
        // still be stored with one.
        testing::answerImageUploadWith(w().service(), u"uploads/images/b.png"_s);
        QVERIFY(w().finish(sheet->_pickAutoMessageImage()));
        sheet->_submit();
        QVERIFY(w().settle([&] { return m_page->rules().size() == 2; }));
        body = lastBody(id, "POST");
        QCOMPARE(body.value(u"message_type"_s).toInteger(), 2);
        // Empty content is accepted for an image rule; the check for content applies to text
        // rules.
        QCOMPARE(body.value(u"content"_s).toString(), QString());
        QCOMPARE(body.value(u"media"_s).toObject().value(u"url"_s).toString(), u"/uploads/images/b.png"_s);
        QCOMPARE(body.value(u"media"_s).toObject().value(u"width"_s).toInteger(), 40);
    }

    void failedUploadKeepsThePicture() {
        pickerGivesPicture();
        const qint64 id = w().addGroup(3);
        QVERIFY(open(id));
        // The rule exists only in the editor. It is never saved here, so the double need not know
        // it.
        ChatAutoMessage poster = rule({{u"id"_s, 4},
                                       {u"message_type"_s, 2},
                                       {u"media"_s, QJsonObject{{u"url"_s, u"/uploads/images/old.png"_s}}}});
        AutoMessageEditorSheet* sheet = openEditor(poster);
        QVERIFY(sheet);
        w().service().scriptCode(u"/api/v1/upload/image"_s, 500, u"upload failed"_s);
        QVERIFY(w().finish(sheet->_pickAutoMessageImage()));
        // The bar shows the editor's own text and not the message the server sent with the error.
        QCOMPARE(w().barText(), u"Image upload failed"_s);
        // The new picture replaces the old one only after a successful upload, so a failure leaves
        // the rule as it was.
        QCOMPARE(sheet->media().value(u"url"_s).toString(), u"/uploads/images/old.png"_s);
        QVERIFY(!sheet->isUploading());
        sheet->cancel();
    }

    void secondPickWhileUploadingDoesNothing() {
        pickerGivesPicture();
        const qint64 id = w().addGroup(3);
        QVERIFY(open(id));
        AutoMessageEditorSheet* sheet = openEditor();
        sheet->segment(u"typeImage"_s)->click();
        // Keeps the upload unfinished, so the uploading state lasts while the second pick is
        // tried.
        w().service().scriptHoldAnswer(u"/api/v1/upload/image"_s);
        fireAndForget(sheet->_pickAutoMessageImage());
        // Re-encoding on a worker takes real time, which the virtual clock cannot shorten.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->isUploading(), 10000);
        QTRY_COMPARE(w().service().heldAnswerCount(), 1);
        QVERIFY(!sheet->imageBox()->findChild<QPushButton*>(u"imageChoose"_s)->isEnabled());
        QVERIFY(sheet->imageBox()->findChild<QWidget*>(u"imageUploading"_s));
        // Called directly, because the disabled button would swallow a click. This proves that the
        // method itself turns away a second pick: the dialog has still been asked for just once.
        QVERIFY(startTask(sheet->_pickAutoMessageImage()));
        QCOMPARE(m_files->calls.size(), 1);
        w().service().releaseHeldAnswers();
        QVERIFY(w().settle([&] { return !sheet->isUploading(); }));
        // The double chooses the file name, so the last part is taken from the address itself.
        // What is really checked is that the address is /uploads/image/ followed by exactly one
        // name.
        QCOMPARE(sheet->media().value(u"url"_s).toString(),
                 u"/uploads/image/"_s + sheet->media().value(u"url"_s).toString().section(u'/', -1));
        sheet->cancel();
    }

    void pickerFailureChangesNothing() {
        // The dialog fails outright, where pickerGivesPicture would return a path. The editor must
        // treat this quietly: no picture, no upload and no message in the bar.
        m_files = std::make_unique<testing::ChannelDouble>(u"file_selector"_s, [](const engine::MethodCall&) {
            return engine::MethodResult::error(u"broken"_s);
        });
        const qint64 id = w().addGroup(3);
        QVERIFY(open(id));
        AutoMessageEditorSheet* sheet = openEditor();
        sheet->segment(u"typeImage"_s)->click();
        QVERIFY(startTask(sheet->_pickAutoMessageImage()));
        QVERIFY(sheet->media().isEmpty());
        QVERIFY(!sheet->isUploading());
        QCOMPARE(w().barText(), QString());
        sheet->cancel();
    }

    void checksBeforeSaving_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("text rule, blank content") << 0 << u"Enter scheduled message content"_s;
        QTest::newRow("image rule, no picture") << 1 << u"Choose an image to schedule"_s;
        QTest::newRow("image rule, picture removed") << 2 << u"Choose an image to schedule"_s;
    }
    void checksBeforeSaving() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        const qint64 id = w().addGroup(3);
        QVERIFY(open(id));
        std::optional<ChatAutoMessage> existing;
        // Starts from a stored picture, so that the test can take it away and reach the same check
        // from an existing rule.
        if (kind == 2) {
            existing = rule({{u"id"_s, 9},
                             {u"message_type"_s, 2},
                             {u"media"_s, QJsonObject{{u"url"_s, u"/uploads/images/p.png"_s}}}});
        }
        AutoMessageEditorSheet* sheet = openEditor(existing);
        QVERIFY(sheet);
        sheet->titleField()->setText(u"Kept title"_s);
        // Spaces and a line break count as no content, so a test for an empty string alone would
        // not be enough.
        sheet->contentField()->setPlainText(u"  \n "_s);
        if (kind == 1)
            sheet->segment(u"typeImage"_s)->click();
        if (kind == 2) {
            // Removing the picture leaves the message type at image. The save therefore asks for a
            // picture and not for content.
            sheet->imageBox()->findChild<QPushButton*>(u"imageRemove"_s)->click();
            QCOMPARE(sheet->messageType(), 2);
        }
        sheet->saveButton()->click();
        QCOMPARE(w().barText(), text);
        // A refused save leaves the same sheet open with what was typed, so the user can correct
        // it and try again.
        QCOMPARE(AutoMessageEditorSheet::current(w().window()), sheet);
        QCOMPARE(sheet->titleField()->text(), u"Kept title"_s);
        sheet->cancel();
        w().env().clock.advance(500ms);
        QVERIFY(w().env().settleIo());
        QCOMPARE(w().requests(path(id), "POST").size(), 0);
    }

    // ---- pictures for review ----

    void screenshots_data() { testing::addScreenshotRows(); }
    void screenshots() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        // The tag of the data row becomes part of the file name, so the rows do not overwrite each
        // other's pictures.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // Language and appearance are set before any widget is built, so the page and the sheets
        // are created in them.
        const testing::ClientAppearance appearance(dark);
        AppLocalizations::setCurrentLanguage(language);
        const QString folder = testing::screenshotFolder(u"group"_s);
        // The 400 ms of virtual time let running animations finish before the picture is taken. A
        // failed save returns from this lambda only, so the remaining pictures are still
        // attempted.
        const auto shoot = [&](const QString& name) {
            w().env().clock.advance(400ms);
            QCoreApplication::processEvents();
            QVERIFY(!testing::saveScreenshot(*w().window(), folder, name + u'_' + tag).isEmpty());
        };
        pickerGivesPicture();
        const qint64 id = w().addGroup(3);
        // The two rules differ on purpose: one has a title and is enabled, the other has neither,
        // so the picture shows both kinds of card.
        seed(id, {{u"title"_s, u"Morning tide"_s},
                  {u"content"_s, u"High tide at 06:40. Boats may leave from the east pier."_s},
                  {u"schedule_type"_s, u"daily"_s},
                  {u"daily_time"_s, u"06:00"_s}});
        seed(id, {{u"content"_s, u"Check the weather board before you sail."_s},
                  {u"schedule_type"_s, u"interval"_s},
                  {u"interval_minutes"_s, 90},
                  {u"enabled"_s, false}});
        QVERIFY(open(id));
        shoot(u"group_auto_messages"_s);
        for (const QString& schedule : {u"once"_s, u"daily"_s, u"interval"_s}) {
            AutoMessageEditorSheet* sheet = openEditor();
            QVERIFY(sheet);
            sheet->titleField()->setText(u"Poster"_s);
            sheet->setMessageType(2);
            // The upload has to be finished before the schedule is chosen and the preview is
            // looked up, as the preview exists only once there is an address.
            QVERIFY(w().finish(sheet->_pickAutoMessageImage()));
            sheet->setScheduleType(schedule);
            // The picture loads from the double, decoded on a worker.
            auto* preview = sheet->imageBox()->findChild<CachedNetworkImage*>(u"imagePreview"_s);
            QVERIFY(preview);
            // First waits for loading to end in any way, then demands success, so a failed picture
            // is reported at once instead of after ten seconds.
            QTRY_VERIFY_WITH_TIMEOUT(preview->status() != CachedNetworkImage::Status::loading, 10000);
            QCOMPARE(preview->status(), CachedNetworkImage::Status::loaded);
            // The sheet grew with its picture and schedule rows: nothing of it has to scroll.
            auto* scroll = sheet->findChild<QScrollArea*>(u"editorScroll"_s);
            QTRY_COMPARE(sheet->height(), sheet->sizeHint().height());
            // A scroll range of 0 means that the whole content fits the sheet, so nothing is cut
            // off in the picture.
            QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);
            shoot(u"auto_message_editor_"_s + schedule);
            sheet->cancel();
            // The lookup of the current sheet takes whichever is open, so this one must be gone
            // before the next round opens its own.
            QVERIFY(w().settle([&] { return AutoMessageEditorSheet::current(w().window()) == nullptr; }));
        }
    }
};

// Each class with tests is named here on a line of its own; AutoMessagesCase is not, as it holds
// only shared steps. The moc include at the end is needed because classes with Q_OBJECT are
// declared in this source file and not in a header.
ZUVARO_TEST_MAIN(AutoMessageRulesTest)
ZUVARO_TEST_MAIN(GroupAutoMessagesPageTest)
ZUVARO_TEST_MAIN(AutoMessageEditorTest)

#include "tst_group_auto_messages.moc"
