// The profile screens' shared pieces over their real widgets off screen: the grouped-list views
// by style, the tinted asset picture, the keyed texts and the location encoders, and the user
// header's colours and status line.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/keyed_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/profile/pages/user_profile_rules.h"
#include "framework/router/location.h"
#include "tests/support/test_class_runner.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

// QTest keeps table values as metatypes, which addColumn and QFETCH look up. The macro has to
// stand at global scope, with the type's full name.
Q_DECLARE_METATYPE(zuvaro::app::ProfileListStyle)

namespace {

// The name serves as text and as object name, so a test can tell which rows a section kept. The
// text and the minimum height give the row content, which sets it apart from a spacer.
QWidget* plainRow(const QString& name) {
    auto* row = new QLabel(name);
    row->setObjectName(name);
    row->setMinimumHeight(40);
    return row;
}

// A fixed "now" in UTC. The status line tests derive both the last-seen time and the current time
// from it, so an age of 3599 seconds is exact and can't slip past a limit while the test runs.
QDateTime kitNow() {
    return QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());
}

}  // namespace

// Builds the widgets and calls the rules directly, with no client or router. QTest runs a test
// once for each row of the _data function of the same name.
class ProfileKitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each row as well, so a language that keyedTexts() or statusLine() leaves behind
    // does not reach the next one.
    void init() { AppLocalizations::setCurrentLanguage(AppLanguage::en); }

    void sectionSpacersAndDividers_data() {
        QTest::addColumn<ProfileListStyle>("style");
        QTest::addColumn<int>("rowsAroundSpacer");
        QTest::addColumn<int>("dividersAroundSpacer");
        QTest::addColumn<int>("rowsOfSpacerAlone");
        // Rows a, spacer and b: a style that keeps the spacer has 3 rows and 2 dividers, one that
        // drops it has 2 rows and 1 divider between a and b. With the spacer alone, 1 row or none
        // is left.
        QTest::newRow("user keeps the spacer as a row") << ProfileListStyle::user << 3 << 2 << 1;
        QTest::newRow("channel drops it") << ProfileListStyle::channel << 2 << 1 << 0;
        QTest::newRow("group drops it") << ProfileListStyle::group << 2 << 1 << 0;
    }
    void sectionSpacersAndDividers() {
        QFETCH(ProfileListStyle, style);
        QFETCH(int, rowsAroundSpacer);
        QFETCH(int, dividersAroundSpacer);
        QFETCH(int, rowsOfSpacerAlone);
        PanelSection around(style, {plainRow(u"a"_s), PanelSection::emptySpacer(), plainRow(u"b"_s)});
        QCOMPARE(around.rows().size(), rowsAroundSpacer);
        QCOMPARE(around.dividerCount(), dividersAroundSpacer);
        // The counts alone would also fit a section that lost a or b, or swapped them; the names
        // at both ends rule that out.
        QCOMPARE(around.rows().first()->objectName(), u"a"_s);
        QCOMPARE(around.rows().last()->objectName(), u"b"_s);
        PanelSection alone(style, {PanelSection::emptySpacer()});
        QCOMPARE(alone.rows().size(), rowsOfSpacerAlone);
        // One divider fewer than rows holds only from one row up. A section left with no row must
        // report 0 dividers, not -1.
        QCOMPARE(alone.dividerCount(), 0);
        // A row with content is never taken for a spacer, whatever its height.
        auto* emptyLooking = new QWidget;
        emptyLooking->setFixedHeight(0);
        new QLabel(u"x"_s, emptyLooking);
        PanelSection kept(style, {emptyLooking});
        QCOMPARE(kept.rows().size(), 1);
    }

    void sectionLooks_data() {
        QTest::addColumn<ProfileListStyle>("style");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<int>("dividerHeight");
        QTest::addColumn<bool>("shadow");
        QTest::newRow("user") << ProfileListStyle::user << 10.0 << 1 << false;
        QTest::newRow("channel") << ProfileListStyle::channel << 10.0 << 1 << false;
        QTest::newRow("group") << ProfileListStyle::group << 14.0 << 1 << true;
    }
    void sectionLooks() {
        QFETCH(ProfileListStyle, style);
        QFETCH(qreal, radius);
        QFETCH(int, dividerHeight);
        QFETCH(bool, shadow);
        QCOMPARE(ProfileListLook::of(style).cornerRadius, radius);
        // Two rows, because a divider stands between rows: with one row, first() below would read
        // from an empty list.
        PanelSection section(style, {plainRow(u"a"_s), plainRow(u"b"_s)});
        QCOMPARE(section.dividers().first()->height(), dividerHeight);
        // The shadow is a graphics effect on the section, so a style without one must leave the
        // effect unset.
        QCOMPARE(section.graphicsEffect() != nullptr, shadow);
    }

    void sheetWithAndWithoutHeader() {
        int ran = 0;
        // The two actions add 1 and 10, so the sum tells which ran and how often. After a tap on
        // the second item alone it is 10; the first item would have made it 1, and both 11.
        const QList<PanelActionSheetItem> items{{u"One"_s, false, [&] { ++ran; }, {}},
                                                {u"Two"_s, true, [&] { ran += 10; }, {}}};
        PanelActionSheet bare(ProfileListStyle::user, std::nullopt, std::nullopt, items, u"Cancel"_s);
        QVERIFY(!bare.hasHeader());
        QCOMPARE(bare.labels(), (QStringList{u"One"_s, u"Two"_s}));
        // The index counts from zero, so this is "Two", whose flag also gives it the red label
        // checked below.
        bare.tapItem(1);
        QCOMPARE(ran, 10);
        QCOMPARE(bare.labelColor(1), profileRed());
        QCOMPARE(bare.labelColor(0), AppColors::linkFor(&bare));
        // Made after the item tap, so it counts just the signals sent from here on. Cancel must
        // emit once and run no item action, which is why `ran` is still 10 afterwards.
        QSignalSpy cancelled(&bare, &PanelActionSheet::cancelled);
        QTest::mouseClick(bare.cancelRow(), Qt::LeftButton);
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(ran, 10);

        // A title without a message: the header exists but holds no message label. The same
        // unflagged item now takes the group ink instead of the link colour of the user style.
        PanelActionSheet titled(ProfileListStyle::group, u"Title"_s, std::nullopt, items, u"Cancel"_s);
        QVERIFY(titled.hasHeader());
        QVERIFY(titled.header()->findChild<QLabel*>(u"sheetTitle"_s));
        QVERIFY(!titled.header()->findChild<QLabel*>(u"sheetMessage"_s));
        QCOMPARE(titled.labelColor(0), groupProfileInkFor(&titled));
    }

    void sheetTrailingOnlyWhereTheStyleHasIt_data() {
        QTest::addColumn<ProfileListStyle>("style");
        QTest::addColumn<bool>("shown");
        QTest::newRow("user") << ProfileListStyle::user << false;
        QTest::newRow("channel") << ProfileListStyle::channel << true;
        QTest::newRow("group") << ProfileListStyle::group << true;
    }
    void sheetTrailingOnlyWhereTheStyleHasIt() {
        QFETCH(ProfileListStyle, style);
        QFETCH(bool, shown);
        // The badge comes from a callback that makes a new label on each call. A style that
        // doesn't ask for it therefore leaves no stray widget behind.
        const QList<PanelActionSheetItem> items{{u"Requests"_s, false, {}, [] {
                                                     auto* badge = new QLabel(u"3"_s);
                                                     badge->setObjectName(u"badge"_s);
                                                     return badge;
                                                 }}};
        PanelActionSheet sheet(style, std::nullopt, std::nullopt, items, u"Cancel"_s);
        // The search is limited to the item's own row, so a badge placed elsewhere on the sheet
        // would not count as shown.
        QCOMPARE(sheet.itemRows().first()->findChild<QLabel*>(u"badge"_s) != nullptr, shown);
    }

    void busyButtonIgnoresTaps_data() {
        QTest::addColumn<ProfileListStyle>("style");
        QTest::addColumn<bool>("runsWhileBusy");
        QTest::newRow("user") << ProfileListStyle::user << false;
        // The counts after the three clicks are 1, 2, 3 here, since setBusy(true) does not stop
        // the tap. For the user style they are 1, 1, 2.
        QTest::newRow("channel has no busy state") << ProfileListStyle::channel << true;
    }
    void busyButtonIgnoresTaps() {
        QFETCH(ProfileListStyle, style);
        QFETCH(bool, runsWhileBusy);
        int taps = 0;
        PanelActionButton::Options options;
        options.label = u"Message"_s;
        options.color = Qt::white;
        options.onTap = [&] { ++taps; };
        PanelActionButton button(style, options);
        // A click without a position lands in the middle of the widget, so the button gets a real
        // size and is shown first.
        button.resize(80, 90);
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(taps, 1);
        button.setBusy(true);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(taps, runsWhileBusy ? 2 : 1);
        // Only the user style is asked for a spinner. The pointer is tested first, so a missing
        // spinner fails the check instead of crashing it.
        if (style == ProfileListStyle::user)
            QVERIFY(button.spinner() && button.spinner()->isVisible());
        // Leaving the busy state has to bring the taps back; the click after it must count for
        // both styles.
        button.setBusy(false);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(taps, runsWhileBusy ? 3 : 2);
    }

    void cellsByStyle() {
        // The group cell has a tile only with an icon or an asset path.
        PanelCell bare(ProfileListStyle::group, PanelCell::Options{.title = u"Report"_s});
        // Neither icon nor asset path was given, so the tile must be missing altogether, not
        // merely empty.
        QVERIFY(!bare.tile());
        QVERIFY(!bare.hasIconView());
        PanelCell::Options withIcon;
        withIcon.icon = ProfileIcon::group;
        withIcon.title = u"Members"_s;
        PanelCell tiled(ProfileListStyle::group, withIcon);
        QVERIFY(tiled.tile());
        // The expected colour follows the brightness of the cell itself, so the check holds under
        // a light and a dark theme.
        QCOMPARE(tiled.tile()->effectiveIconColor(), AppColors::brightnessOf(&tiled) == Brightness::dark
                                                         ? AppColors::primaryFor(&tiled)
                                                         : QColor::fromRgba(0xFF15171A));
        // A channel cell without an icon starts with its title; the user copy always keeps the
        // icon place and puts the leading text before its title.
        PanelCell channel(ProfileListStyle::channel, PanelCell::Options{.title = u"Report"_s});
        QVERIFY(!channel.hasIconView());
        PanelCell::Options user;
        user.icon = ProfileIcon::group;
        user.title = u"common groups"_s;
        user.leadingText = u"3"_s;
        PanelCell userCell(ProfileListStyle::user, user);
        // The leading text and the title are joined with one blank: "3" and "common groups" give
        // "3 common groups".
        QCOMPARE(userCell.titleText(), u"3 common groups"_s);
        // The same options as for the user cell, so the missing "3" is due to the style alone.
        PanelCell channelLeading(ProfileListStyle::channel, user);
        QCOMPARE(channelLeading.titleText(), u"common groups"_s);
        // The whole row is the tap target.
        int taps = 0;
        userCell.setOnTap([&] { ++taps; });
        userCell.resize(300, 54);
        userCell.show();
        // The point is 10 pixels from the right edge of a 300 pixel row and halfway down its 54
        // pixels, so a tap target as wide as the title alone would miss it.
        QTest::mouseClick(&userCell, Qt::LeftButton, {}, QPoint(290, 27));
        QCOMPARE(taps, 1);
    }

    void assetIconIsTinted_data() {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("svg") << u"mark.svg"_s;
        // Checks that the suffix is compared without regard to case. Were this path taken for a
        // bitmap, the test would try to save an image under an SVG suffix, which Qt can't write,
        // and fail there.
        QTest::newRow("SVG in capitals") << u"mark.SVG"_s;
        QTest::newRow("png bitmap") << u"mark.png"_s;
    }
    void assetIconIsTinted() {
        QFETCH(QString, fileName);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        if (GroupProfileAssetIcon::isVectorPath(path)) {
            // The file object lives only in this block. Its destructor flushes and closes the
            // file, so render() reads the whole picture.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(
                "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                "<rect width='10' height='10' fill='#00ff00'/></svg>");
        } else {
            QImage image(10, 10, QImage::Format_ARGB32);
            // The same green as in the SVG. It differs from the tint in all three channels, so an
            // untinted picture can't pass.
            image.fill(QColor(0, 255, 0));
            QVERIFY(image.save(path));
        }
        const QColor tint(200, 10, 30);
        const QPixmap pixmap = GroupProfileAssetIcon::render(path, 20, tint, 1.0);
        QVERIFY(!pixmap.isNull());
        // With a size of 20 and a pixel ratio of 1.0 the point (10, 10) is in the middle of the
        // picture, away from edges that smoothing could blend.
        const QColor centre = pixmap.toImage().pixelColor(10, 10);
        // rgb() leaves the alpha out of the comparison, so this checks the colour alone.
        QCOMPARE(centre.rgb(), tint.rgb());
        // A file that can't be read gives a null pixmap, which a caller can test for, and not a
        // blank picture.
        QVERIFY(GroupProfileAssetIcon::render(dir.filePath(u"missing.svg"_s), 20, tint, 1.0).isNull());
    }

    void keyedTexts_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // The table wins over the texts the call passes: "online" gives "Online" although all
        // three fallbacks are about removing a name.
        QTest::newRow("a key of the table") << AppLanguage::en << u"online"_s << u"Online"_s;
        QTest::newRow("a key of the table, simplified") << AppLanguage::zhCN << u"online"_s << u"在线"_s;
        QTest::newRow("missing key, English") << AppLanguage::en << u"no_such_key_here"_s << u"Remove Ann?"_s;
        QTest::newRow("missing key, simplified")
            << AppLanguage::zhCN << u"no_such_key_here"_s << u"移除 Ann？"_s;
        // The traditional fallback ends in one more mark than the simplified one. Without it both
        // rows would expect the same text, and a mix-up of the two would go unseen.
        QTest::newRow("missing key, traditional")
            << AppLanguage::zhTW << u"no_such_key_here"_s << u"移除 Ann？！"_s;
    }
    void keyedTexts() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        AppLocalizations::setCurrentLanguage(language);
        // The placeholder is filled in whichever fallback is chosen, so {name} becomes Ann in each
        // language. For a key from the table the argument finds nothing to replace.
        QCOMPARE(keyedText(key, u"Remove {name}?"_s, u"移除 {name}？"_s, u"移除 {name}？！"_s,
                           {{u"name"_s, u"Ann"_s}}),
                 expected);
    }

    void encoders_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("uriComponent");
        QTest::addColumn<QString>("formComponent");
        QTest::addColumn<QString>("pathSegment");
        // The three encoders part ways on these marks: the URI component keeps all seven, while
        // the form and path versions keep just the tilde and escape the rest, such as ! as %21.
        QTest::newRow("marks a script keeps")
            << u"!~*'()"_s << u"!~*'()"_s << u"%21~%2A%27%28%29"_s << u"%21~%2A%27%28%29"_s;
        // Only the form version writes a blank as a plus sign; the other two write %20.
        QTest::newRow("blank") << u"Ann Lee"_s << u"Ann%20Lee"_s << u"Ann+Lee"_s << u"Ann%20Lee"_s;
        QTest::newRow("ampersand") << u"a&b"_s << u"a%26b"_s << u"a%26b"_s << u"a%26b"_s;
        QTest::newRow("slash") << u"a/b"_s << u"a%2Fb"_s << u"a%2Fb"_s << u"a%2Fb"_s;
        // Text is escaped byte by byte in UTF-8. Each of these two characters takes three bytes,
        // which gives six escapes.
        QTest::newRow("CJK name") << u"张三"_s << u"%E5%BC%A0%E4%B8%89"_s << u"%E5%BC%A0%E4%B8%89"_s
                                  << u"%E5%BC%A0%E4%B8%89"_s;
    }
    void encoders() {
        QFETCH(QString, text);
        QFETCH(QString, uriComponent);
        QFETCH(QString, formComponent);
        QFETCH(QString, pathSegment);
        QCOMPARE(router::encodeUriComponent(text), uriComponent);
        QCOMPARE(router::encodeFormComponent(text), formComponent);
        QCOMPARE(router::encodePathSegment(text), pathSegment);
        QCOMPARE(router::decodeComponent(router::encodeUriComponent(text)), text);
        // The second argument makes the decoder read a plus sign as a blank. Without it "Ann+Lee"
        // would come back with its plus and the round trip would fail.
        QCOMPARE(router::decodeComponent(router::encodeFormComponent(text), true), text);
    }

    void headerGradient_data() {
        QTest::addColumn<QString>("nameColor");
        QTest::addColumn<qint64>("vipLevel");
        QTest::addColumn<bool>("vipActive");
        QTest::addColumn<QList<QColor>>("gradient");
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<qreal>("patternOpacity");
        const QColor white(Qt::white);
        // Uses the same id as the call under test, since the fallback colour is derived from the
        // id.
        const QColor avatar = AppColors::getAvatarColor(u"u-7"_s);
        // The background is found after the comma, and the number of the name part, 3, must not be
        // taken for it.
        QTest::newRow("name:3,bg:5 -> 5")
            << u"name:3,bg:5"_s << 0LL << false << profileBackgroundGradient(5) << white << 0.2;
        // A number past the end is held at 7 and not wrapped: 12 modulo 8 would have given 4.
        QTest::newRow("bg:12 -> 7") << u"bg:12"_s << 0LL << false << profileBackgroundGradient(7) << white
                                    << 0.2;
        // A background part without a readable number still counts as a choice and takes gradient
        // 0, not the avatar colour.
        QTest::newRow("bg:x -> 0") << u"bg:x"_s << 0LL << false << profileBackgroundGradient(0) << white
                                   << 0.2;
        // Parts are not trimmed, so the leading blank keeps this from being a background choice.
        // The look then falls back to the avatar colour, followed by the same colour at 0.8
        // opacity.
        QTest::newRow("blank before bg -> avatar colour")
            << u" bg:3"_s << 0LL << false << QList<QColor>{avatar, AppColors::withOpacity(avatar, 0.8)}
            << white << 0.2;
        // An active VIP level overrides the chosen background, and at level 1 it also brings a
        // dark foreground and a fainter pattern, 0.1 instead of 0.2.
        QTest::newRow("active VIP 1 over bg:3 -> silver")
            << u"bg:3"_s << 1LL << true
            << QList<QColor>{QColor::fromRgba(0xFFDDE7F2), QColor::fromRgba(0xFFA9BCD2),
                             QColor::fromRgba(0xFF7F9BB9)}
            << QColor::fromRgba(0xFF24394F) << 0.1;
        // The null string is turned into std::nullopt below, so this row covers a user with no
        // colour choice at all.
        QTest::newRow("active VIP 3 -> gold")
            << QString() << 3LL << true
            << QList<QColor>{QColor::fromRgba(0xFF18130C), QColor::fromRgba(0xFF5B4521),
                             QColor::fromRgba(0xFFD2B06A)}
            << white << 0.11;
        // The level counts only while the VIP is active: here level 2 is ignored and background 2
        // is used.
        QTest::newRow("inactive VIP 2 -> the chosen background")
            << u"bg:2"_s << 2LL << false << profileBackgroundGradient(2) << white << 0.2;
    }
    void headerGradient() {
        QFETCH(QString, nameColor);
        QFETCH(qint64, vipLevel);
        QFETCH(bool, vipActive);
        QFETCH(QList<QColor>, gradient);
        QFETCH(QColor, foreground);
        QFETCH(qreal, patternOpacity);
        VipProfileSummary vip;
        vip.level = vipLevel;
        vip.is_active = vipActive;
        const UserHeaderLook look =
            userHeaderLook(vip, nameColor.isNull() ? std::nullopt : std::optional(nameColor), u"u-7"_s);
        QCOMPARE(look.gradient, gradient);
        QCOMPARE(look.foreground, foreground);
        QCOMPARE(look.patternOpacity, patternOpacity);
    }

    void statusLine_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("secondsAgo");  // -1: no last-seen time
        QTest::addColumn<QString>("expected");
        // Loading wins over a last-seen time that is known, here 10 seconds ago. The next row
        // checks the same for being online.
        QTest::newRow("loading") << AppLanguage::en << true << false << 10 << u"Loading..."_s;
        QTest::newRow("online") << AppLanguage::en << false << true << 10 << u"Online"_s;
        QTest::newRow("no last seen") << AppLanguage::en << false << false << -1 << u"Offline"_s;
        QTest::newRow("en 59 s") << AppLanguage::en << false << false << 59 << u"just now Online"_s;
        // Ages are cut down, not rounded: 3599 seconds are 59.98 minutes and show as 59. One
        // second more starts the hours.
        QTest::newRow("en 59 min 59 s")
            << AppLanguage::en << false << false << 3599 << u"59 min ago Online"_s;
        QTest::newRow("en 60 min") << AppLanguage::en << false << false << 3600 << u"1 hr ago Online"_s;
        // 6 days and 23 hours are 167 hours, and 167 / 24 cut down is 6. The row after it, at
        // exactly 7 days, is the first without a number.
        QTest::newRow("en 6 d 23 h") << AppLanguage::en << false << false << (6 * 24 + 23) * 3600
                                     << u"6 d ago Online"_s;
        QTest::newRow("en 7 d") << AppLanguage::en << false << false << 7 * 24 * 3600 << u"long time ago"_s;
        QTest::newRow("zh 59 min 59 s") << AppLanguage::zhCN << false << false << 3599 << u"59分钟前在线"_s;
        QTest::newRow("zh 60 min") << AppLanguage::zhCN << false << false << 3600 << u"1小时前在线"_s;
        QTest::newRow("zh 6 d 23 h") << AppLanguage::zhCN << false << false << (6 * 24 + 23) * 3600
                                     << u"6天前在线"_s;
        QTest::newRow("zh just now") << AppLanguage::zhCN << false << false << 0 << u"刚刚在线"_s;
        QTest::newRow("zh 7 d") << AppLanguage::zhCN << false << false << 7 * 24 * 3600 << u"很久以前"_s;
    }
    void statusLine() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, loading);
        QFETCH(bool, online);
        QFETCH(int, secondsAgo);
        QFETCH(QString, expected);
        // The rule also receives the language as an argument. Both are set alike, so a text looked
        // up through the current language agrees with one chosen by the argument.
        AppLocalizations::setCurrentLanguage(language);
        // A negative age becomes a missing time, while 0 is a real one: seen at this very moment,
        // which reads as just now.
        const std::optional<QDateTime> lastSeen =
            secondsAgo < 0 ? std::nullopt : std::optional(kitNow().addSecs(-secondsAgo));
        QCOMPARE(onlineStatusText(language, loading, online, lastSeen, kitNow()), expected);
    }
};

ZUVARO_TEST_MAIN(ProfileKitTest)
#include "tst_profile_kit.moc"
