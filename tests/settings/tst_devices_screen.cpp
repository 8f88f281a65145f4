// The signed-in devices screen and the desktop sign-in confirmation: their readers and rules as
// tables, and the screens over the service double with two installations of one account.
#include "tests/settings/settings_screen_fixture.h"

#include "app/core/router/page_route.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/device_service.h"
#include "app/features/auth/pages/login_page.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/settings/pages/device_info.h"
#include "app/features/settings/pages/device_login_confirm_page.h"
#include "app/features/settings/pages/devices_page.h"
#include "app/shared/views/visible_lottie.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "tests/support/fake_device_session_routes.h"
#include "tests/support/fake_sign_in_screen_routes.h"
#include "tests/support/signed_in_client.h"
#include "tests/support/test_class_runner.h"

#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include <ctime>

using namespace std::chrono_literals;
using zuvaro::testing::DeviceSessionState;
using zuvaro::testing::SignInScreenState;

namespace {

// The child named `name` that is shown inside `root` (a rebuilt list leaves hidden ones behind
// until they are deleted).
template <typename T = QWidget>
T* shownChild(QWidget* root, const QString& name) {
    // isVisibleTo(root) asks whether the child would show if `root` did, so the search also works
    // while the window itself is hidden. `root` is not a candidate, and it must not be null:
    // nested lookups need the outer widget to be there. With several matches the first one found
    // is returned.
    for (T* child : root->findChildren<T*>(name)) {
        if (child->isVisibleTo(root))
            return child;
    }
    return nullptr;
}

// A missing or hidden label gives a null string, so comparing with a non-empty text also proves
// that the label is shown.
QString labelText(QWidget* root, const QString& name) {
    QLabel* label = shownChild<QLabel>(root, name);
    return label ? label->text() : QString();
}

// The rows come in the order of the widget tree, which need not be the order on the screen. Tests
// with more than one row therefore compare just the count and take a particular row only when
// there is a single one.
QList<DeviceSessionRow*> shownRows(QWidget* root) {
    QList<DeviceSessionRow*> rows;
    for (DeviceSessionRow* row : root->findChildren<DeviceSessionRow*>()) {
        if (row->isVisibleTo(root))
            rows.append(row);
    }
    return rows;
}

// The first pass finds a dialog that is a window of its own, the second one that is embedded in
// another widget. Requiring isVisible() skips a closed dialog of the same name that still awaits
// deletion. Null means that no such dialog is open, which some tests check for directly.
RootDialog* openDialog(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<RootDialog*>(widget);
            dialog && dialog->objectName() == name && dialog->isVisible())
            return dialog;
    }
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* dialog = qobject_cast<RootDialog*>(widget);
            dialog && dialog->objectName() == name && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Waits for the dialog, since it may open some event loop turns after the click that asked for it.
// It returns right after the answer, without waiting for what the answer sets off, so callers wait
// on the page's finish signal. A key that has no button closes the dialog instead.
void answerDialog(const QString& name, const QString& button) {
    RootDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog(name)) != nullptr);
    QPushButton* target = dialog->button(button);
    if (target) {
        target->click();
    } else {
        dialog->close();
    }
}

// Every record is an iOS device named after its id, so id 3 gives "dev-3". `is_current` is written
// only when true, which makes the ordinary records cover the absent flag as well.
QJsonObject device(qint64 id, const QString& deviceId, const QString& lastActive, bool current = false) {
    QJsonObject json{{u"id"_s, id},
                     {u"device_id"_s, deviceId},
                     {u"device_type"_s, u"ios"_s},
                     {u"device_name"_s, QString(u"dev-"_s + QString::number(id))},
                     {u"last_active"_s, lastActive}};
    if (current)
        json.insert(u"is_current"_s, true);
    return json;
}

QList<qint64> idsOf(const QList<DeviceInfo>& devices) {
    QList<qint64> ids;
    for (const DeviceInfo& entry : devices)
        ids.append(entry.id);
    return ids;
}

// Drags leftwards from 10 pixels inside the right edge. With a row 400 wide and a distance of 300
// the pointer starts at x 390 and moves to 315, 240, 165 and 90 before the release. The
// intermediate moves let the row follow the drag, and a positive distance means left. sendEvent()
// delivers at once, so the caller can read swipeOffset() straight afterwards.
void swipe(QWidget* row, int distance) {
    const QPointF start(row->width() - 10, row->height() / 2.0);
    const QPointF end = start - QPointF(distance, 0);
    QMouseEvent press(QEvent::MouseButtonPress, start, row->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(row, &press);
    for (int step = 1; step <= 4; ++step) {
        const QPointF at = start - QPointF(distance * step / 4.0, 0);
        QMouseEvent move(QEvent::MouseMove, at, row->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(row, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, end, row->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                        {});
    QApplication::sendEvent(row, &release);
}

}  // namespace

// The tables at the top call the readers and formatters directly, while the later tests drive real
// pages against the fake service. In those, the fixture's own client is the device under test, and
// further installations are separate containers signed in to the same service. The usual course is
// startSignedIn(), planting or scripting answers, opening the page, then acting and waiting on its
// signals. Planted lists are keyed by m_userId, so they must follow the sign-in.
class DevicesScreenTest : public SettingsScreenFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { initFixture(); }
    // lastActiveTexts() changes the time zone of the whole process. Putting it back here and not
    // in that test covers a failed comparison too, since Qt Test runs cleanup() even when the test
    // returned early. tzset() makes the C library read the variable again.
    void cleanup() {
        cleanupFixture();
        qunsetenv("TZ");
        tzset();
    }

    // The readers and rules.
    void dedupeKeepsOneRecordPerDevice_data();
    void dedupeKeepsOneRecordPerDevice();
    void readerTakesOnlyExactKinds_data();
    void readerTakesOnlyExactKinds();
    void lastActiveTexts_data();
    void lastActiveTexts();
    void currentDeviceIsNeverAnotherSession_data();
    void currentDeviceIsNeverAnotherSession();
    void typeNamesAndIcons_data();
    void typeNamesAndIcons();
    void detailLineJoinsWhatIsThere();

    // The screen over the double.
    void twoInstallationsOfOneAccount();
    void endingEveryOtherSession();
    void signingOutLandsOnLogin();
    void failedFirstLoadShowsTheErrorAndRetryLoads_data();
    void failedFirstLoadShowsTheErrorAndRetryLoads();
    void failedRefreshKeepsTheList();
    void blankIdsAreNeitherShownNorCounted();
    void emptyVersionReadsAsDefault();
    void swipeAsksOnceAndWaitsForTheService();
    void panelFormHasNoBar();

    // The confirmation.
    void ticketDetailsReadAsText();
    void confirmationViews_data();
    void confirmationViews();
    void qrSignInEndToEnd();
    void refusedConfirmationOffersRetry();
    void backDuringARequestGivesNoResult();

private:
    // A second installation of ann's account, signed in after the fixture's.
    std::unique_ptr<ProviderContainer> signInSecondClient();
    // Returns null if the load does not end in time. It does not look at whether the load
    // succeeded, so tests of the error view use it as well.
    DevicesPage* openDevices(bool panel = false);
    // Steps the fake clock between two reads, so that the later request does not fall on the same
    // instant as the earlier one.
    void nextRead() { m_world->env.clock.advance(1s); }

    // Haptics::install() takes a plain pointer, so the object is kept in a member: if a check
    // returns early, the installed pointer still leads to a living object. Tests that install it
    // put null back at their end.
    std::unique_ptr<Haptics> m_haptics;
};

// ---- the readers and rules ------------------------------------------------------------------

void DevicesScreenTest::dedupeKeepsOneRecordPerDevice_data() {
    // The expected ids check two things at once, which records survive and in what order. The
    // three instants are one hour apart, t1 being the earliest.
    QTest::addColumn<QJsonArray>("records");
    QTest::addColumn<QList<qint64>>("ids");
    const QString t1 = u"2026-05-01T10:00:00Z"_s;
    const QString t2 = u"2026-05-01T11:00:00Z"_s;
    const QString t3 = u"2026-05-01T12:00:00Z"_s;
    // Records 2 and 3 tie at 12:00, so the greater id goes first, and record 1 from 10:00 comes
    // last.
    QTest::newRow("later activity first, then greater id")
        << QJsonArray{device(1, u"a"_s, t1), device(2, u"b"_s, t3), device(3, u"c"_s, t3)}
        << QList<qint64>{3, 2, 1};
    QTest::newRow("current first whatever its activity")
        << QJsonArray{device(1, u"a"_s, t3), device(2, u"b"_s, t1, true)} << QList<qint64>{2, 1};
    // " a" and "a " both trim to "a", so they compete for one place and the 11:00 record beats the
    // 10:00 one.
    QTest::newRow("trimmed ids are one device; the later activity wins")
        << QJsonArray{device(1, u" a"_s, t1), device(2, u"a "_s, t2)} << QList<qint64>{2};
    QTest::newRow("an earlier record after a later one stays out")
        << QJsonArray{device(1, u"a"_s, t2), device(2, u"a"_s, t1)} << QList<qint64>{1};
    // Together with the next two rows this fixes the replacement rule. An arriving record takes
    // the place if it is current or if its activity is later. The flag does not protect a record
    // already held: here the current record from 10:00 replaces the one from 12:00, while in the
    // next row a plain record from 11:00 replaces the current one from 10:00.
    QTest::newRow("a current record after a later one wins")
        << QJsonArray{device(1, u"a"_s, t3), device(2, u"a"_s, t1, true)} << QList<qint64>{2};
    QTest::newRow("a later record after a current one wins")
        << QJsonArray{device(1, u"a"_s, t1, true), device(2, u"a"_s, t2)} << QList<qint64>{2};
    QTest::newRow("an earlier record after a current one stays out")
        << QJsonArray{device(1, u"a"_s, t2, true), device(2, u"a"_s, t1)} << QList<qint64>{1};
    // 18:00 at +08:00 is 10:00 UTC, the same instant as t1. Comparing the texts would see a
    // difference; comparing instants gives a tie, which id 7 wins over id 5.
    QTest::newRow("equal instants: the greater id wins")
        << QJsonArray{device(5, u"a"_s, t1), device(7, u"a"_s, u"2026-05-01T18:00:00+08:00"_s)}
        << QList<qint64>{7};
    QTest::newRow("a full tie keeps the first")
        << QJsonArray{device(5, u"a"_s, t1), device(5, u"a"_s, t1)} << QList<qint64>{5};
    // Both blank records have the latest activity, so they would lead the list if they were not
    // dropped. An id of spaces counts as blank because ids are trimmed first.
    QTest::newRow("blank ids are dropped")
        << QJsonArray{device(1, u""_s, t3), device(2, u"   "_s, t3), device(3, u"c"_s, t1)}
        << QList<qint64>{3};
    QTest::newRow("the first arrival keeps its place among equals")
        << QJsonArray{device(4, u"b"_s, t1), device(4, u"a"_s, t1)} << QList<qint64>{4, 4};
}

void DevicesScreenTest::dedupeKeepsOneRecordPerDevice() {
    QFETCH(QJsonArray, records);
    QFETCH(QList<qint64>, ids);
    QList<DeviceInfo> read;
    for (const QJsonValue& record : records)
        read.append(DeviceInfo::fromJson(record.toObject()));
    const QList<DeviceInfo> kept = dedupeDevices(read);
    QCOMPARE(idsOf(kept), ids);
    // Both records of this row have id 4, so the id list reads 4, 4 in either order. The device id
    // is what shows that "b", which arrived first, stayed in front.
    if (QByteArray(QTest::currentDataTag()) == "the first arrival keeps its place among equals") {
        QCOMPARE(kept.at(0).deviceId, u"b"_s);
    }
}

void DevicesScreenTest::readerTakesOnlyExactKinds_data() {
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("fails");
    QTest::newRow("all of their kinds") << QJsonObject{{u"id"_s, 3},
                                                       {u"device_id"_s, u"d"_s},
                                                       {u"is_current"_s, true},
                                                       {u"location"_s, u"x"_s},
                                                       {u"created_at"_s, u"2026-01-01T00:00:00Z"_s}}
                                        << false;
    // A JSON null is treated like a missing key, so a service that writes out its empty fields
    // does not break the list.
    QTest::newRow("nulls read as absent") << QJsonObject{{u"id"_s, QJsonValue()},
                                                         {u"device_name"_s, QJsonValue()},
                                                         {u"is_current"_s, QJsonValue()}}
                                          << false;
    // From here on each row has one field of the wrong kind, and the reader must refuse it and not
    // convert it: the text "3" does not become 3, 3.5 is not cut to 3, and the text "true" is not
    // a flag.
    QTest::newRow("id as a text") << QJsonObject{{u"id"_s, u"3"_s}} << true;
    QTest::newRow("id with a fraction") << QJsonObject{{u"id"_s, 3.5}} << true;
    QTest::newRow("device_name as a number") << QJsonObject{{u"device_name"_s, 12}} << true;
    QTest::newRow("ip as a boolean") << QJsonObject{{u"ip"_s, true}} << true;
    QTest::newRow("is_current as a text") << QJsonObject{{u"is_current"_s, u"true"_s}} << true;
    QTest::newRow("location as a number") << QJsonObject{{u"location"_s, 1}} << true;
    QTest::newRow("created_at as a number") << QJsonObject{{u"created_at"_s, 1}} << true;
    QTest::newRow("last_active as a number") << QJsonObject{{u"last_active"_s, 1700000000}} << true;
}

void DevicesScreenTest::readerTakesOnlyExactKinds() {
    QFETCH(QJsonObject, json);
    QFETCH(bool, fails);
    bool threw = false;
    // Only std::invalid_argument counts as a refusal. Another kind of exception would leave the
    // test function and fail the run, so the type is part of what is checked.
    try {
        DeviceInfo::fromJson(json);
    } catch (const std::invalid_argument&) {
        threw = true;
    }
    QCOMPARE(threw, fails);
}

void DevicesScreenTest::lastActiveTexts_data() {
    QTest::addColumn<QString>("lastActive");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("zhCN");
    // Now: 2026-05-10 12:00:00 UTC, 20:00 in Shanghai.
    QTest::newRow("4 min 59 s") << u"2026-05-10T11:55:01Z"_s << u"Just now"_s << u"刚刚"_s;
    // The steps are minutes from 5 up, hours from 60 minutes, days from 24 hours and a plain date
    // from 7 days. Within a step the number is rounded down: 59 min 59 s reads 59m, and 6 days 23
    // hours reads 6d. Each pair of neighbouring rows stands on the two sides of a limit.
    QTest::newRow("5 min") << u"2026-05-10T11:55:00Z"_s << u"5m ago"_s << u"5 分钟前"_s;
    QTest::newRow("59 min 59 s") << u"2026-05-10T11:00:01Z"_s << u"59m ago"_s << u"59 分钟前"_s;
    QTest::newRow("60 min") << u"2026-05-10T11:00:00Z"_s << u"1h ago"_s << u"1 小时前"_s;
    QTest::newRow("24 h") << u"2026-05-09T12:00:00Z"_s << u"1d ago"_s << u"1 天前"_s;
    QTest::newRow("6 d 23 h") << u"2026-05-03T13:00:00Z"_s << u"6d ago"_s << u"6 天前"_s;
    // Without a zone the text is local time: noon in Shanghai is 04:00 UTC, which makes it 7 days
    // and 8 hours old. The date is then taken from the local fields, so it stays 5/3.
    QTest::newRow("7 d, local fields") << u"2026-05-03T12:00:00"_s << u"5/3"_s << u"5/3"_s;
    // An instant ahead of the clock must not give a negative age. It shares the text used for
    // absent and unreadable times, so a device whose clock is wrong still gets a sensible line.
    QTest::newRow("in the future") << u"2026-05-11T12:00:00Z"_s << u"Just now"_s << u"刚刚"_s;
    QTest::newRow("absent") << QString() << u"Just now"_s << u"刚刚"_s;
    QTest::newRow("unreadable") << u"yesterday"_s << u"Just now"_s << u"刚刚"_s;
    // 23:30 UTC is already the next day in Shanghai: the zoned time keeps its UTC day.
    QTest::newRow("zoned near midnight") << u"2026-04-01T23:30:00Z"_s << u"4/1"_s << u"4/1"_s;
    // 07:30 on 2 April at +08:00 is 23:30 UTC on 1 April. The expected 4/1 shows that the day
    // comes from UTC and neither from the written offset nor from the local zone.
    QTest::newRow("offset near midnight") << u"2026-04-02T07:30:00+08:00"_s << u"4/1"_s << u"4/1"_s;
}

void DevicesScreenTest::lastActiveTexts() {
    QFETCH(QString, lastActive);
    QFETCH(QString, en);
    QFETCH(QString, zhCN);
    // The zone has to be set before fromJson(), because a time without a zone is turned into an
    // instant with the local one. Shanghai is away from UTC, so mixing up the two would show in
    // the results.
    qputenv("TZ", "Asia/Shanghai");
    tzset();
    const Timestamp now = *Timestamp::parseIso8601(u"2026-05-10T12:00:00Z");
    // Advancing takes a distance, so the step is the wanted instant minus the present fake time.
    // After it the clock stands at 12:00 UTC on 10 May, the reference for each row's age.
    m_world->env.clock.advance(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - Clock::current().now()));
    QJsonObject json{{u"device_id"_s, u"d"_s}};
    // A null string marks the row where the key is left out altogether, which is different from a
    // key with an empty text.
    if (!lastActive.isNull())
        json.insert(u"last_active"_s, lastActive);
    const DeviceInfo read = DeviceInfo::fromJson(json);
    // The zoned flag goes along with the instant because the instant alone cannot tell which
    // calendar day to print: UTC fields for a zoned text, local ones otherwise. Both languages are
    // checked on the same reading.
    QCOMPARE(formatLastActive(read.lastActive, read.lastActiveZoned, Clock::current().now(), AppLanguage::en),
             en);
    QCOMPARE(
        formatLastActive(read.lastActive, read.lastActiveZoned, Clock::current().now(), AppLanguage::zhCN),
        zhCN);
}

void DevicesScreenTest::currentDeviceIsNeverAnotherSession_data() {
    QTest::addColumn<QJsonArray>("records");
    QTest::addColumn<QString>("installation");
    QTest::addColumn<qint64>("currentId");
    QTest::addColumn<int>("others");
    const QString recent = u"2026-05-01T12:00:00Z"_s;
    const QString older = u"2026-05-01T10:00:00Z"_s;
    // The installation is "a", yet the record flagged by the service is "b". Expecting id 2 shows
    // that the flag is tried before the comparison of ids.
    QTest::newRow("by the flag") << QJsonArray{device(1, u"a"_s, recent), device(2, u"b"_s, older, true)}
                                 << u"a"_s << qint64(2) << 1;
    // Neither record has a flag, so the id decides, and " b " must be trimmed to match "b". The
    // one left over is the single other session.
    QTest::newRow("by this installation's id")
        << QJsonArray{device(1, u"a"_s, recent), device(2, u"b"_s, older)} << u" b "_s << qint64(2) << 1;
    // An expected id of 0 stands for the default device, which is not in the list. Taking it out
    // of the list therefore removes nothing, and both records remain as other sessions.
    QTest::newRow("by neither: the default device, nothing hidden")
        << QJsonArray{device(1, u"a"_s, recent), device(2, u"b"_s, older)} << u"z"_s << qint64(0) << 2;
    QTest::newRow("an empty list") << QJsonArray{} << u"z"_s << qint64(0) << 0;
}

void DevicesScreenTest::currentDeviceIsNeverAnotherSession() {
    QFETCH(QJsonArray, records);
    QFETCH(QString, installation);
    QFETCH(qint64, currentId);
    QFETCH(int, others);
    QList<DeviceInfo> read;
    for (const QJsonValue& record : records)
        read.append(DeviceInfo::fromJson(record.toObject()));
    const QList<DeviceInfo> list = dedupeDevices(read);
    const DeviceInfo current = pickCurrentDevice(list, installation);
    QCOMPARE(current.id, currentId);
    if (currentId == 0) {
        QCOMPARE(current.deviceType, u"desktop"_s);
        QVERIFY(current.isCurrent);
    }
    QCOMPARE(otherDevices(list, current).size(), others);
}

void DevicesScreenTest::typeNamesAndIcons_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("zhTW");
    QTest::addColumn<int>("glyph");
    QTest::newRow("Desktop") << u"Desktop"_s << u"Desktop"_s << u"桌面版"_s << int(DeviceGlyph::computer);
    QTest::newRow("DESKTOP") << u"DESKTOP"_s << u"Desktop"_s << u"桌面版"_s << int(DeviceGlyph::computer);
    // This table does not know "windows", although the sign-in confirmation has a text of its own
    // for it. The two mappings are separate, so a change to one does not carry over to the other.
    QTest::newRow("windows") << u"windows"_s << u"Unknown Device"_s << u"未知裝置"_s
                             << int(DeviceGlyph::devices);
    QTest::newRow("ios") << u"ios"_s << u"iPhone"_s << u"iPhone"_s << int(DeviceGlyph::iPhone);
    QTest::newRow("android") << u"Android"_s << u"Android"_s << u"Android"_s
                             << int(DeviceGlyph::androidPhone);
    QTest::newRow("web") << u"web"_s << u"Web"_s << u"網頁版"_s << int(DeviceGlyph::globe);
    QTest::newRow("empty") << QString() << u"Unknown Device"_s << u"未知裝置"_s << int(DeviceGlyph::devices);
}

void DevicesScreenTest::typeNamesAndIcons() {
    QFETCH(QString, type);
    QFETCH(QString, en);
    QFETCH(QString, zhTW);
    QFETCH(int, glyph);
    // The type is matched without regard to case, as the Desktop and DESKTOP rows show. An empty
    // or unknown type gives the general name and glyph instead of a blank.
    QCOMPARE(deviceTypeName(type, AppLanguage::en), en);
    QCOMPARE(deviceTypeName(type, AppLanguage::zhTW), zhTW);
    QCOMPARE(int(deviceTypeGlyph(type)), glyph);
}

void DevicesScreenTest::detailLineJoinsWhatIsThere() {
    // The separator appears only between two present parts. With one part missing the other stands
    // alone, and with both missing the line is empty.
    QCOMPARE(currentDeviceDetail(u"1.0.0"_s, {}), u"1.0.0"_s);
    QCOMPARE(currentDeviceDetail(u"1.0.0"_s, u"10.0.0.7"_s), u"1.0.0 · 10.0.0.7"_s);
    QCOMPARE(currentDeviceDetail({}, u"10.0.0.7"_s), u"10.0.0.7"_s);
    QCOMPARE(currentDeviceDetail({}, {}), QString());
}

// ---- the screen -----------------------------------------------------------------------------

std::unique_ptr<ProviderContainer> DevicesScreenTest::signInSecondClient() {
    // The container keeps its settings in a file of its own, so it gets a device id different from
    // the fixture's while talking to the same service. The caller must keep the container alive as
    // long as that client is needed, and check for null, which means that the sign-in failed.
    auto container =
        testing::clientContainer(m_world->env.service, m_world->env.dir.filePath(u"second.ini"_s));
    if (!testing::signInClient(m_world->env, *container, m_userId, u"ann"_s, {}, u"secret-pass"_s))
        return nullptr;
    return container;
}

DevicesPage* DevicesScreenTest::openDevices(bool panel) {
    auto* page = show<DevicesPage>(panel);
    // The spy is attached after the page is shown, so it relies on the load ending in a later turn
    // of the event loop. wait() runs that loop.
    QSignalSpy loaded(page, &DevicesPage::devicesLoaded);
    if (!loaded.wait(10000))
        return nullptr;
    return page;
}

void DevicesScreenTest::twoInstallationsOfOneAccount() {
    QVERIFY(startSignedIn());
    std::unique_ptr<ProviderContainer> a = signInSecondClient();
    QVERIFY(a);
    m_haptics = std::make_unique<Haptics>();
    Haptics::install(m_haptics.get());
    // The address must be set before the page reads the list, since the row's detail line is
    // expected to show it.
    m_world->env.service.familyState<DeviceSessionState>().ip = u"10.1.2.3"_s;
    nextRead();
    DevicesPage* b = openDevices();
    QVERIFY(b);
    QVERIFY(b->currentDevice());
    QVERIFY(b->currentDevice()->isCurrent);
    // getDeviceId() is a coroutine, and waitFor() runs the event loop until it ends. The ids are
    // read from the two clients and not written down here, so the test compares the list with what
    // each installation really calls itself.
    const QString bDevice = QCoro::waitFor(m_world->container().read(deviceServiceProvider).getDeviceId());
    const QString aDevice = QCoro::waitFor(a->read(deviceServiceProvider).getDeviceId());
    QCOMPARE(b->currentDevice()->deviceId, bDevice);
    QCOMPARE(labelText(b, u"currentDeviceName"_s), u"test-pc"_s);
    QList<DeviceSessionRow*> rows = shownRows(b);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()->device().deviceId, aDevice);
    QCOMPARE(labelText(rows.first(), u"otherDeviceName"_s), rows.first()->device().deviceName);
    QVERIFY(!rows.first()->device().deviceName.isEmpty());
    // The detail joins address and activity. A signed in moments ago on the fake clock, which is
    // below the five minutes where counting starts.
    QCOMPARE(labelText(rows.first(), u"otherDeviceDetail"_s), u"10.1.2.3 · Just now"_s);
    QCOMPARE(labelText(b, u"activeSessionsHeaderTrailing"_s),
             u"1 "_s + AppLocalizations(AppLanguage::en).get(u"devices_count"));
    QVERIFY(shownChild(b, u"terminateAllCard"_s));

    // Ending A's session: one confirmation, the DELETE with A's id, and A is signed out at its
    // next request.
    clickWidget(rows.first()->closeButton());
    QCOMPARE(m_haptics->count(Haptics::Kind::mediumImpact), 1);
    // Attaching the spy after the click is early enough, because ending the session waits for the
    // dialog's answer on the next line.
    QSignalSpy finished(b, &DevicesPage::terminateFinished);
    answerDialog(u"terminateDeviceDialog"_s, u"end"_s);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(m_world->env.service.requestsTo(u"/api/v1/user/devices/"_s + aDevice, "DELETE").size(), 1);
    QVERIFY(shownRows(b).isEmpty());
    QVERIFY(shownChild(b, u"noOtherDevicesRow"_s));
    QVERIFY(!shownChild(b, u"terminateAllCard"_s));
    QCOMPARE(labelText(b, u"activeSessionsHeaderTrailing"_s),
             u"0 "_s + AppLocalizations(AppLanguage::en).get(u"devices_count"));
    QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(b))->text(), u"Device session ended"_s);

    // A has not heard of the deletion yet, so its state is still authenticated. It learns of it
    // from the answer to its next request, which is sent below.
    AuthService& aAuth = a->read(authServiceProvider);
    QCOMPARE(aAuth.state().status, AuthStatus::authenticated);
    // The client is passed as a parameter and not captured. The lambda is a temporary that is gone
    // after this statement, while the coroutine goes on; parameters are copied into the
    // coroutine's frame, captures are not.
    fireAndForget([](api::ApiClient* client) -> QCoro::Task<void> {
        co_await client->get<QJsonValue>(u"/user/me"_s);
    }(&a->read(apiClientProvider)));
    // A's reaction may depend on timers of the fake clock, so time is moved in small steps until
    // the state changes or the limit is reached.
    QVERIFY(m_world->env.advanceUntil([&] { return aAuth.state().status == AuthStatus::unauthenticated; },
                                      30s, 100ms));
    // B goes on.
    nextRead();
    QCOMPARE(m_world->container().read(authServiceProvider).state().status, AuthStatus::authenticated);
    Haptics::install(nullptr);
}

void DevicesScreenTest::endingEveryOtherSession() {
    QVERIFY(startSignedIn());
    std::unique_ptr<ProviderContainer> a = signInSecondClient();
    QVERIFY(a);
    std::unique_ptr<ProviderContainer> c =
        testing::clientContainer(m_world->env.service, m_world->env.dir.filePath(u"third.ini"_s));
    // With the fixture's B this makes three sessions of one account, so the page must list two
    // others.
    QVERIFY(testing::signInClient(m_world->env, *c, m_userId, u"ann"_s, {}, u"secret-pass"_s));
    nextRead();
    DevicesPage* b = openDevices();
    QVERIFY(b);
    QCOMPARE(shownRows(b).size(), 2);

    // Declined: nothing sent.
    b->terminateAllOtherDevices();
    // The signal also comes after a declined dialog. The one spy therefore counts attempts: 1 for
    // the cancel, 2 for the refusal and 3 for the success, and its argument tells how the attempt
    // ended.
    QSignalSpy finished(b, &DevicesPage::terminateAllFinished);
    answerDialog(u"terminateAllDialog"_s, u"cancel"_s);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QVERIFY(m_world->env.service.requestsTo(u"/api/v1/user/devices/terminate-others"_s).isEmpty());

    // A refusal keeps the list and says so on red.
    const int refusal =
        m_world->env.service.scriptCode(u"/api/v1/user/devices/terminate-others"_s, 500, u""_s);
    Q_UNUSED(refusal);
    clickWidget(shownChild(b, u"terminateAllRow"_s));
    answerDialog(u"terminateAllDialog"_s, u"terminateAll"_s);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
    QCOMPARE(finished.last().first().toBool(), false);
    // The rows must still be there after the refusal: the page may drop them only once the service
    // has agreed, otherwise sessions that are still open would vanish from view.
    QCOMPARE(shownRows(b).size(), 2);
    PlainSnackBar* bar = PlainSnackBar::current(PlainSnackBar::defaultHost(b));
    QVERIFY(bar);
    QCOMPARE(bar->text(), u"Operation failed. Please try again."_s);
    QCOMPARE(bar->background(), QColor::fromRgba(0xFFE53935));

    // The same action is tried again without removing the scripted refusal, which was used up by
    // the attempt before.
    clickWidget(shownChild(b, u"terminateAllRow"_s));
    answerDialog(u"terminateAllDialog"_s, u"terminateAll"_s);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 10000);
    QCOMPARE(finished.last().first().toBool(), true);
    QVERIFY(shownRows(b).isEmpty());
    QVERIFY(!shownChild(b, u"terminateAllCard"_s));
    QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(b))->text(),
             AppLocalizations(AppLanguage::en).get(u"all_devices_terminated"));
    // The service agrees: only B is left.
    nextRead();
    QSignalSpy reloaded(b, &DevicesPage::devicesLoaded);
    fireAndForget(b->loadDevices());
    QVERIFY(reloaded.wait(10000));
    QCOMPARE(b->devices().size(), 1);
    QVERIFY(b->devices().first().isCurrent);
}

void DevicesScreenTest::signingOutLandsOnLogin() {
    QVERIFY(startSignedIn());
    m_haptics = std::make_unique<Haptics>();
    Haptics::install(m_haptics.get());
    router::Router& router = m_world->container().read(appRouterProvider);
    // Starting from /home makes the later arrival at /login a real change of location, caused by
    // signing out.
    router.go(u"/home"_s);
    DevicesPage* page = openDevices();
    QVERIFY(page);
    clickWidget(shownChild(page, u"logoutRow"_s));
    // The overlay is a child of the window and opens at once, so it is looked up directly and not
    // with openDialog().
    LogoutConfirmOverlay* dialog = window().findChild<LogoutConfirmOverlay*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->accessibleName(), AppLocalizations(AppLanguage::en).get(u"logout"));
    QCOMPARE(dialog->card()->width(), qRound(window().width() * LogoutConfirmOverlay::kWidthShare));
    QVERIFY(dialog->findChild<VisibleLottie*>());
    // The card is checked and clicked only after its opening animation, which the fake clock has
    // to be moved past.
    m_world->env.clock.advance(LogoutConfirmOverlay::kOpenDuration + 50ms);
    QTRY_VERIFY(dialog->card()->isVisible());
    // A click outside the card closes it without signing out.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    // Waits until the overlay is deleted and not just hidden, so the next lookup cannot find the
    // old one.
    QTRY_VERIFY(window().findChild<LogoutConfirmOverlay*>() == nullptr);
    QVERIFY(!page->isLoggingOut());

    clickWidget(shownChild(page, u"logoutRow"_s));
    dialog = window().findChild<LogoutConfirmOverlay*>();
    QVERIFY(dialog);
    m_world->env.clock.advance(LogoutConfirmOverlay::kOpenDuration + 50ms);
    // The count is taken just before the button is pressed, so that the effects of the earlier
    // taps do not matter. Exactly one more is expected, also after the second tap below.
    const int medium = m_haptics->count(Haptics::Kind::mediumImpact);
    // Signing out starts at once; until it ends the row is a spinner that takes no taps.
    clickWidget(dialog->logoutButton());
    QVERIFY(page->isLoggingOut());
    QCOMPARE(m_haptics->count(Haptics::Kind::mediumImpact), medium + 1);
    QVERIFY(shownChild(page, u"actionSpinner"_s));
    QCOMPARE(labelText(shownChild(page, u"logoutRow"_s), u"actionText"_s),
             AppLocalizations(AppLanguage::en).get(u"logging_out"));
    // A second tap while signing out does nothing.
    clickWidget(shownChild(page, u"logoutRow"_s));
    // Calls the action directly as well, because a row that ignores clicks would not prove that
    // the action itself refuses to run twice.
    page->performLogout();
    // A leftover overlay may still await deletion here, so a hidden one is accepted. A visible one
    // would mean that the second tap had asked again.
    QVERIFY(window().findChild<LogoutConfirmOverlay*>() == nullptr ||
            !window().findChild<LogoutConfirmOverlay*>()->isVisible());
    QCOMPARE(m_haptics->count(Haptics::Kind::mediumImpact), medium + 1);
    QTRY_COMPARE_WITH_TIMEOUT(router.location(), u"/login"_s, 10000);
    // These lists are read after the router has reached /login. They must be empty, so that the
    // next account to sign in does not see the chats and contacts of the last one.
    QVERIFY(m_world->container().read(chatListProvider).state().pinnedChats.isEmpty());
    QVERIFY(m_world->container().read(chatListProvider).state().regularChats.isEmpty());
    QVERIFY(m_world->container().read(contactListProvider).state().contacts.isEmpty());
    QCOMPARE(m_world->container().read(authServiceProvider).state().status, AuthStatus::unauthenticated);
    Haptics::install(nullptr);
}

void DevicesScreenTest::failedFirstLoadShowsTheErrorAndRetryLoads_data() {
    QTest::addColumn<QJsonArray>("bad");
    // Each list holds a single bad entry. One is enough to fail the load as a whole; the entry is
    // not skipped.
    QTest::newRow("id as a text") << QJsonArray{QJsonObject{{u"id"_s, u"1"_s}, {u"device_id"_s, u"x"_s}}};
    QTest::newRow("device_name as a number")
        << QJsonArray{QJsonObject{{u"id"_s, 1}, {u"device_id"_s, u"x"_s}, {u"device_name"_s, 7}}};
    QTest::newRow("an entry that is no object") << QJsonArray{u"x"_s};
}

void DevicesScreenTest::failedFirstLoadShowsTheErrorAndRetryLoads() {
    QFETCH(QJsonArray, bad);
    QVERIFY(startSignedIn());
    // This is a reference to the service's own state, so the insert further down replaces the bad
    // list for the retry without any new setup.
    AccountState& accounts = m_world->env.service.familyState<AccountState>();
    accounts.devices.insert(m_userId, bad);
    DevicesPage* page = openDevices();
    QVERIFY(page);
    QVERIFY(page->showsError());
    QCOMPARE(labelText(page, u"devicesError"_s), u"Operation failed. Please try again."_s);
    // The error takes the place of the content. Showing "no other devices" here would state
    // something that the failed read cannot know.
    QVERIFY(!shownChild(page, u"noOtherDevicesRow"_s));
    QVERIFY(!shownChild(page, u"currentDeviceRow"_s));

    accounts.devices.insert(m_userId, QJsonArray{device(1, u"other"_s, u"2026-05-01T10:00:00Z"_s)});
    nextRead();
    QSignalSpy loaded(page, &DevicesPage::devicesLoaded);
    clickWidget(shownChild<QPushButton>(page, u"devicesRetry"_s));
    QVERIFY(loaded.wait(10000));
    QVERIFY(!page->showsError());
    // "other" is not the id of this installation and carries no flag, so the single record counts
    // as another session and gives one row.
    QCOMPARE(shownRows(page).size(), 1);
}

void DevicesScreenTest::failedRefreshKeepsTheList() {
    QVERIFY(startSignedIn());
    m_world->env.service.familyState<AccountState>().devices.insert(
        m_userId, QJsonArray{device(1, u"other"_s, u"2026-05-01T10:00:00Z"_s)});
    DevicesPage* page = openDevices();
    QVERIFY(page);
    QCOMPARE(shownRows(page).size(), 1);
    // A second pull that the service refuses.
    nextRead();
    // Scripted after the first load has succeeded, so that the refusal meets a page which already
    // has a list.
    m_world->env.service.scriptHttpStatus(u"/api/v1/user/devices"_s, 503);
    QSignalSpy loaded(page, &DevicesPage::devicesLoaded);
    fireAndForget(page->loadDevices());
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 10000);
    QCOMPARE(loaded.last().first().toBool(), false);
    // The error view is for a page that has nothing to show. With a list in place the failure goes
    // to the red bar, and the rows stay although they may be out of date.
    QVERIFY(!page->showsError());
    QCOMPARE(shownRows(page).size(), 1);
    PlainSnackBar* bar = PlainSnackBar::current(PlainSnackBar::defaultHost(page));
    QVERIFY(bar);
    QCOMPARE(bar->background(), QColor::fromRgba(0xFFE53935));
}

void DevicesScreenTest::blankIdsAreNeitherShownNorCounted() {
    QVERIFY(startSignedIn());
    m_world->env.service.familyState<AccountState>().devices.insert(
        m_userId,
        QJsonArray{device(1, u" "_s, u"2026-05-01T10:00:00Z"_s), device(2, u""_s, u"2026-05-01T10:00:00Z"_s),
                   device(3, u"real"_s, u"2026-05-01T10:00:00Z"_s)});
    DevicesPage* page = openDevices();
    QVERIFY(page);
    QCOMPARE(shownRows(page).size(), 1);
    // Of the three records two have blank ids. The header must agree with the rows, so it counts 1
    // and not 3.
    QCOMPARE(labelText(page, u"activeSessionsHeaderTrailing"_s),
             u"1 "_s + AppLocalizations(AppLanguage::en).get(u"devices_count"));
    // No record is this installation: the default device stands in, named as a desktop.
    QCOMPARE(page->currentDevice()->id, qint64(0));
    QCOMPARE(labelText(page, u"currentDeviceName"_s), u"Desktop"_s);
    QCOMPARE(shownChild<DeviceGlyphView>(page, u"currentDeviceIcon"_s)->glyph(), DeviceGlyph::computer);
}

void DevicesScreenTest::emptyVersionReadsAsDefault() {
    // The version setting is two spaces, so a check for an empty text alone would let it through
    // and leave a blank before the address. It has to be trimmed before the default 1.0.0 is
    // chosen.
    QVERIFY(startSignedIn(QJsonObject{{u"system_version"_s, u"  "_s}}));
    m_world->env.service.familyState<AccountState>().devices.insert(
        m_userId,
        QJsonArray{QJsonObject{
            {u"id"_s, 9}, {u"device_id"_s, u"mine"_s}, {u"is_current"_s, true}, {u"ip"_s, u"10.0.0.9"_s}}});
    // Uses show() directly because the version and the device list arrive independently. Each is
    // waited for by its own value, in whichever order they come.
    auto* page = show<DevicesPage>(false);
    QTRY_COMPARE_WITH_TIMEOUT(page->versionText(), u"1.0.0"_s, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(page->currentDevice().has_value(), 10000);
    QCOMPARE(labelText(page, u"currentDeviceDetail"_s), u"1.0.0 · 10.0.0.9"_s);
}

void DevicesScreenTest::swipeAsksOnceAndWaitsForTheService() {
    QVERIFY(startSignedIn());
    m_world->env.service.familyState<AccountState>().devices.insert(
        m_userId, QJsonArray{device(1, u"phone"_s, u"2026-05-01T10:00:00Z"_s)});
    DevicesPage* page = openDevices();
    QVERIFY(page);
    QSignalSpy finished(page, &DevicesPage::terminateFinished);
    // The path ends in the device id "phone", not in the record's number 1.
    const QString path = u"/api/v1/user/devices/phone"_s;

    // Declined: the row slides back, nothing is sent.
    DeviceSessionRow* row = shownRows(page).value(0);
    QVERIFY(row);
    // Three quarters of the width is far enough to ask: 300 pixels in a row of 400. The offset is
    // still negative on return, so the row stays aside while the question is open.
    swipe(row, row->width() * 3 / 4);
    QVERIFY(row->swipeOffset() < 0);
    answerDialog(u"terminateDeviceDialog"_s, u"cancel"_s);
    // A cancel also emits the signal, and by then the row must be back at 0. This count is the
    // base for the later ones, which expect 2 and 3.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(row->swipeOffset(), 0);
    QCOMPARE(shownRows(page).size(), 1);
    QVERIFY(m_world->env.service.requestsTo(path, "DELETE").isEmpty());
    QVERIFY(openDialog(u"terminateDeviceDialog"_s) == nullptr);

    // A short swipe asks nothing.
    swipe(row, row->width() / 5);
    QCOMPARE(row->swipeOffset(), 0);
    QVERIFY(openDialog(u"terminateDeviceDialog"_s) == nullptr);

    // Refused: the row slides back with the red text.
    m_world->env.service.scriptCode(path, 1, u""_s);
    swipe(row, row->width() * 3 / 4);
    answerDialog(u"terminateDeviceDialog"_s, u"end"_s);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
    QCOMPARE(finished.last().first().toBool(), false);
    QCOMPARE(row->swipeOffset(), 0);
    QCOMPARE(shownRows(page).size(), 1);
    QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(page))->text(),
             u"Operation failed. Please try again."_s);

    // Code 0: the row leaves with the record.
    m_world->env.service.registerRoute("DELETE", u"/api/v1/user/devices/{id}"_s,
                                       [](const testing::FakeRequest&) { return FakeReply::ok(); });
    swipe(row, row->width() * 3 / 4);
    answerDialog(u"terminateDeviceDialog"_s, u"end"_s);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 10000);
    QCOMPARE(finished.last().first().toBool(), true);
    QVERIFY(shownRows(page).isEmpty());
    // Two requests for four swipes: the refused one and the accepted one. The cancelled and the
    // short swipe must not have sent any.
    QCOMPARE(m_world->env.service.requestsTo(path, "DELETE").size(), 2);
}

void DevicesScreenTest::panelFormHasNoBar() {
    QVERIFY(startSignedIn());
    DevicesPage* panel = openDevices(true);
    QVERIFY(panel);
    // The frame may either have no bar or keep a hidden one; both count as the panel form. The
    // full page below must have a back button and the title.
    QVERIFY(panel->findChild<SettingsScreenFrame*>()->appBar() == nullptr ||
            !panel->findChild<SettingsScreenFrame*>()->appBar()->isVisible());
    nextRead();
    DevicesPage* page = openDevices(false);
    QVERIFY(page);
    SettingsScreenFrame* frame = page->findChild<SettingsScreenFrame*>();
    QVERIFY(frame->backButton());
    QCOMPARE(frame->titleLabel()->text(), AppLocalizations(AppLanguage::en).get(u"devices"));
}

// ---- the confirmation -----------------------------------------------------------------------

void DevicesScreenTest::ticketDetailsReadAsText() {
    // A missing status reads as expired, as does a null one below. A ticket whose state is unknown
    // therefore never offers the confirm button.
    const LoginTicketDetails none = LoginTicketDetails::fromJson({});
    QCOMPARE(none.status, u"expired"_s);
    // This reader is lenient where the device reader is strict: the number 42 becomes the text
    // "42", the name is trimmed and the type is put in lower case.
    const LoginTicketDetails read = LoginTicketDetails::fromJson(QJsonObject{{u"status"_s, QJsonValue()},
                                                                             {u"device_name"_s, u"  Mac  "_s},
                                                                             {u"device_type"_s, u"MACOS"_s},
                                                                             {u"device_ip"_s, 42}});
    QCOMPARE(read.status, u"expired"_s);
    QCOMPARE(read.deviceName, u"Mac"_s);
    QCOMPARE(read.deviceType, u"macos"_s);
    QCOMPARE(read.deviceIp, u"42"_s);
    // These formatters take no language and use the current one, which is shared by the process.
    // English is set again below because the remaining checks expect English texts.
    AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
    QCOMPARE(formatLoginDeviceType(u"windows"_s), u"Windows 裝置"_s);
    QCOMPARE(formatLoginDeviceType(u"LINUX"_s), u"Linux 裝置"_s);
    QCOMPARE(formatLoginDeviceType(u"android"_s), u"桌面裝置"_s);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    // A name of spaces counts as missing, so the text for the type stands in for it.
    QCOMPARE(formatLoginDeviceName(u"  "_s, u"macos"_s), u"Mac Device"_s);
    QVERIFY(isComputerLoginDevice(u"Linux"_s));
    QVERIFY(!isComputerLoginDevice(u"android"_s));
}

void DevicesScreenTest::confirmationViews_data() {
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("ipTile");
    QTest::addColumn<int>("icon");
    // Name, type, tile and icon are placeholders in the rows that do not reach the confirm view;
    // the test reads them only in that view.
    QTest::newRow("no status") << QJsonObject{{u"device_name"_s, u"pc"_s}}
                               << int(DeviceLoginConfirmPage::View::expired) << QString() << QString()
                               << false << 0;
    QTest::newRow("Pending") << QJsonObject{{u"status"_s, u"Pending"_s},
                                            {u"device_type"_s, u"windows"_s},
                                            {u"device_name"_s, u"Office PC"_s},
                                            {u"device_ip"_s, u"10.0.0.2"_s}}
                             << int(DeviceLoginConfirmPage::View::confirm) << u"Office PC"_s
                             << u"Windows Device"_s << true << int(DeviceGlyph::computer);
    QTest::newRow("MACOS without a name")
        << QJsonObject{{u"status"_s, u"pending"_s}, {u"device_type"_s, u"MACOS"_s}, {u"device_name"_s, u""_s}}
        << int(DeviceLoginConfirmPage::View::confirm) << u"Mac Device"_s << u"Mac Device"_s << false
        << int(DeviceGlyph::computer);
    // An unknown type falls back to the general desktop text and glyph. The address consists of
    // spaces, so its tile has to stay away and not appear empty.
    QTest::newRow("android") << QJsonObject{{u"status"_s, u"pending"_s},
                                            {u"device_type"_s, u"android"_s},
                                            {u"device_ip"_s, u"   "_s}}
                             << int(DeviceLoginConfirmPage::View::confirm) << u"Desktop Device"_s
                             << u"Desktop Device"_s << false << int(DeviceGlyph::devices);
    QTest::newRow("confirmed") << QJsonObject{{u"status"_s, u"confirmed"_s}}
                               << int(DeviceLoginConfirmPage::View::confirmed) << QString() << QString()
                               << false << 0;
    QTest::newRow("expired") << QJsonObject{{u"status"_s, u"expired"_s}}
                             << int(DeviceLoginConfirmPage::View::expired) << QString() << QString() << false
                             << 0;
}

void DevicesScreenTest::confirmationViews() {
    QFETCH(QJsonObject, data);
    QFETCH(int, view);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(bool, ipTile);
    QFETCH(int, icon);
    QVERIFY(startSignedIn());
    m_world->env.service.registerRoute("GET", u"/api/v1/auth/qr-login/status/{ticket}"_s,
                                       [data](const testing::FakeRequest&) { return FakeReply::ok(data); });
    // The two levels answer different questions. The outer one is empty until the pushed page has
    // closed; the inner one is empty if the page closed without giving a result.
    std::optional<std::optional<QVariant>> result;
    router::Router& router = m_world->container().read(appRouterProvider);
    router.go(u"/home"_s);
    ProviderContainer* container = &m_world->container();
    auto builder = [container](PageCloser close) -> QWidget* {
        return new DeviceLoginConfirmPage(*container, u"t/1?x"_s, std::move(close));
    };
    // The router, the builder and the result's address are parameters, so they live in the
    // coroutine's frame after this temporary lambda is gone. The result is written when the page
    // closes, and `result` must still exist then.
    fireAndForget([](router::Router* router, auto builder,
                     std::optional<std::optional<QVariant>>* result) -> QCoro::Task<void> {
        *result = co_await pushPageForResult(*router, u"loginConfirm"_s, builder);
    }(&router, builder, &result));
    // The page is built from the router's top entry and owned here, then put into the window for
    // display. The local pointer deletes it at the end of the test, and Qt then takes it off the
    // window's list of children.
    std::unique_ptr<QWidget> shown = topPageWidget(router);
    auto* page = qobject_cast<DeviceLoginConfirmPage*>(shown.get());
    QVERIFY(page);
    shown->setParent(&window());
    shown->resize(window().size());
    shown->show();
    QSignalSpy loaded(page, &DeviceLoginConfirmPage::ticketInfoLoaded);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(int(page->view()), view);
    // The ticket is one path segment, with no query and no secret.
    const QList<testing::RecordedRequest> reads = m_world->env.service.requests();
    bool found = false;
    for (const testing::RecordedRequest& request : reads) {
        if (request.path.startsWith(u"/api/v1/auth/qr-login/status/")) {
            // The ticket "t/1?x" holds a slash and a question mark. Unescaped they would start a
            // new segment and a query, so they must be sent as %2F and %3F. The encoded path is
            // compared because the decoded one cannot show the difference.
            QCOMPARE(request.encodedPath, u"/api/v1/auth/qr-login/status/t%2F1%3Fx"_s);
            QVERIFY(request.query.isEmpty());
            found = true;
        }
    }
    QVERIFY(found);
    // Each view is left by its own button, and all of them must close the page with the definite
    // result false. The back arrow differs: it gives no result.
    if (view == int(DeviceLoginConfirmPage::View::confirm)) {
        QCOMPARE(labelText(shownChild(page, u"loginInfoName"_s), u"infoValue"_s), name);
        QCOMPARE(labelText(shownChild(page, u"loginInfoType"_s), u"infoValue"_s), type);
        QCOMPARE(shownChild(page, u"loginInfoIp"_s) != nullptr, ipTile);
        QCOMPARE(int(shownChild<DeviceGlyphView>(page, u"loginConfirmDeviceIcon"_s)->glyph()), icon);
        clickWidget(shownChild<QPushButton>(page, u"loginConfirmCancel"_s));
    } else if (view == int(DeviceLoginConfirmPage::View::confirmed)) {
        clickWidget(shownChild<QPushButton>(page, u"loginConfirmClose"_s));
    } else {
        clickWidget(shownChild<QPushButton>(page, u"loginConfirmBack"_s));
    }
    QTRY_VERIFY(result.has_value());
    QVERIFY(result->has_value());
    QCOMPARE(result->value(), QVariant(false));
    QVERIFY(m_world->env.service.requestsTo(u"/api/v1/auth/qr-login/confirm/t/1?x"_s).isEmpty());
}

void DevicesScreenTest::qrSignInEndToEnd() {
    QVERIFY(startSignedIn());
    // A: the desktop that asks, with its login screen's ticket.
    auto a = testing::clientContainer(m_world->env.service, m_world->env.dir.filePath(u"desktop.ini"_s));
    // The second container has its own language setting, independent of the fixture's, so English
    // is chosen for it too.
    a->read(languageProvider).setLanguage(AppLanguage::en);
    router::Router& aRouter = a->read(appRouterProvider);
    aRouter.go(u"/login"_s);
    SignInScreenState& tickets = m_world->env.service.familyState<SignInScreenState>();
    auto* desktop = new LoginPage(*a, &window());
    desktop->resize(900, 800);
    desktop->show();
    // The agreement is ticked before the QR button is pressed, as a user has to do before signing
    // in.
    desktop->agreementRow()->setTicked(true);
    clickWidget(desktop->qrButton());
    // Waits until the service has issued a ticket. Its text is then handed to B directly, in place
    // of scanning the picture.
    QVERIFY(m_world->env.advanceUntil([&] { return !tickets.lastQrTicket().isEmpty(); }, 10s, 50ms));
    const QString ticket = tickets.lastQrTicket();
    // The entry is changed where the service keeps it, and before B's page reads the status, so
    // that the confirmation shows this name and the address set next.
    tickets.qrTickets[ticket].deviceName = u"Work Laptop"_s;
    m_world->env.service.familyState<DeviceSessionState>().ip = u"192.168.1.20"_s;

    // B: the confirmation, pushed for its result.
    router::Router& router = m_world->container().read(appRouterProvider);
    router.go(u"/home"_s);
    std::optional<std::optional<QVariant>> result;
    ProviderContainer* container = &m_world->container();
    auto builder = [container, ticket](PageCloser close) -> QWidget* {
        return new DeviceLoginConfirmPage(*container, ticket, std::move(close));
    };
    fireAndForget([](router::Router* router, auto builder,
                     std::optional<std::optional<QVariant>>* result) -> QCoro::Task<void> {
        *result = co_await pushPageForResult(*router, u"loginConfirm"_s, builder);
    }(&router, builder, &result));
    std::unique_ptr<QWidget> shown = topPageWidget(router);
    auto* page = qobject_cast<DeviceLoginConfirmPage*>(shown.get());
    QVERIFY(page);
    shown->setParent(&window());
    shown->show();
    QTRY_COMPARE_WITH_TIMEOUT(int(page->view()), int(DeviceLoginConfirmPage::View::confirm), 10000);
    QCOMPARE(labelText(shownChild(page, u"loginInfoName"_s), u"infoValue"_s), u"Work Laptop"_s);
    QCOMPARE(labelText(shownChild(page, u"loginInfoType"_s), u"infoValue"_s), u"Windows Device"_s);
    QCOMPARE(labelText(shownChild(page, u"loginInfoIp"_s), u"infoValue"_s), u"192.168.1.20"_s);
    // The status read without the secret never carries the token.
    clickWidget(shownChild<QPushButton>(page, u"loginConfirmButton"_s));
    // Checked before the event loop runs again, so the page must be in its confirming state from
    // the moment of the click.
    QVERIFY(page->isConfirming());
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
    QCOMPARE(result->value_or(QVariant()), QVariant(true));
    // The bar is looked up through the window and not through the page, because the page has
    // already closed with its result.
    QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(&window()))->text(),
             u"Desktop device login confirmed"_s);
    // A's own poll picks the token up and A is signed in.
    AuthService& aAuth = a->read(authServiceProvider);
    // A polls on the fake clock, so time must be moved for it to ask again. Its location is waited
    // for separately, since the move to /home follows the change of state.
    QVERIFY(m_world->env.advanceUntil([&] { return aAuth.state().status == AuthStatus::authenticated; }, 20s,
                                      100ms));
    QVERIFY(m_world->env.advanceUntil([&] { return aRouter.location() == u"/home"; }, 10s, 100ms));
    // The desktop is now a session of the account.
    nextRead();
    DevicesPage* devices = openDevices();
    QVERIFY(devices);
    bool listed = false;
    // The desktop must be among the others and not be the current device, as this list is read by
    // B.
    for (const DeviceInfo& entry : devices->others())
        listed = listed || entry.deviceName == u"Work Laptop";
    QVERIFY(listed);
    // The login page uses the container `a` but belongs to the window, which outlives this
    // function. It has to be deleted before `a` goes out of scope, or it would be left with a
    // container that no longer exists.
    delete desktop;
}

void DevicesScreenTest::refusedConfirmationOffersRetry() {
    QVERIFY(startSignedIn());
    SignInScreenState& tickets = m_world->env.service.familyState<SignInScreenState>();
    SignInScreenState::QrTicket pending;
    pending.deviceId = u"desk"_s;
    pending.deviceType = u"linux"_s;
    // The ticket is planted in the service's state directly, so this test needs no asking desktop.
    // Its status is left at the default, which the page reads as pending.
    tickets.qrTickets.insert(u"tk"_s, pending);
    auto* page = new DeviceLoginConfirmPage(m_world->container(), u"tk"_s, {}, &window());
    page->show();
    QTRY_COMPARE_WITH_TIMEOUT(int(page->view()), int(DeviceLoginConfirmPage::View::confirm), 10000);
    // Scripted once the page shows the confirm view, so that the status read succeeds and the
    // confirmation is what fails.
    m_world->env.service.scriptCode(u"/api/v1/auth/qr-login/confirm/tk"_s, 1, u""_s);
    QSignalSpy confirmed(page, &DeviceLoginConfirmPage::confirmFinished);
    page->confirmLogin();
    QVERIFY(confirmed.wait(10000));
    QCOMPARE(int(page->view()), int(DeviceLoginConfirmPage::View::error));
    QCOMPARE(labelText(page, u"loginConfirmError"_s), u"Login confirmation failed"_s);
    // Retry reads the status again rather than confirming.
    nextRead();
    // The number of confirm requests before the retry. It must be unchanged afterwards, because
    // confirming again has to be a new decision of the user.
    const int confirms = m_world->env.service.requestsTo(u"/api/v1/auth/qr-login/confirm/tk"_s).size();
    QSignalSpy loaded(page, &DeviceLoginConfirmPage::ticketInfoLoaded);
    clickWidget(shownChild<QPushButton>(page, u"loginConfirmRetry"_s));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(int(page->view()), int(DeviceLoginConfirmPage::View::confirm));
    QCOMPARE(m_world->env.service.requestsTo(u"/api/v1/auth/qr-login/confirm/tk"_s).size(), confirms);
    // A refused status: its message, localized, with Retry.
    m_world->env.service.scriptCode(u"/api/v1/auth/qr-login/status/tk"_s, 1, u""_s);
    nextRead();
    page->loadTicketInfo();
    // The same spy serves a second time. wait() needs a new signal during the call, so the load
    // from the retry does not satisfy it.
    QVERIFY(loaded.wait(10000));
    QCOMPARE(labelText(page, u"loginConfirmError"_s), u"Failed to get login info"_s);
}

void DevicesScreenTest::backDuringARequestGivesNoResult() {
    QVERIFY(startSignedIn());
    SignInScreenState& tickets = m_world->env.service.familyState<SignInScreenState>();
    tickets.qrTickets.insert(u"tk"_s, SignInScreenState::QrTicket{});
    router::Router& router = m_world->container().read(appRouterProvider);
    router.go(u"/home"_s);
    // The service keeps its answer back, which leaves the page in the loading view for as long as
    // the test needs. The hold must be in place before the page asks.
    m_world->env.service.scriptHoldAnswer(u"/api/v1/auth/qr-login/status/tk"_s);
    std::optional<std::optional<QVariant>> result;
    ProviderContainer* container = &m_world->container();
    // The builder fills this pointer when the router's page is built. It does not own the page;
    // `shown` below does.
    QPointer<DeviceLoginConfirmPage> page;
    auto builder = [container, &page](PageCloser close) -> QWidget* {
        page = new DeviceLoginConfirmPage(*container, u"tk"_s, std::move(close));
        return page;
    };
    fireAndForget([](router::Router* router, auto builder,
                     std::optional<std::optional<QVariant>>* result) -> QCoro::Task<void> {
        *result = co_await pushPageForResult(*router, u"loginConfirm"_s, builder);
    }(&router, builder, &result));
    std::unique_ptr<QWidget> shown = topPageWidget(router);
    QVERIFY(page);
    QTRY_COMPARE_WITH_TIMEOUT(m_world->env.service.heldAnswerCount(), 1, 10000);
    QCOMPARE(int(page->view()), int(DeviceLoginConfirmPage::View::loading));
    QSignalSpy loaded(page.data(), &DeviceLoginConfirmPage::ticketInfoLoaded);
    // Emits the frame's own signal, which stands for the user pressing back while the request is
    // under way.
    Q_EMIT page->findChild<SettingsScreenFrame*>()->backRequested();
    QTRY_VERIFY(result.has_value());
    // value_or() makes an absent inner result into an invalid QVariant, so one check covers both
    // forms of "no result". The caller can tell this from the false that the cancel button gives.
    QVERIFY(!result->value_or(QVariant()).isValid());
    // The late answer changes nothing.
    m_world->env.service.releaseHeldAnswers();
    QTRY_COMPARE(m_world->env.service.pendingRequestCount(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(loaded.size(), 0);
    QCOMPARE(int(page->view()), int(DeviceLoginConfirmPage::View::loading));
}

ZUVARO_TEST_MAIN(DevicesScreenTest)
#include "tst_devices_screen.moc"
