// The red-packet and transfer cards, drawn off screen: colours and texts by status and side,
// what the lower band shows, taps, the picture fallback and the screenshots.
#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_theme.h"
#include "app/features/wallet/widgets/red_packet_bubble.h"
#include "app/features/wallet/widgets/transfer_bubble.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/haptics.h"
#include "app/shared/views/media_source_policy.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/brightness_metatype.h"
#include "tests/support/haptics_recorder.h"
#include "tests/support/optional_metatypes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"
#include "tests/wallet/wallet_metatypes.h"

#include <QDir>
#include <QGridLayout>
#include <QImageReader>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro::app;

namespace {

// Upper gradient of a red packet that has not expired; the two greys below replace it once it has.
// kGreyStart also serves as the main colour of an expired transfer.
const QColor kRedStart(0xE8, 0x4C, 0x3D);
const QColor kRedEnd(0xC0, 0x39, 0x2B);
const QColor kGreyStart(0xBE, 0xBE, 0xBE);
const QColor kGreyEnd(0x9E, 0x9E, 0x9E);
const QColor kRedBand(0xD4, 0x43, 0x3E);
// The packet's grey band is darker than kExpiredBand, the transfer's; the two are not
// interchangeable.
const QColor kGreyBand(0x8E, 0x8E, 0x8E);
const QColor kOrange(0xFF, 0xA9, 0x40);
const QColor kOrangeBand(0xE6, 0x93, 0x30);
const QColor kExpiredBand(0x9E, 0x9E, 0x9E);

// Q_ASSERT is compiled out when QT_NO_DEBUG is set, so the JSON passed in must parse in any case.
// "{}" is accepted, and the tests below treat it as an active packet.
RedPacketInfo redPacket(const QByteArray& json) {
    const auto info = RedPacketInfo::fromJsonText(json);
    Q_ASSERT(info);
    return *info;
}

// The fixed amount of 88 is what the transfer tests expect to read as "¥88.00". Leaving the remark
// out gives a transfer without one, which is not the same input as an empty text.
TransferInfo transfer(TransferStatus status, const std::optional<QString>& remark = std::nullopt) {
    TransferInfo info;
    info.id = u"t"_s;
    info.amount = 88;
    info.status = status;
    info.remark = remark;
    return info;
}

// The card as painted, in logical pixels of the widget.
QImage paint(QWidget& card) {
    // Made at the widget's logical size with a pixel ratio of 1, so cardRect() coordinates can be
    // used directly as pixel positions.
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    // White stands in for the page behind the card; what the card leaves unpainted or half
    // transparent shows it.
    image.fill(Qt::white);
    card.render(&image);
    return image;
}

// Allows small differences between neighbouring channels left by blending. White passes as grey as
// well.
bool isGrey(const QColor& c) {
    return std::abs(c.red() - c.green()) < 6 && std::abs(c.green() - c.blue()) < 6;
}

// Both ends of the red gradient pass: 232 is over 76 + 100 and over 61 + 100, and 192 is over 57 +
// 100. The transfer orange does not, as 255 is less than 169 + 100.
bool isRed(const QColor& c) {
    return c.red() > c.green() + 100 && c.red() > c.blue() + 100;
}

// Whether every pixel of the band between x0 and x1, on the band's middle rows, is `color`.
bool plain(const QImage& image, const QRect& card, int x0, int x1, const QColor& color) {
    // Nine rows around the middle of the lower band, where a line of text would cross. The tests
    // use the result both ways: true means the strip is empty, false means something is drawn
    // there.
    const int middle = card.bottom() - WalletCard::kLowerHeight / 2;
    for (int y = middle - 4; y <= middle + 4; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // An exact match without tolerance, so even one antialiased pixel of a letter counts
            // as content. rgb() leaves the alpha of both colours out.
            if (image.pixelColor(x, y).rgb() != color.rgb()) {
                return false;
            }
        }
    }
    return true;
}

// The environment variable wins; otherwise the pictures go to "screenshots" under the working
// directory. The folder is created with its parents when needed, and a failure to do so shows up
// when the caller saves.
QString screenshotFolder() {
    QString folder = qEnvironmentVariable("ZUVARO_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        folder = QDir::current().filePath(u"screenshots"_s);
    }
    QDir().mkpath(folder);
    return folder;
}

}  // namespace

// One haptics recorder serves all the tests, so its record carries over from one to the next, and
// a test that counts haptics clears it first. The cards are mostly painted into an image without
// being shown; only the tap and screenshot tests need a real window.
class TstWalletCards : public QObject {
    Q_OBJECT
    zuvaro::testing::HapticsRecorder m_haptics;

private Q_SLOTS:
    void initTestCase();
    void init();

    void redPacketCards_data();
    void redPacketCards();
    void transferCards_data();
    void transferCards();
    void remarkAtTheRight_data();
    void remarkAtTheRight();
    void textsInTheOtherLanguages_data();
    void textsInTheOtherLanguages();
    void oneTapOneHapticOneCallback();
    void picturesAndTheirFallback();
    void globalHapticsGoesThroughThePlatformLayer();
    void screenshots_data();
    void screenshots();
};

void TstWalletCards::initTestCase() {
    MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
}

// Runs before every test and data row. The asset root is set again because the fallback test
// points it at a temporary folder that is gone once that test returns; the language is reset
// because some tests switch it.
void TstWalletCards::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
}

// The upper half and the lower band have separate columns because they change on different
// conditions: a finished packet keeps its red top while its band is already grey.
void TstWalletCards::redPacketCards_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("redUpper");
    QTest::addColumn<QColor>("lowerBand");
    QTest::addColumn<QString>("amount");

    QTest::newRow("active") << QByteArray(R"({"status":"active"})") << u"Claim red packet"_s << true
                            << kRedBand << QString();
    // Also checks the two decimals: 5.5 becomes "¥5.50".
    QTest::newRow("claimed and finished")
        << QByteArray(R"({"status":"finished","is_claimed":true,"claimed_amount":5.5})") << u"Claimed"_s
        << true << kGreyBand << u"¥5.50"_s;
    QTest::newRow("finished") << QByteArray(R"({"status":"finished"})") << u"Fully claimed"_s << true
                              << kGreyBand << QString();
    // Expiry is the one status here that turns the upper half grey.
    QTest::newRow("expired") << QByteArray(R"({"status":"expired"})") << u"Expired"_s << false << kGreyBand
                             << QString();
    // A claimed share wins over expiry in the text but not in the colours, which stay those of an
    // expired packet.
    QTest::newRow("expired but claimed")
        << QByteArray(R"({"status":"expired","is_claimed":true,"claimed_amount":1})") << u"Claimed"_s << false
        << kGreyBand << u"¥1.00"_s;
    // The claim alone does not grey the band; the status does. Without an amount the right side
    // stays empty instead of showing a zero.
    QTest::newRow("claimed without an amount") << QByteArray(R"({"status":"active","is_claimed":true})")
                                               << u"Claimed"_s << true << kRedBand << QString();
    QTest::newRow("share not claimed is not shown") << QByteArray(R"({"status":"active","claimed_amount":3})")
                                                    << u"Claim red packet"_s << true << kRedBand << QString();
    // 0.125 is exact in binary, so this is a true tie between 0.12 and 0.13. It must go up;
    // rounding half to even would give 0.12.
    QTest::newRow("share on a tie")
        << QByteArray(R"({"status":"finished","is_claimed":true,"claimed_amount":0.125})") << u"Claimed"_s
        << true << kGreyBand << u"¥0.13"_s;
}

void TstWalletCards::redPacketCards() {
    QFETCH(QByteArray, json);
    QFETCH(QString, status);
    QFETCH(bool, redUpper);
    QFETCH(QColor, lowerBand);
    QFETCH(QString, amount);

    // Counts callbacks, to show at the end that building and painting a card does not set one off.
    int taps = 0;
    RedPacketBubble card(redPacket(json), [&] { ++taps; });
    QCOMPARE(RedPacketBubble::statusText(card.info()), status);
    QCOMPARE(RedPacketBubble::amountText(card.info()), amount);
    const WalletCard::Look look = card.look();
    QCOMPARE(look.gradientStart, redUpper ? kRedStart : kGreyStart);
    QCOMPARE(look.gradientEnd, redUpper ? kRedEnd : kGreyEnd);
    QCOMPARE(look.lowerBand, lowerBand);
    // The shadow is the gradient's first colour at 20% opacity, an alpha of 51, so it turns grey
    // together with the card.
    QCOMPARE(look.shadow.rgb(), look.gradientStart.rgb());
    QCOMPARE(look.shadow.alpha(), qRound(0.2 * 255));

    // The card is smaller than its widget, which also holds the shadow around it; the probes below
    // are therefore all relative to this rectangle.
    const QRect rect = card.cardRect();
    QCOMPARE(rect.width(), 230);
    const QImage image = paint(card);
    // The upper band's right end, past the texts, and the middle of the lower band.
    const QColor upper = image.pixelColor(rect.right() - 6, rect.top() + 30);
    QVERIFY2(redUpper ? isRed(upper) : isGrey(upper), qPrintable(upper.name()));
    // The middle of the band must be empty whether or not a share is shown. This also confirms
    // that the band is really painted in the colour look() reports.
    QVERIFY(plain(image, rect, rect.center().x() - 10, rect.center().x() + 10, lowerBand));
    // The share stands at the right of the lower band, or nothing does.
    QCOMPARE(!plain(image, rect, rect.right() - 40, rect.right() - 13, lowerBand), !amount.isEmpty());
    // Rounded corners: the card's corner pixel is the page behind it, not the band.
    QVERIFY(!isRed(image.pixelColor(rect.topLeft())) || !redUpper);
    QCOMPARE(taps, 0);
}

// Every status is tried from both sides, since the same transfer reads differently to its sender
// and its receiver. Only a rejected one has the same text for both.
void TstWalletCards::transferCards_data() {
    QTest::addColumn<bool>("isSender");
    QTest::addColumn<TransferStatus>("status");
    QTest::addColumn<QString>("text");

    QTest::newRow("sender pending") << true << TransferStatus::pending << u"Waiting for recipient"_s;
    QTest::newRow("sender accepted") << true << TransferStatus::accepted << u"Received by recipient"_s;
    QTest::newRow("sender rejected") << true << TransferStatus::rejected << u"Returned"_s;
    QTest::newRow("sender expired") << true << TransferStatus::expired << u"Expired and returned"_s;
    QTest::newRow("receiver pending") << false << TransferStatus::pending << u"Please accept"_s;
    QTest::newRow("receiver accepted") << false << TransferStatus::accepted << u"Received"_s;
    QTest::newRow("receiver rejected") << false << TransferStatus::rejected << u"Returned"_s;
    QTest::newRow("receiver expired") << false << TransferStatus::expired << u"Expired"_s;
}

void TstWalletCards::transferCards() {
    QFETCH(bool, isSender);
    QFETCH(TransferStatus, status);
    QFETCH(QString, text);

    TransferBubble card(transfer(status), isSender, [] {});
    QCOMPARE(TransferBubble::statusText(card.info(), isSender), text);
    QCOMPARE(TransferBubble::amountText(card.info()), u"¥88.00"_s);
    // Only expiry changes the colours. A rejected transfer keeps the orange of a pending one.
    const bool expired = status == TransferStatus::expired;
    const QColor main = expired ? kGreyStart : kOrange;
    const WalletCard::Look look = card.look();
    QCOMPARE(look.gradientStart, main);
    // The gradient runs within one colour and only loses opacity: 0.85 * 255 is 216.75, rounded to
    // an alpha of 217.
    QCOMPARE(look.gradientEnd.rgb(), main.rgb());
    QCOMPARE(look.gradientEnd.alpha(), qRound(0.85 * 255));
    QCOMPARE(look.shadow.rgb(), main.rgb());
    // A fainter shadow than the red packet's: 0.15 * 255 is 38.25, so the alpha is 38.
    QCOMPARE(look.shadow.alpha(), qRound(0.15 * 255));
    QCOMPARE(look.lowerBand, expired ? kExpiredBand : kOrangeBand);

    const QRect rect = card.cardRect();
    const QImage image = paint(card);
    // At the start of the gradient the colour is the main one itself.
    const QColor corner = image.pixelColor(rect.left() + 3, rect.top() + 5);
    // The conditional binds last, so the orange branch is the whole `&&` expression. The main
    // orange has red 255 and blue 64, well inside both limits.
    QVERIFY2(expired ? isGrey(corner) : corner.red() > 240 && corner.blue() < 120, qPrintable(corner.name()));
    // No remark was passed, so the band must be empty from its centre to the right-hand inset.
    QVERIFY(plain(image, rect, rect.center().x(), rect.right() - 13, look.lowerBand));
}

// An empty remark and a missing one are different inputs that must look the same: nothing at the
// right.
void TstWalletCards::remarkAtTheRight_data() {
    QTest::addColumn<std::optional<QString>>("remark");
    QTest::addColumn<bool>("shown");

    QTest::newRow("remark") << std::optional<QString>(u"rent for May"_s) << true;
    QTest::newRow("empty remark") << std::optional<QString>(QString()) << false;
    QTest::newRow("no remark") << std::optional<QString>() << false;
}

void TstWalletCards::remarkAtTheRight() {
    QFETCH(std::optional<QString>, remark);
    QFETCH(bool, shown);
    TransferBubble card(transfer(TransferStatus::accepted, remark), false, [] {});
    // Checks the text first and then the pixels below, so a failure tells whether the remark was
    // lost in the data or in the drawing.
    QCOMPARE(TransferBubble::remarkText(card.info()).isEmpty(), !shown);
    const QRect rect = card.cardRect();
    // An accepted transfer keeps the orange band, hence the colour compared with. The strip is the
    // one in which the red packet shows its share.
    QCOMPARE(!plain(paint(card), rect, rect.right() - 40, rect.right() - 13, kOrangeBand), shown);
}

// A sample of texts, not the full set: the two for packets do not depend on a side, while the
// transfer texts are taken once for the sender and once for the receiver.
void TstWalletCards::textsInTheOtherLanguages_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("claimed");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("senderExpired");
    QTest::addColumn<QString>("receiverPending");

    QTest::newRow("simplified") << AppLanguage::zhCN << u"已领取"_s << u"领取红包"_s << u"已过期退还"_s
                                << u"请收款"_s;
    QTest::newRow("traditional") << AppLanguage::zhTW << u"已領取"_s << u"領取紅包"_s << u"已過期退還"_s
                                 << u"請收款"_s;
}

void TstWalletCards::textsInTheOtherLanguages() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, claimed);
    QFETCH(QString, active);
    QFETCH(QString, senderExpired);
    QFETCH(QString, receiverPending);
    // Not put back here, because init() returns to English before the next row or test.
    AppLocalizations::setCurrentLanguage(language);
    // The packet is both expired and claimed, so this also checks in each language that the claim
    // wins.
    QCOMPARE(RedPacketBubble::statusText(redPacket(R"({"is_claimed":true,"status":"expired"})")), claimed);
    QCOMPARE(RedPacketBubble::statusText(redPacket("{}")), active);
    QCOMPARE(TransferBubble::statusText(transfer(TransferStatus::expired), true), senderExpired);
    QCOMPARE(TransferBubble::statusText(transfer(TransferStatus::pending), false), receiverPending);
}

void TstWalletCards::oneTapOneHapticOneCallback() {
    // The recorder is shared by the whole class, and the exact counts below hold only from an
    // empty record.
    m_haptics.platform.clearRecord();
    int taps = 0;
    RedPacketBubble card(redPacket("{}"), [&] { ++taps; });
    card.show();
    // The card has to be on screen before it is clicked; the wait makes sure its window is
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    const QRect rect = card.cardRect();

    QTest::mouseClick(&card, Qt::LeftButton, {}, rect.center());
    QCOMPARE(taps, 1);
    QCOMPARE(m_haptics.platform.record(), QList<Haptics::Kind>{Haptics::Kind::lightImpact});

    // On the lower band too; not in the shadow beside the card, nor when the press slides off.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(rect.left() + 20, rect.bottom() - 5));
    QCOMPARE(taps, 2);
    // Three attempts that must not count: a click 5 px left of the card but still aimed at the
    // widget, a press inside released 6 px beyond the right edge, and a right click.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(rect.left() - 5, rect.center().y()));
    QTest::mousePress(&card, Qt::LeftButton, {}, rect.center());
    QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(rect.right() + 6, rect.center().y()));
    QTest::mouseClick(&card, Qt::RightButton, {}, rect.center());
    QCOMPARE(taps, 2);
    // The haptics match the taps, so the rejected attempts gave no feedback either. The record's
    // total size on the next line rules out a haptic of another kind.
    QCOMPARE(m_haptics.platform.count(Haptics::Kind::lightImpact), 2);
    QCOMPARE(m_haptics.platform.record().size(), 2);

    // The haptic comes before the callback.
    TransferBubble transferCard(transfer(TransferStatus::pending), true, [&] {
        // A failing QCOMPARE returns from the lambda only, before the increment, so the count of 3
        // checked after the click would fail as well.
        QCOMPARE(m_haptics.platform.count(Haptics::Kind::lightImpact), 3);
        ++taps;
    });
    transferCard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&transferCard));
    QTest::mouseClick(&transferCard, Qt::LeftButton, {}, transferCard.cardRect().center());
    QCOMPARE(taps, 3);
}

void TstWalletCards::picturesAndTheirFallback() {
    for (const QString& key :
         {QString::fromUtf16(RedPacketBubble::kPicture), QString::fromUtf16(TransferBubble::kPicture)}) {
        // Reads the format and size from the picture file itself, so a missing or replaced asset
        // fails here and not only in the drawing.
        QImageReader reader(MediaSourcePolicy::assetFilePath(key));
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.size(), QSize(128, 128));
    }
    RedPacketBubble withPicture(redPacket("{}"), [] {});
    QVERIFY(withPicture.showsPicture());
    // Painted while the real asset root is still set, as the reference the fallback must differ
    // from.
    const QImage drawn = paint(withPicture);

    QTemporaryDir empty;
    // From here on no picture can be found. The cards below are built after the switch, so they
    // meet the empty folder from the start.
    MediaSourcePolicy::setAssetRoot(empty.path());
    RedPacketBubble packet(redPacket("{}"), [] {});
    TransferBubble sent(transfer(TransferStatus::pending), true, [] {});
    TransferBubble received(transfer(TransferStatus::pending), false, [] {});
    QVERIFY(!packet.showsPicture());
    QVERIFY(!sent.showsPicture());

    // The tile shows the white icon instead: some pixel near the tile's middle is white, and
    // the drawing differs from the picture's.
    const QRect rect = packet.cardRect();
    // The tile starts 12 px in from the card's left edge and its middle is 20 px further;
    // vertically it is centred in the upper part. Changing the card's layout means changing these
    // numbers.
    const QPoint tileCenter(rect.left() + 12 + 20, rect.top() + WalletCard::kUpperHeight / 2);
    const QImage fallback = paint(packet);
    // Counts the nearly white pixels among the 25 x 25 around the tile's middle. More than 20 are
    // required, so a few stray light pixels do not pass for an icon.
    int white = 0;
    for (int y = tileCenter.y() - 12; y <= tileCenter.y() + 12; ++y) {
        for (int x = tileCenter.x() - 12; x <= tileCenter.x() + 12; ++x) {
            white += fallback.pixelColor(x, y).lightness() > 240 ? 1 : 0;
        }
    }
    QVERIFY2(white > 20, qPrintable(QString::number(white)));
    QVERIFY(fallback.copy(QRect(tileCenter - QPoint(14, 14), QSize(28, 28))) !=
            drawn.copy(QRect(tileCenter - QPoint(14, 14), QSize(28, 28))));
    // The sender's arrow goes out, the receiver's comes in: the two tiles differ.
    const QRect tile(tileCenter - QPoint(11, 11), QSize(22, 22));
    // Both transfers are pending and so have the same colours; a difference within these 22 x 22
    // pixels has to come from the icon.
    QVERIFY(paint(sent).copy(tile) != paint(received).copy(tile));

    // The three fallback tiles side by side, for looking at.
    QImage sheet(packet.width() * 3, packet.height(), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.drawImage(0, 0, fallback);
    painter.drawImage(packet.width(), 0, paint(sent));
    painter.drawImage(packet.width() * 2, 0, paint(received));
    // The painter must be finished before the image it draws on is saved.
    painter.end();
    const QString path = QDir(screenshotFolder()).filePath(u"wallet_cards_fallback_icons.png"_s);
    QVERIFY2(sheet.save(path), qPrintable(path));
}

void TstWalletCards::globalHapticsGoesThroughThePlatformLayer() {
    m_haptics.platform.clearRecord();
    // The spy counts signals from this line on, separately from the record cleared above.
    QSignalSpy given(&m_haptics.platform, &Haptics::given);
    // With the setting reporting false, a haptic asked for through GlobalHaptics must not reach
    // the platform layer at all.
    m_haptics.global.setVibrationSetting([] { return std::optional<bool>(false); });
    GlobalHaptics::selection();
    QCOMPARE(given.count(), 0);
    // An empty function takes the setting away, and without one the haptic goes through.
    m_haptics.global.setVibrationSetting({});
    GlobalHaptics::selection();
    QCOMPARE(m_haptics.platform.record(), QList<Haptics::Kind>{Haptics::Kind::selectionClick});
    // The platform layer itself is never gated.
    m_haptics.global.setVibrationSetting([] { return std::optional<bool>(false); });
    Haptics::heavyImpact();
    Haptics::mediumImpact();
    Haptics::selectionClick();
    // One came through GlobalHaptics and three were given directly, although the setting is off
    // again. Two of the four are selection clicks, one from each route.
    QCOMPARE(given.count(), 4);
    QCOMPARE(m_haptics.platform.count(Haptics::Kind::selectionClick), 2);
    // Removes the setting from the shared recorder, so that later tests are not left with
    // vibration turned off.
    m_haptics.global.setVibrationSetting({});
}

void TstWalletCards::screenshots_data() {
    QTest::addColumn<Brightness>("brightness");
    QTest::addColumn<AppLanguage>("language");
    QTest::newRow("light en") << Brightness::light << AppLanguage::en;
    QTest::newRow("dark en") << Brightness::dark << AppLanguage::en;
    QTest::newRow("light zh_CN") << Brightness::light << AppLanguage::zhCN;
    QTest::newRow("dark zh_CN") << Brightness::dark << AppLanguage::zhCN;
}

// Puts every card variant on one page, packets in the first column and transfers in the next two,
// and writes one picture per brightness and language.
void TstWalletCards::screenshots() {
    QFETCH(Brightness, brightness);
    QFETCH(AppLanguage, language);
    AppLocalizations::setCurrentLanguage(language);
    const AppTheme theme = AppTheme::forBrightness(brightness);
    // Must stay alive until the page has been grabbed, so it is a named local and not a temporary.
    const zuvaro::testing::ClientAppearance appearance(brightness == Brightness::dark);

    QWidget page;
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    page.setPalette(palette);
    auto* grid = new QGridLayout(&page);
    grid->setSpacing(4);
    // The variants to look at, including a greeting too long for its line. The packets carry no
    // scripted taps; their callbacks do nothing.
    const char* packets[] = {
        R"({"status":"active"})",
        R"({"status":"active","message":"A very long greeting that does not fit on one line of the card"})",
        R"({"status":"finished"})",
        R"({"status":"finished","is_claimed":true,"claimed_amount":5.5})",
        R"({"status":"expired"})",
        R"({"status":"expired","is_claimed":true,"claimed_amount":0.125})",
        R"({"status":"active","is_claimed":true})",
    };
    int row = 0;
    for (const char* json : packets) {
        // The grid is installed on `page`, so adding a card makes the page its parent. The cards
        // are deleted with the page at the end of the test.
        grid->addWidget(new RedPacketBubble(redPacket(json), [] {}), row++, 0);
    }
    const TransferStatus statuses[] = {TransferStatus::pending, TransferStatus::accepted,
                                       TransferStatus::rejected, TransferStatus::expired};
    // Side 0 is the sender in column 1, side 1 the receiver in column 2. Each row holds the same
    // status for both.
    for (int side = 0; side < 2; ++side) {
        row = 0;
        for (TransferStatus status : statuses) {
            // Even rows get a remark and odd rows none: pending and rejected transfers show one,
            // accepted and expired ones do not.
            const auto remark = row % 2 == 0 ? std::optional<QString>(u"Rent for May, thank you very much"_s)
                                             : std::optional<QString>();
            grid->addWidget(new TransferBubble(transfer(status, remark), side == 0, [] {}), row++, side + 1);
        }
    }
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QImage image = page.grab().toImage();
    // Brightness and language are both part of the name, for example
    // "wallet_cards_dark_zh_CN.png", so the four data rows do not overwrite each other.
    const QString path =
        QDir(screenshotFolder())
            .filePath(u"wallet_cards_%1_%2.png"_s.arg(brightness == Brightness::dark ? u"dark"_s : u"light"_s,
                                                      language == AppLanguage::en ? u"en"_s : u"zh_CN"_s));
    QVERIFY2(image.save(path), qPrintable(path));
    // The grabbed image is in device pixels, so the point is scaled: at a ratio of 2, (1, 1)
    // becomes (2, 2). It lies in the layout's margin, where only the background is painted, and so
    // shows that the theme colour arrived.
    QCOMPARE(image.pixelColor(QPoint(1, 1) * image.devicePixelRatio()).rgb(), theme.scaffoldBackground.rgb());
    qInfo("wrote %s", qPrintable(path));
}

// Supplies the program's entry point for this class. The .moc include below has to stay in this
// .cpp file, where the Q_OBJECT class is defined.
ZUVARO_TEST_MAIN(TstWalletCards)
#include "tst_wallet_cards.moc"
