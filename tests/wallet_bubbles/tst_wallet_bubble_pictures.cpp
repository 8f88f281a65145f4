// Pictures of the live wallet cards and their sheets for review, in English and simplified
// Chinese, light and dark: red packets unclaimed, claimed, the user's own in a one-to-one chat
// and a lucky one in a group with its rows; transfers pending for the recipient, accepted,
// returned and pending as the sender sees it.
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"
#include "tests/wallet_bubbles/wallet_bubbles_world.h"

#include <QAbstractButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace wallet_world;
using app::MessageItemType;

// One picture run per row of the shared screenshot table, which supplies the language and the
// light or dark look. The slot builds a whole world for each row, so no row sees the claim made in
// the one before.
class TstWalletBubblePictures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The language is set for the whole process. Putting English back here also covers a run that
    // a failed check ended early.
    void cleanup() { app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en); }
    void pictures_data() { testing::addScreenshotRows(); }
    void pictures();
};

void TstWalletBubblePictures::pictures() {
    // The row's tag becomes the suffix of each file name below, which keeps the pictures of the
    // different rows apart.
    QFETCH(app::AppLanguage, language);
    QFETCH(bool, dark);
    app::AppLocalizations::setCurrentLanguage(language);
    testing::ClientAppearance appearance(dark);
    WalletWorld world;
    QVERIFY(world.start());
    const QString folder = testing::screenshotFolder(u"wallet_bubbles"_s);
    const QString suffix = QString::fromLatin1(QTest::currentDataTag());
    testing::FakeService& service = world.service();

    // The records differ from the default of redPacketJson() just in the fields named here. This
    // one keeps all the defaults and stands for a packet the user can still open.
    const QJsonObject unclaimed = redPacketJson(u"p-open"_s);
    const QJsonObject claimed =
        redPacketJson(u"p-claimed"_s, {{u"remaining_count"_s, 1}, {u"remaining_amount"_s, 5.0}});
    // 20001 is the signed-in user, Alice, so naming her as the sender makes this her own packet.
    const QJsonObject own = redPacketJson(u"p-own"_s, {{u"sender_id"_s, u"20001"_s},
                                                       {u"sender_name"_s, u"Nick alice"_s},
                                                       {u"total_amount"_s, 88.0},
                                                       {u"total_count"_s, 1},
                                                       {u"remaining_count"_s, 1}});
    const QJsonObject lucky = redPacketJson(u"p-lucky"_s, {{u"type"_s, u"lucky"_s},
                                                           {u"total_count"_s, 5},
                                                           {u"remaining_count"_s, 2},
                                                           {u"total_amount"_s, 50.0}});
    // The double must know the records before a card or a sheet asks for them, or the look-ups
    // would find nothing to show.
    for (const QJsonObject& record : {unclaimed, claimed, own, lucky})
        testing::addFakeRedPacket(service, record);
    const QJsonObject pending = transferJson(u"t-pending"_s);
    const QJsonObject accepted = transferJson(u"t-accepted"_s, {{u"status"_s, u"accepted"_s}});
    const QJsonObject returned = transferJson(u"t-returned"_s, {{u"status"_s, u"rejected"_s}});
    // Both ends are turned round, with Alice as sender and Bob as receiver, while the status stays
    // at its default. That gives the sender's view of a pending transfer.
    const QJsonObject sent = transferJson(u"t-sent"_s, {{u"sender_id"_s, u"20001"_s},
                                                        {u"sender_name"_s, u"Nick alice"_s},
                                                        {u"receiver_id"_s, u"20002"_s},
                                                        {u"receiver_name"_s, u"Nick bob"_s}});
    for (const QJsonObject& record : {pending, accepted, returned, sent})
        testing::addFakeTransfer(service, record);

    // The cards in a column, the server's status fetched.
    QWidget column;
    // The column is made after the world and so destroyed before it. Its rows go with it while the
    // container they were given still exists.
    column.resize(420, 900);
    auto* layout = new QVBoxLayout(&column);
    // Plain pointers for the wait below; the column owns the rows.
    QList<app::MessageBubble*> rows;
    const auto add = [&](const QString& id, MessageItemType type, const QJsonObject& record, bool mine,
                         bool group) {
        app::MessageBubble::Options options;
        options.message = world.message(id, type, text(record), mine);
        options.isGroup = group;
        auto* row = new app::MessageBubble(world.container(), options, &column);
        layout->addWidget(row);
        rows.append(row);
    };
    add(u"c1"_s, MessageItemType::redPacket, unclaimed, false, false);
    add(u"c2"_s, MessageItemType::redPacket, own, true, false);
    add(u"c3"_s, MessageItemType::redPacket, lucky, false, true);
    add(u"c4"_s, MessageItemType::transfer, pending, false, false);
    add(u"c5"_s, MessageItemType::transfer, accepted, false, false);
    add(u"c6"_s, MessageItemType::transfer, sent, true, false);
    // The stretch takes the spare height, so the cards are not pulled apart to fill the 900
    // pixels.
    layout->addStretch();
    column.show();
    // Each card waits for its own stagger, which is below one second, before it asks. Three
    // seconds therefore leave room for all six answers, and the picture is not taken while a card
    // still shows its message's content.
    QVERIFY(world.until(
        [&] {
            for (app::MessageBubble* row : rows) {
                if (!WalletWorld::facts(row).state->hasLiveRecord())
                    return false;
            }
            return true;
        },
        3s));
    QVERIFY(!testing::saveScreenshot(column, folder, u"wallet_cards_"_s + suffix).isEmpty());

    // Shows a sheet alone in a frame of the height its caller left in the sheetHeight property.
    // The frame takes the sheet as its child and deletes it on return. A failed check leaves just
    // this lambda, so the test is marked as failed but goes on to the next picture.
    const auto sheetPicture = [&](QWidget* sheet, const QString& name, const QString& path) {
        QWidget frame;
        frame.resize(420, sheet->property("sheetHeight").toInt());
        sheet->setParent(&frame);
        sheet->setGeometry(frame.rect());
        frame.show();
        // The request count may already be met by the card of the same record, so the double must
        // also have no request left to answer.
        QVERIFY(
            world.settle([&] { return world.requests(path) >= 1 && service.pendingRequestCount() == 0; }));
        // One turn of the event loop lets posted layout and paint events run before the picture is
        // taken.
        QTest::qWait(0);
        QVERIFY(!testing::saveScreenshot(frame, folder, name + u"_"_s + suffix).isEmpty());
    };
    // The height has to be set before sheetPicture() reads it. The path ends in the record's id,
    // for example /wallet/red-packet/p-own.
    const auto redPacketSheet = [&](const QJsonObject& record, bool mine, bool group, const QString& name) {
        auto* sheet = new app::RedPacketDetailSheet(
            world.container(), {redPacketOf(record), mine, std::nullopt, group, u"Nick bob"_s, true});
        sheet->setProperty("sheetHeight", 546);
        sheetPicture(sheet, name, u"/wallet/red-packet/"_s + record.value(u"id"_s).toString());
    };
    redPacketSheet(unclaimed, false, false, u"red_packet_unclaimed"_s);
    {
        // Claimed by the user: the share on the sheet.
        auto* sheet = new app::RedPacketDetailSheet(
            world.container(), {redPacketOf(claimed), false, std::nullopt, false, u"Nick bob"_s, true});
        QWidget frame;
        frame.resize(420, 546);
        sheet->setParent(&frame);
        sheet->setGeometry(frame.rect());
        frame.show();
        // The open button is waited for and not taken for granted, since the click below uses the
        // found pointer without a check.
        QVERIFY(world.settle([&] {
            return sheet->findChild<QAbstractButton*>(u"red_packet_open"_s) != nullptr &&
                   service.pendingRequestCount() == 0;
        }));
        QTest::mouseClick(sheet->findChild<QAbstractButton*>(u"red_packet_open"_s), Qt::LeftButton);
        // The click starts a request to the double. The picture waits until the sheet counts as
        // claimed and no answer is outstanding, so the share is on it.
        QVERIFY(world.settle([&] { return sheet->isClaimed() && service.pendingRequestCount() == 0; }));
        QTest::qWait(0);
        QVERIFY(!testing::saveScreenshot(frame, folder, u"red_packet_claimed_"_s + suffix).isEmpty());
    }
    redPacketSheet(own, true, false, u"red_packet_own_one_to_one"_s);
    redPacketSheet(lucky, false, true, u"red_packet_lucky_group"_s);

    // The counterpart of redPacketSheet for transfers, with a lower frame and the transfer's path
    // to wait on.
    const auto transferSheet = [&](const QJsonObject& record, bool mine, const QString& name) {
        auto* sheet =
            new app::TransferDetailSheet(world.container(), {transferOf(record), mine, u"Nick bob"_s, true});
        sheet->setProperty("sheetHeight", 507);
        sheetPicture(sheet, name, u"/wallet/transfer/"_s + record.value(u"id"_s).toString());
    };
    transferSheet(pending, false, u"transfer_recipient_pending"_s);
    transferSheet(accepted, false, u"transfer_accepted"_s);
    transferSheet(returned, false, u"transfer_returned"_s);
    transferSheet(sent, true, u"transfer_sender_pending"_s);
}

ZUVARO_TEST_MAIN(TstWalletBubblePictures)
#include "tst_wallet_bubble_pictures.moc"
