// The red-packet and transfer detail sheets over the service double: claiming, accepting and
// returning with their refusals and failures, the main area and the rows by record and side,
// the sender's name and letter, the red packet's look under the client's theme, and an opening
// fetch that answers after the action. Three classes, each a test of its own.
#include "app/core/i18n/server_message_localizer.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"
#include "tests/wallet_bubbles/wallet_bubbles_world.h"

#include <QAbstractButton>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace wallet_world;
using app::RedPacketDetailSheet;
using app::TransferDetailSheet;
using Area = app::RedPacketDetailSheet::MainArea;
using Tone = app::TransferDetailSheet::StatusTone;
using Rows = QList<QPair<QString, QString>>;

// Qt Test carries column values through the meta-type system, so an enum used with addColumn and
// QFETCH has to be known there. The macro belongs at global scope, outside the anonymous
// namespace. Rows needs no such line, because Qt handles QList and QPair of known types itself.
Q_DECLARE_METATYPE(Area)
Q_DECLARE_METATYPE(Tone)

namespace {

// Looks a label up by object name anywhere below the sheet. A missing label gives a null QString,
// and QCOMPARE treats null and empty strings as equal, so an expected empty text passes both for a
// label that is absent and for one that is blank. Use findChild where that difference matters.
QString labelText(const QWidget* sheet, const QString& name) {
    const auto* label = sheet->findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

}  // namespace

// What both sheets' tests share: a fresh live world per case and the sheets over its window.
class WalletSheetsCase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected texts are mostly English literals, so the language is pinned before the first
    // case. It is application-wide state, not part of the world.
    void initTestCase() { app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en); }
    // Qt Test calls this before each data row, not just once per test function, so request counts
    // and haptic counts start afresh in each row. If the world does not start, the row's test body
    // is not run.
    void init() {
        m_world = std::make_unique<WalletWorld>();
        QVERIFY(m_world->start());
    }
    // Runs after a failed row too, so a case that switched to Chinese cannot leak its language
    // into the next one. The tests never delete the sheets they make; those are built over this
    // world's window.
    void cleanup() {
        app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
        m_world.reset();
    }

protected:
    // An opening fetch held until after the action of the row's "action" column.
    void staleOpeningFetchCase();
    // The record passed here is what the sheet opens with, as a chat card would know it. The
    // service answers the opening fetch from the record given to it separately, so a test can hand
    // the two sides different states.
    RedPacketDetailSheet* redPacketSheet(const QJsonObject& record, bool isMine = false, bool isGroup = false,
                                         const QString& messageSender = u"Nick bob"_s) {
        auto* sheet =
            new RedPacketDetailSheet(m_world->container(),
                                     RedPacketDetailSheet::Input{redPacketOf(record), isMine, std::nullopt,
                                                                 isGroup, messageSender, true},
                                     &m_world->window);
        // Width 420 and bottom edge 228 + 532 = 760, the same bottom edge as the transfer sheet's
        // 266 + 494. Size and position are set before showing, so pixel checks meet a settled
        // layout.
        sheet->setGeometry(0, 228, 420, 532);
        sheet->show();
        return sheet;
    }
    // Takes the same two-sided approach as the red packet's helper: the record is the card's
    // belief, the service keeps its own. The sender's name is fixed, so a received transfer is
    // expected to read "from Nick bob".
    TransferDetailSheet* transferSheet(const QJsonObject& record, bool isMine = false) {
        auto* sheet = new TransferDetailSheet(
            m_world->container(), TransferDetailSheet::Input{transferOf(record), isMine, u"Nick bob"_s, true},
            &m_world->window);
        sheet->setGeometry(0, 266, 420, 494);
        sheet->show();
        return sheet;
    }
    // The opening fetch's answer has been applied.
    template <typename Sheet>
    bool fetched(Sheet* sheet, const QString& path, int count = 1) {
        // The order of the two waits matters. Before the request goes out nothing is pending, so
        // waiting for zero alone could succeed at once. Seeing the request counted first makes the
        // second wait mean that it was answered. The count is a minimum, so later fetches do not
        // break it.
        return m_world->settle([&] { return m_world->requests(path) >= count; }) &&
               m_world->settle([&] { return m_world->service().pendingRequestCount() == 0; });
    }

    // Set only between init and cleanup. The references the tests take to it are good for one row
    // and must not be kept beyond it.
    std::unique_ptr<WalletWorld> m_world;
};

// The red packet's sheet: claiming with its refusals and failures, the main area, and an opening
// fetch that answers after the claim.
class TstRedPacketSheet : public WalletSheetsCase {
    Q_OBJECT

private Q_SLOTS:
    void claimShowsTheShare_data();
    void claimShowsTheShare();
    void claimRefusedOrFailed_data();
    void claimRefusedOrFailed();
    void mainArea_data();
    void mainArea();
    // The body lives in the base class as a plain protected function, not as a slot. Qt Test also
    // runs inherited private slots, so as a slot it would run in every derived class, including
    // the one that supplies no action column.
    void staleOpeningFetchNeverUndoesTheAction_data();
    void staleOpeningFetchNeverUndoesTheAction();
};

// What the red packet's sheet shows: the rows, the sender's name and letter, and the look on its
// red ground.
class TstRedPacketSheetFace : public WalletSheetsCase {
    Q_OBJECT

private Q_SLOTS:
    void detailRows_data();
    void detailRows();
    void senderNameAndLetter_data();
    void senderNameAndLetter();
    void textsAndOpenButtonOnTheRedGround_data();
    void textsAndOpenButtonOnTheRedGround();
};

// The transfer's sheet: accepting and returning, the refusals, both sides by status, the id and
// the note; the stale opening fetch after an accept or a return.
class TstTransferSheet : public WalletSheetsCase {
    Q_OBJECT

private Q_SLOTS:
    void staleOpeningFetchNeverUndoesTheAction_data();
    void staleOpeningFetchNeverUndoesTheAction();
    void acceptAndReturn_data();
    void acceptAndReturn();
    // Has no matching _data slot, so it runs once; its two refusals share one sheet and depend on
    // their order.
    void refusedAcceptFetchesAgainRefusedReturnDoesNot();
    void transferSides_data();
    void transferSides();
    void transferIdAndNote_data();
    void transferIdAndNote();
};

// ---- the red packet -----------------------------------------------------------------------------

void TstRedPacketSheet::claimShowsTheShare_data() {
    // Column names and types must match the QFETCH lines of the test exactly; Qt Test checks this
    // at run time, not when compiling.
    QTest::addColumn<bool>("withAmount");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the service's share") << true << u"¥5.00"_s;
    // A successful answer that lacks the amount still counts as claimed, and the sheet shows zero
    // instead of an error or an empty label.
    QTest::newRow("an answer without amount") << false << u"¥0.00"_s;
}

void TstRedPacketSheet::claimShowsTheShare() {
    QFETCH(bool, withAmount);
    QFETCH(QString, shown);
    WalletWorld& world = *m_world;
    const QJsonObject record = redPacketJson(u"rp1"_s);
    testing::addFakeRedPacket(world.service(), record);
    // The script replaces only the claim's answer, by method and full path, with a success holding
    // an empty object. The opening fetch still gets the record added above.
    if (!withAmount) {
        testing::Script script;
        script.method = "POST";
        script.path = u"/api/v1/wallet/red-packet/rp1/claim"_s;
        script.reply = testing::FakeReply::ok(QJsonObject{});
        world.service().addScript(script);
    }
    RedPacketDetailSheet* sheet = redPacketSheet(record);
    // The opening fetch is finished before the tap, so that its answer cannot redraw the sheet
    // halfway through the claim checks.
    QVERIFY(fetched(sheet, u"/wallet/red-packet/rp1"_s));
    auto* open = sheet->findChild<QAbstractButton*>(u"red_packet_open"_s);
    QVERIFY(open);
    // Read before the first tap and compared at the end: one more than this means that two taps
    // gave a single medium haptic.
    const int medium = world.haptics.global.mediumCount();
    QTest::mouseClick(open, Qt::LeftButton);
    // Checked straight after the click with no event loop in between, so the claiming state has to
    // be set synchronously. That is what lets the second tap be ignored.
    QVERIFY(sheet->isClaiming());
    // A second tap while the claim runs does nothing.
    QTest::mouseClick(sheet->findChild<QAbstractButton*>(u"red_packet_open"_s), Qt::LeftButton);
    QVERIFY(world.settle([&] { return sheet->isClaimed(); }));
    // The count is exact: a second tap that got through would make it 2, even if the sheet ended
    // up looking the same.
    QCOMPARE(world.requests(u"/wallet/red-packet/rp1/claim"_s, "POST"), 1);
    QCOMPARE(sheet->mainArea(), Area::claimed);
    QCOMPARE(labelText(sheet, u"red_packet_amount"_s), shown);
    QCOMPARE(labelText(sheet, u"red_packet_caption"_s), u"Added to balance"_s);
    QCOMPARE(world.haptics.global.mediumCount(), medium + 1);
}

void TstRedPacketSheet::claimRefusedOrFailed_data() {
    // A bare int selects how the service is set up in the test; a new kind needs its own branch
    // there, or it falls into the dropped connection.
    QTest::addColumn<int>("kind");  // 0 the service's own refusal, 1 a refusal without a text, 2 no answer
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("fetchesAgain");
    // The expected text goes through the same localizer as the application code, given the
    // service's Chinese message and the fallbacks in English, simplified and traditional order.
    // The row thus follows the localizer's table rather than repeating its wording.
    QTest::newRow("fully claimed") << 0
                                   << app::localizeServerMessage(
                                          u"红包已领完"_s,
                                          {u"Failed to claim"_s, u"领取失败"_s, u"領取失敗"_s})
                                   << true;
    // With an empty message the fallback itself is shown, the first of the three texts in the row
    // above.
    QTest::newRow("no message") << 1 << u"Failed to claim"_s << true;
    // Without an answer the text differs and no new fetch follows, unlike a refusal, which tells
    // the sheet that its record may be out of date.
    QTest::newRow("no answer") << 2 << u"Failed to claim, please try again"_s << false;
}

void TstRedPacketSheet::claimRefusedOrFailed() {
    QFETCH(int, kind);
    QFETCH(QString, error);
    QFETCH(bool, fetchesAgain);
    WalletWorld& world = *m_world;
    QJsonObject record = redPacketJson(u"rp2"_s);
    testing::addFakeRedPacket(world.service(), record);
    const QString claim = u"/api/v1/wallet/red-packet/rp2/claim"_s;
    // Kind 0 alters only the remaining count and leaves the status alone, so the open button stays
    // and the refusal has to come from the claim. Kind 1 scripts an error code with an empty
    // message. Kind 2 drops the connection persistently, because a single drop would be cured by
    // the retry.
    if (kind == 0)
        testing::addFakeRedPacket(world.service(), redPacketJson(u"rp2"_s, {{u"remaining_count"_s, 0}}));
    else if (kind == 1)
        world.service().scriptCode(claim, 1, QString());
    else
        world.service().scriptDrop(claim, testing::Script::kPersistent);
    RedPacketDetailSheet* sheet = redPacketSheet(record);
    QVERIFY(fetched(sheet, u"/wallet/red-packet/rp2"_s));
    if (kind == 0)  // the answer still says active, as the card believed
        testing::addFakeRedPacket(world.service(), redPacketJson(u"rp2"_s, {{u"remaining_count"_s, 0}}));
    QTest::mouseClick(sheet->findChild<QAbstractButton*>(u"red_packet_open"_s), Qt::LeftButton);
    // A dropped connection is retried on the clock before it counts as a failure.
    QVERIFY(world.until([&] { return !sheet->isClaiming(); }, 60s, 100ms));
    // The error is optional; value_or turns an absent one into an empty string, which fails the
    // comparison instead of dereferencing nothing.
    QCOMPARE(sheet->errorText().value_or(QString()), error);
    QVERIFY(!sheet->isClaimed());
    // Waits for the second fetch to be counted before waiting for quiet, since nothing may be
    // pending yet when the claim ends.
    if (fetchesAgain)
        QVERIFY(world.settle([&] { return world.requests(u"/wallet/red-packet/rp2"_s) == 2; }));
    QVERIFY(world.settle([&] { return world.service().pendingRequestCount() == 0; }));
    // Checked once all is quiet, so it proves both directions: a refusal fetches exactly once
    // more, 1 + 1 = 2, and a lost connection leaves the count at 1.
    QCOMPARE(world.requests(u"/wallet/red-packet/rp2"_s), fetchesAgain ? 2 : 1);
    // In kinds 1 and 2 the stored record did not change, so the packet must stay open for another
    // try, with the error shown beside it. Kind 0 leaves these two checks out.
    if (kind != 0) {
        QCOMPARE(sheet->mainArea(), Area::open);
        QCOMPARE(labelText(sheet, u"red_packet_error"_s), error);
    }
}

void TstRedPacketSheet::mainArea_data() {
    QTest::addColumn<bool>("isMine");
    QTest::addColumn<bool>("isGroup");
    QTest::addColumn<QString>("status");
    QTest::addColumn<Area>("area");
    QTest::addColumn<QString>("caption");
    // The first two rows differ only in the group flag: one's own active packet is merely "Sent"
    // in a one-to-one chat, but in a group its sender may open it as well.
    QTest::newRow("own, one-to-one") << true << false << u"active"_s << Area::sent << u"Sent"_s;
    QTest::newRow("own, in a group") << true << true << u"active"_s << Area::open << QString();
    QTest::newRow("another's, open") << false << false << u"active"_s << Area::open << QString();
    // From here the status decides the area. Both rows are another person's packet, and each
    // closed state has a caption of its own.
    QTest::newRow("fully claimed") << false << false << u"finished"_s << Area::fullyClaimed
                                   << u"Red packet fully claimed"_s;
    QTest::newRow("expired") << false << true << u"expired"_s << Area::expired << u"Red packet expired"_s;
}

void TstRedPacketSheet::mainArea() {
    QFETCH(bool, isMine);
    QFETCH(bool, isGroup);
    QFETCH(QString, status);
    QFETCH(Area, area);
    QFETCH(QString, caption);
    WalletWorld& world = *m_world;
    // An amount of 8.8 shows that the sent area formats with two decimals, giving "¥8.80".
    const QJsonObject record = redPacketJson(u"rp3"_s, {{u"status"_s, status}, {u"total_amount"_s, 8.8}});
    testing::addFakeRedPacket(world.service(), record);
    RedPacketDetailSheet* sheet = redPacketSheet(record, isMine, isGroup);
    QVERIFY(fetched(sheet, u"/wallet/red-packet/rp3"_s));
    QCOMPARE(sheet->mainArea(), area);
    QCOMPARE(labelText(sheet, u"red_packet_caption"_s), caption);
    // Holds in both directions: the button must exist in the open area and must be absent in the
    // sent, fully claimed and expired ones.
    QCOMPARE(sheet->findChild<QAbstractButton*>(u"red_packet_open"_s) != nullptr, area == Area::open);
    if (area == Area::sent)
        QCOMPARE(labelText(sheet, u"red_packet_amount"_s), u"¥8.80"_s);
    if (isMine)
        QCOMPARE(sheet->titleText(), isGroup ? u"My Group Red Packet"_s : u"My Red Packet"_s);
}

void TstRedPacketSheetFace::detailRows_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("remaining");
    QTest::addColumn<Rows>("rows");
    // The claimed figure is derived from what is left: 5 in all less 2 remaining gives "3/5". A
    // lucky packet with more than one share also gets a type row.
    QTest::newRow("lucky 5, 2 left") << u"en"_s << u"lucky"_s << 5 << 2
                                     << Rows{{u"Amount"_s, u"¥10.00"_s},
                                             {u"Count"_s, u"5"_s},
                                             {u"Claimed"_s, u"3/5"_s},
                                             {u"Type"_s, u"Lucky Red Packet"_s}};
    // The same record in simplified Chinese, where the count and the claimed figure also carry a
    // unit after the number.
    QTest::newRow("lucky 5, 2 left, simplified") << u"zh_CN"_s << u"lucky"_s << 5 << 2
                                                 << Rows{{u"红包金额"_s, u"¥10.00"_s},
                                                         {u"红包个数"_s, u"5个"_s},
                                                         {u"已领取"_s, u"3/5个"_s},
                                                         {u"类型"_s, u"拼手气红包"_s}};
    // A normal packet has no type row. Here 3 less 3 remaining gives a claimed figure of 0 out of
    // 3, so an untouched packet still shows that row.
    QTest::newRow("normal 3, traditional")
        << u"zh_TW"_s << u"normal"_s << 3 << 3
        << Rows{{u"紅包金額"_s, u"¥10.00"_s}, {u"紅包個數"_s, u"3個"_s}, {u"已領取"_s, u"0/3個"_s}};
    // With a single share both the claimed row and the type row drop out, even though the packet
    // is lucky.
    QTest::newRow("a count of 1, lucky")
        << u"en"_s << u"lucky"_s << 1 << 1 << Rows{{u"Amount"_s, u"¥10.00"_s}, {u"Count"_s, u"1"_s}};
}

void TstRedPacketSheetFace::detailRows() {
    QFETCH(QString, language);
    QFETCH(QString, type);
    QFETCH(int, count);
    QFETCH(int, remaining);
    QFETCH(Rows, rows);
    // Switched before the sheet is built, so its texts are made in this language from the start;
    // cleanup puts English back.
    app::AppLocalizations::setCurrentLanguage(app::appLanguageFromCode(language));
    WalletWorld& world = *m_world;
    const QJsonObject record = redPacketJson(
        u"rp4"_s, {{u"type"_s, type}, {u"total_count"_s, count}, {u"remaining_count"_s, remaining}});
    testing::addFakeRedPacket(world.service(), record);
    RedPacketDetailSheet* sheet = redPacketSheet(record);
    QVERIFY(fetched(sheet, u"/wallet/red-packet/rp4"_s));
    // Compares the sheet's own list first, then the labels drawn from it, so a failure tells wrong
    // data from wrong drawing.
    QCOMPARE(sheet->detailRows(), rows);
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(labelText(sheet, u"detail_label_%1"_s.arg(i)), rows[i].first);
        QCOMPARE(labelText(sheet, u"detail_value_%1"_s.arg(i)), rows[i].second);
    }
    // Looks one past the last index: with four rows, 0 to 3, there must be no text at
    // detail_label_4.
    QCOMPARE(labelText(sheet, u"detail_label_%1"_s.arg(rows.size())), QString());
}

void TstRedPacketSheetFace::senderNameAndLetter_data() {
    QTest::addColumn<bool>("isMine");
    QTest::addColumn<QString>("recordName");
    QTest::addColumn<QString>("messageSender");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("letter");
    QTest::newRow("a name") << false << u"Carol"_s << u"Nick bob"_s << u"Carol's red packet"_s << u"C"_s;
    // Title and letter fall back differently. Without a name in the record the title becomes the
    // generic "Friend's", while the letter is still taken from the message's sender, "Nick bob"
    // giving N.
    QTest::newRow("no name: the message's sender")
        << false << QString() << u"Nick bob"_s << u"Friend's red packet"_s << u"N"_s;
    QTest::newRow("no name anywhere")
        << false << QString() << QString() << u"Friend's red packet"_s << u"?"_s;
    // One's own packet shows "Me" in the avatar instead of a first letter or the question mark.
    QTest::newRow("own, no name") << true << QString() << QString() << u"My Red Packet"_s << u"Me"_s;
}

void TstRedPacketSheetFace::senderNameAndLetter() {
    QFETCH(bool, isMine);
    QFETCH(QString, recordName);
    QFETCH(QString, messageSender);
    QFETCH(QString, title);
    QFETCH(QString, letter);
    WalletWorld& world = *m_world;
    // A null QString goes into the JSON as an empty string, so these rows test a blank name field,
    // not one that is left out.
    const QJsonObject record = redPacketJson(u"rp5"_s, {{u"sender_name"_s, recordName}});
    testing::addFakeRedPacket(world.service(), record);
    RedPacketDetailSheet* sheet = redPacketSheet(record, isMine, false, messageSender);
    QVERIFY(fetched(sheet, u"/wallet/red-packet/rp5"_s));
    QCOMPARE(sheet->titleText(), title);
    QCOMPARE(labelText(sheet, u"red_packet_title"_s), title);
    QCOMPARE(sheet->avatarLetter(), letter);
    QVERIFY(sheet->findChild<QWidget*>(u"red_packet_avatar_letter"_s));
}

void TstRedPacketSheetFace::textsAndOpenButtonOnTheRedGround_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::newRow("en, light") << u"en"_s << false;
    QTest::newRow("en, dark") << u"en"_s << true;
    QTest::newRow("zh_CN, light") << u"zh_CN"_s << false;
    QTest::newRow("zh_TW, dark") << u"zh_TW"_s << true;
}

// Under the client's own look, in both themes: the title and the greeting are drawn light on
// the red ground, and the gold "Open" button (100 across) holds its whole label, whose ink
// keeps clear of the button's rim.
void TstRedPacketSheetFace::textsAndOpenButtonOnTheRedGround() {
    QFETCH(QString, language);
    QFETCH(bool, dark);
    app::AppLocalizations::setCurrentLanguage(app::appLanguageFromCode(language));
    // A named object on purpose: it has to outlive the sheet's drawing and the grab, whereas an
    // unnamed temporary would be gone at the end of this statement.
    const testing::ClientAppearance appearance(dark);
    WalletWorld& world = *m_world;
    const QJsonObject record = redPacketJson(u"rp9"_s);
    testing::addFakeRedPacket(world.service(), record);
    RedPacketDetailSheet* sheet = redPacketSheet(record);
    QVERIFY(fetched(sheet, u"/wallet/red-packet/rp9"_s));
    // Lets posted layout and style events run before the picture is taken.
    QCoreApplication::processEvents();
    // The loops below index this image with widget coordinates, which fit its pixels at a device
    // pixel ratio of 1.
    const QImage picture = sheet->grab().toImage();
    for (const QString& name : {u"red_packet_title"_s, u"red_packet_greeting"_s}) {
        auto* label = sheet->findChild<QLabel*>(name);
        QVERIFY(label);
        const QRect area(label->mapTo(sheet, QPoint(0, 0)), label->size());
        // The two extremes start at the opposite ends of the 0 to 1 range, so the first pixel
        // replaces both.
        qreal darkest = 1;
        qreal lightest = 0;
        // QRect's bottom is top + height - 1, hence the <= here and for right below: a label 20
        // high from y 10 covers 10 to 29.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const qreal lightness = picture.pixelColor(x, y).lightnessF();
                darkest = std::min(darkest, lightness);
                lightest = std::max(lightest, lightness);
            }
        }
        // Nothing darker than the red ground, and the ink near white.
        QVERIFY2(darkest > 0.55, qPrintable(u"%1: %2"_s.arg(name).arg(darkest)));
        // Text edges are blended with the ground, so only the lightest pixel is asked to be near
        // white. This also fails if no text was drawn at all.
        QVERIFY2(lightest > 0.9, qPrintable(u"%1: %2"_s.arg(name).arg(lightest)));
    }
    auto* open = sheet->findChild<QAbstractButton*>(u"red_packet_open"_s);
    QVERIFY(open);
    // The centre and the ring distances below are built on a size of exactly 100, so it is pinned
    // first.
    QCOMPARE(open->size(), QSize(100, 100));
    const QPoint origin = open->mapTo(sheet, QPoint(0, 0));
    const QPointF centre(origin.x() + 50.0, origin.y() + 50.0);
    int inked = 0;
    for (int y = origin.y(); y < origin.y() + 100; ++y) {
        for (int x = origin.x(); x < origin.x() + 100; ++x) {
            // Measured from the middle of the pixel, hence the 0.5: columns 49 and 50 both lie 0.5
            // from the centre. The ring from 40 to 45 is checked as rim and the disc below 36 as
            // label. Pixels between them, or further out towards the edge and corners, are not
            // judged.
            const qreal distance = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
            const QColor colour = picture.pixelColor(x, y);
            // Only the green channel is compared. Gold has 0xD7 (215), above the limit of 0xC8
            // (200), and the ink has 0x86 (134), below 0xA0 (160). An even blend of both, about
            // 174, fails in the rim but is not counted as ink in the disc.
            if (distance >= 40 && distance <= 45) {
                // The rim is plain gold (#FFD700): no ink of the label (#B8860B) reaches it.
                QVERIFY2(
                    colour.green() > 0xC8,
                    qPrintable(u"(%1, %2) %3"_s.arg(x - origin.x()).arg(y - origin.y()).arg(colour.name())));
            } else if (distance < 36 && colour.green() < 0xA0) {
                ++inked;
            }
        }
    }
    // And the label is there.
    QVERIFY(inked > 20);
}

void TstRedPacketSheet::staleOpeningFetchNeverUndoesTheAction_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("claim") << u"claim"_s;
}

// Qt Test finds data by slot name within the test class, so each class supplies its own rows and
// hands over to the shared body, whose QFETCH reads whichever row is current.
void TstRedPacketSheet::staleOpeningFetchNeverUndoesTheAction() {
    staleOpeningFetchCase();
}

void TstTransferSheet::staleOpeningFetchNeverUndoesTheAction_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("accept") << u"accept"_s;
    QTest::newRow("return") << u"return"_s;
}

void TstTransferSheet::staleOpeningFetchNeverUndoesTheAction() {
    staleOpeningFetchCase();
}

void WalletSheetsCase::staleOpeningFetchCase() {
    // The value must be "claim", "accept" or "return"; the branches below treat whatever is
    // neither claim nor accept as a return.
    QFETCH(QString, action);
    WalletWorld& world = *m_world;
    const bool claim = action == u"claim"_s;
    const QString id = u"held-1"_s;
    // Request counts use the path without the /api/v1 prefix, while scripts need the full one,
    // which is why it is added when the answer is held.
    const QString path = claim ? u"/wallet/red-packet/"_s + id : u"/wallet/transfer/"_s + id;
    if (claim)
        testing::addFakeRedPacket(world.service(), redPacketJson(id));
    else
        testing::addFakeTransfer(world.service(), transferJson(id));
    // The opening fetch reads the open record and its answer is held until after the action.
    world.service().scriptHoldAnswer(u"/api/v1"_s + path);
    // The two sheet classes are different pointer types, so both arms are cast to QWidget to give
    // the conditional a common type. The claim flag later decides which way to cast back.
    QWidget* sheet = claim ? static_cast<QWidget*>(redPacketSheet(redPacketJson(id)))
                           : static_cast<QWidget*>(transferSheet(transferJson(id)));
    // The click waits until the answer is really held. Acting sooner could let the fetch read the
    // record after the action, and the answer would no longer be stale.
    QVERIFY(world.settle([&] { return world.service().heldAnswerCount() == 1; }));
    const QString button =
        claim ? u"red_packet_open"_s : (action == u"accept"_s ? u"transfer_accept"_s : u"transfer_return"_s);
    QTest::mouseClick(sheet->findChild<QAbstractButton*>(button), Qt::LeftButton);
    // Kept as a lambda because the same question is asked twice: once after the action, and again
    // after the stale answer has arrived.
    const auto done = [&] {
        if (claim)
            return static_cast<RedPacketDetailSheet*>(sheet)->isClaimed();
        auto* transfer = static_cast<TransferDetailSheet*>(sheet);
        return action == u"accept"_s ? transfer->isAccepted() : transfer->isReturned();
    };
    QVERIFY(world.settle(done));
    // The fetch after the action, then the stale answer.
    QVERIFY(world.settle([&] { return world.requests(path) == 2; }));
    // Exactly one answer was held back, the opening one; the fetch following the action went
    // through on its own.
    QCOMPARE(world.service().releaseHeldAnswers(), 1);
    QVERIFY(world.settle([&] { return world.service().pendingRequestCount() == 0; }));
    // One more pass of the event loop, so that anything queued by the late answer has run before
    // the state is read.
    QTest::qWait(0);
    QVERIFY(done());
    // The flag alone is not enough: a stale pending record could also bring the button back, so
    // its absence is checked too.
    QVERIFY(!sheet->findChild<QAbstractButton*>(button));
}

// ---- the transfer -------------------------------------------------------------------------------

void TstTransferSheet::acceptAndReturn_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("accept") << true;
    QTest::newRow("return") << false;
}

void TstTransferSheet::acceptAndReturn() {
    QFETCH(bool, accept);
    WalletWorld& world = *m_world;
    const QJsonObject record = transferJson(u"tf1"_s);
    testing::addFakeTransfer(world.service(), record);
    TransferDetailSheet* sheet = transferSheet(record);
    QVERIFY(fetched(sheet, u"/wallet/transfer/tf1"_s));
    QVERIFY(sheet->showsButtons());
    QCOMPARE(sheet->statusText(), u"Pending"_s);
    QCOMPARE(sheet->statusColor(), QColor(0xFF, 0xA9, 0x40));
    QCOMPARE(labelText(sheet, u"transfer_party"_s), u"Transfer from Nick bob"_s);
    // Both actions are expected to give one medium haptic, so the count is taken just before the
    // click.
    const int medium = world.haptics.global.mediumCount();
    QTest::mouseClick(
        sheet->findChild<QAbstractButton*>(accept ? u"transfer_accept"_s : u"transfer_return"_s),
        Qt::LeftButton);
    // Busy has to be set within the click itself; the two waits after it cover first the action
    // and then whatever request follows it.
    QVERIFY(sheet->isBusy());
    QVERIFY(world.settle([&] { return !sheet->isBusy(); }));
    QVERIFY(world.settle([&] { return world.service().pendingRequestCount() == 0; }));
    QCOMPARE(world.haptics.global.mediumCount(), medium + 1);
    QVERIFY(!sheet->showsButtons());
    QVERIFY(!sheet->findChild<QAbstractButton*>(u"transfer_accept"_s));
    if (accept) {
        QVERIFY(sheet->isAccepted());
        QVERIFY(sheet->findChild<QWidget*>(u"transfer_header_green"_s));
        QCOMPARE(labelText(sheet, u"transfer_status"_s), u"Received"_s);
        QCOMPARE(sheet->statusColor(), QColor(0x07, 0xC1, 0x60));
        QCOMPARE(sheet->receivedStripText(), u"Received ¥12.50"_s);
        QVERIFY(sheet->findChild<QWidget*>(u"transfer_received_strip"_s));
        // Reads the service's own record, so the check covers what was sent and not just what the
        // sheet displays.
        QCOMPARE(testing::fakeTransfer(world.service(), u"tf1"_s).value(u"status"_s).toString(),
                 u"accepted"_s);
    } else {
        QVERIFY(sheet->isReturned());
        QVERIFY(sheet->findChild<QWidget*>(u"transfer_header_orange"_s));
        QCOMPARE(labelText(sheet, u"transfer_status"_s), u"Returned"_s);
        QCOMPARE(sheet->statusTone(), Tone::returned);
        // For a return, the tone is compared in full but only the red channel of the colour is
        // fixed.
        QCOMPARE(sheet->statusColor().red(), 0xF4);
        QVERIFY(sheet->receivedStripText().isEmpty());
        // The sheet calls this state returned, while the service stores it as "rejected"; the
        // status text and the stored value must not be mixed up.
        QCOMPARE(testing::fakeTransfer(world.service(), u"tf1"_s).value(u"status"_s).toString(),
                 u"rejected"_s);
    }
}

void TstTransferSheet::refusedAcceptFetchesAgainRefusedReturnDoesNot() {
    WalletWorld& world = *m_world;
    const QJsonObject record = transferJson(u"tf2"_s);
    testing::addFakeTransfer(world.service(), record);
    TransferDetailSheet* sheet = transferSheet(record);
    QVERIFY(fetched(sheet, u"/wallet/transfer/tf2"_s));

    // Returning goes through the reject endpoint. The empty message makes the sheet fall back to
    // its own text.
    world.service().scriptCode(u"/api/v1/wallet/transfer/tf2/reject"_s, 1, QString());
    QTest::mouseClick(sheet->findChild<QAbstractButton*>(u"transfer_return"_s), Qt::LeftButton);
    QVERIFY(world.settle([&] { return !sheet->isBusy(); }));
    QCOMPARE(sheet->errorText().value_or(QString()), u"Failed to return transfer"_s);
    // A fetch that wrongly followed the refusal would show only after some event processing, so
    // the count of 1 is read after things are quiet and events have been handled.
    QVERIFY(world.settle([&] { return world.service().pendingRequestCount() == 0; }));
    QCoreApplication::processEvents();
    QCOMPARE(world.requests(u"/wallet/transfer/tf2"_s), 1);
    // The second half needs these buttons: the return is tried first because the expired record
    // fetched after the accept removes them.
    QVERIFY(sheet->showsButtons());

    // Meanwhile the transfer lapsed: the refusal's fetch shows it and the buttons go.
    testing::addFakeTransfer(world.service(), transferJson(u"tf2"_s, {{u"status"_s, u"expired"_s}}));
    // Nothing has been fetched since the service's record changed, so the sheet still offers to
    // accept. The refusal comes from the service's expired record, not from a script.
    QTest::mouseClick(sheet->findChild<QAbstractButton*>(u"transfer_accept"_s), Qt::LeftButton);
    QVERIFY(world.settle([&] { return world.requests(u"/wallet/transfer/tf2"_s) == 2; }));
    QVERIFY(world.settle([&] { return world.service().pendingRequestCount() == 0 && !sheet->isBusy(); }));
    QCOMPARE(sheet->errorText().value_or(QString()),
             app::localizeServerMessage(u"转账已过期"_s,
                                        {u"Failed to accept transfer"_s, u"收款失败"_s, u"收款失敗"_s}));
    // Retries for a while, as the new status may reach the sheet slightly after the request is
    // finished.
    QTRY_COMPARE(sheet->statusText(), u"Expired"_s);
    QVERIFY(!sheet->showsButtons());
    // The fetch that follows must not wipe the refusal's text. Dereferencing the optional is fine
    // here because the comparison above has already found a non-empty text in it.
    QCOMPARE(labelText(sheet, u"transfer_error"_s), *sheet->errorText());
}

void TstTransferSheet::transferSides_data() {
    QTest::addColumn<bool>("isMine");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<Tone>("tone");
    QTest::addColumn<bool>("green");
    QTest::addColumn<QString>("strip");
    QTest::addColumn<QString>("party");
    // The tone follows the status and not the side: the sender sees the actionable colour for a
    // pending transfer, though there are no buttons to press.
    QTest::newRow("sender, pending") << true << u"pending"_s << u"Pending"_s << Tone::actionable << false
                                     << QString() << u"Transfer to Nick alice"_s;
    // The sender gets the same "Received" status, green header and strip as the person who
    // accepted.
    QTest::newRow("sender, accepted") << true << u"accepted"_s << u"Received"_s << Tone::received << true
                                      << u"Received ¥12.50"_s << u"Transfer to Nick alice"_s;
    QTest::newRow("sender, expired") << true << u"expired"_s << u"Expired"_s << Tone::inactive << false
                                     << QString() << u"Transfer to Nick alice"_s;
    QTest::newRow("receiver, expired") << false << u"expired"_s << u"Expired"_s << Tone::inactive << false
                                       << QString() << u"Transfer from Nick bob"_s;
}

void TstTransferSheet::transferSides() {
    QFETCH(bool, isMine);
    QFETCH(QString, status);
    QFETCH(QString, shown);
    QFETCH(Tone, tone);
    QFETCH(bool, green);
    QFETCH(QString, strip);
    QFETCH(QString, party);
    WalletWorld& world = *m_world;
    // The card still showed it pending; the server knows better.
    testing::addFakeTransfer(world.service(), transferJson(u"tf3"_s, {{u"status"_s, status}}));
    // Opened with the maker's default record, so the expected status can only come from the fetch;
    // the pending row is the one where both sides agree.
    TransferDetailSheet* sheet = transferSheet(transferJson(u"tf3"_s), isMine);
    QVERIFY(fetched(sheet, u"/wallet/transfer/tf3"_s));
    QTRY_COMPARE(sheet->statusText(), shown);
    QCOMPARE(sheet->statusTone(), tone);
    // Only the grey and the orange are compared here; the received tone's colour is covered by the
    // accept case.
    if (tone == Tone::inactive)
        QCOMPARE(sheet->statusColor(), QColor(0x9E, 0x9E, 0x9E));
    if (tone == Tone::actionable)
        QCOMPARE(sheet->statusColor(), QColor(0xFF, 0xA9, 0x40));
    QVERIFY(!sheet->showsButtons());
    QVERIFY(!sheet->findChild<QAbstractButton*>(u"transfer_accept"_s));
    QVERIFY(!sheet->findChild<QAbstractButton*>(u"transfer_return"_s));
    // Checks the sheet's answer and the widget separately, so the flag cannot say green while
    // another header is drawn.
    QCOMPARE(sheet->headerIsGreen(), green);
    QCOMPARE(sheet->findChild<QWidget*>(u"transfer_header_green"_s) != nullptr, green);
    QCOMPARE(sheet->receivedStripText(), strip);
    QCOMPARE(labelText(sheet, u"transfer_party"_s), party);
}

void TstTransferSheet::transferIdAndNote_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QJsonValue>("remark");
    QTest::addColumn<Rows>("rows");
    // Worked out in the machine's own time zone, as the sheet shows local time; a fixed text would
    // pass in one zone only.
    const QString time =
        QDateTime::fromString(kCreated, Qt::ISODate).toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s);
    // Sixteen characters is the longest id shown whole. A seventeenth, as in the next row, cuts it
    // to the first 16 followed by "...".
    QTest::newRow("16 characters, a note") << u"ABCDEFGHIJKLMNOP"_s << QJsonValue(u"Lunch"_s)
                                           << Rows{{u"Status"_s, u"Pending"_s},
                                                   {u"Transfer Note"_s, u"Lunch"_s},
                                                   {u"Transfer Time"_s, time},
                                                   {u"Transfer ID"_s, u"ABCDEFGHIJKLMNOP"_s}};
    QTest::newRow("17 characters, an empty note") << u"ABCDEFGHIJKLMNOPQ"_s << QJsonValue(QString())
                                                  << Rows{{u"Status"_s, u"Pending"_s},
                                                          {u"Transfer Time"_s, time},
                                                          {u"Transfer ID"_s, u"ABCDEFGHIJKLMNOP..."_s}};
    // The remark here is JSON null, while the row above sends an empty string. Both must leave out
    // the note row instead of showing it blank.
    QTest::newRow("no note") << u"T1"_s << QJsonValue()
                             << Rows{{u"Status"_s, u"Pending"_s},
                                     {u"Transfer Time"_s, time},
                                     {u"Transfer ID"_s, u"T1"_s}};
}

void TstTransferSheet::transferIdAndNote() {
    QFETCH(QString, id);
    QFETCH(QJsonValue, remark);
    QFETCH(Rows, rows);
    WalletWorld& world = *m_world;
    const QJsonObject record = transferJson(id, {{u"remark"_s, remark}});
    testing::addFakeTransfer(world.service(), record);
    TransferDetailSheet* sheet = transferSheet(record);
    // The request carries the whole id, even the one of 17 characters: the shortening is for
    // display only.
    QVERIFY(fetched(sheet, u"/wallet/transfer/"_s + id));
    QCOMPARE(sheet->rows(), rows);
    // Value labels are numbered from 0, so four rows end at transfer_value_3 and three at
    // transfer_value_2. The last one holds the id, the row most likely to be cut.
    QCOMPARE(labelText(sheet, u"transfer_value_%1"_s.arg(rows.size() - 1)), rows.last().second);
}

// A new test class needs its own line here. The moc include has to stay below the class
// definitions, because classes with Q_OBJECT in a source file need their generated code compiled
// into that same file.
ZUVARO_TEST_MAIN(TstRedPacketSheet)
ZUVARO_TEST_MAIN(TstRedPacketSheetFace)
ZUVARO_TEST_MAIN(TstTransferSheet)
#include "tst_wallet_sheets.moc"
