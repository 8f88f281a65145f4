/*
 * Tests the emoji table and sticker packs, the splitting of text at emoji, the widget that plays
 * the animated ones, and the resolving of a sticker reference to something a view may load. The
 * tables are held against literal counts and names, so a change to the data has to be made here as
 * well. The widget and path cases read assets from a root folder that is set once for the whole
 * run; a case that points it elsewhere has to set it back. Cases that write files do so under a
 * temporary home folder.
 */
#include "app/core/i18n/app_language.h"
#include "app/core/services/api/api_config.h"
#include "app/shared/views/animated_emoji_text.h"
#include "app/shared/views/emoji_animations.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/lottie_image.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/views/sticker_pack.h"
#include "tests/shared_views/views_test_support.h"
#include "tests/support/test_class_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace zuvaro::app;
using Kind = EmojiTextPiece::Kind;

// Lets the expected pieces travel as one test data column.
Q_DECLARE_METATYPE(QList<zuvaro::app::EmojiTextPiece>)

namespace {

// Text pieces carry no file, so the third field stays empty.
EmojiTextPiece text(const QString& t) {
    return {Kind::text, t, {}};
}
// `file` is the bare name from the emoji table, without its folder.
EmojiTextPiece animated(const QString& emoji, const QString& file) {
    return {Kind::animated, emoji, file};
}
// An emoji that is recognised but has no animation: it is kept apart from plain text, again with
// no file.
EmojiTextPiece emojiText(const QString& emoji) {
    return {Kind::emojiText, emoji, {}};
}

// A fixed size and colour, so the views don't depend on the application's font size. The cases
// pass the emoji size separately, as 18 or 20.
TextStyle bodyStyle() {
    TextStyle style;
    style.size = 14;
    style.color = Qt::black;
    return style;
}

}  // namespace

class EmojiTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before all cases. Test mode makes QStandardPaths return locations apart from the
    // user's own, and the asset root is static state that the later cases rely on.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        MediaSourcePolicy::setAssetRoot(views_test::assetDir());
    }

    void tableHoldsTheAnimatedEmoji() {
        const QList<AnimatedEmoji>& rows = EmojiAnimations::emojis();
        QCOMPARE(rows.size(), 117);
        // The lookup map is as large as the table, so no two rows share a key in it.
        QCOMPARE(EmojiAnimations::emojiToFileCount(), 117);
        QSet<QString> emojis;
        QSet<QString> files;
        QHash<EmojiCategory, int> perCategory;
        int twoCodePoints = 0;
        // Starts at the first category, so the order check below also holds for the first row.
        EmojiCategory previous = EmojiCategory::faces;
        for (const AnimatedEmoji& row : rows) {
            emojis.insert(row.emoji);
            files.insert(row.file);
            ++perCategory[row.category];
            // Compares enum values, so the order of the enumerators is part of what is tested: a
            // row of an earlier category after a later one fails.
            QVERIFY(row.category >= previous);  // grouped in category order
            previous = row.category;
            QCOMPARE(row.path(), QStringLiteral("assets/emoji/lottie/") + row.file);
            // Counted in code points, not in UTF-16 units: 😂 takes two QChars but is one code
            // point, while the heart U+2764 U+FE0F is two. A second code point may only be the
            // variation selector U+FE0F.
            const auto codePoints = row.emoji.toUcs4();
            if (codePoints.size() == 2) {
                ++twoCodePoints;
                QCOMPARE(codePoints[1], char32_t(0xFE0F));
            } else {
                QCOMPARE(codePoints.size(), 1);
            }
        }
        // A set drops duplicates, so sizes equal to the row count prove that each emoji and each
        // file occurs once.
        QCOMPARE(emojis.size(), 117);
        QCOMPARE(files.size(), 117);
        QCOMPARE(twoCodePoints, 4);
        // The category counts add up to the whole table: 48 + 22 + 5 + 3 + 4 + 17 + 18 = 117. A
        // row added to the table changes one of these and the totals above.
        QCOMPARE(perCategory.value(EmojiCategory::faces), 48);
        QCOMPARE(perCategory.value(EmojiCategory::animals), 22);
        QCOMPARE(perCategory.value(EmojiCategory::nature), 5);
        QCOMPARE(perCategory.value(EmojiCategory::food), 3);
        QCOMPARE(perCategory.value(EmojiCategory::activities), 4);
        QCOMPARE(perCategory.value(EmojiCategory::gestures), 17);
        QCOMPARE(perCategory.value(EmojiCategory::symbols), 18);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(rows.first(), (AnimatedEmoji{QStringLiteral("😂"), QStringLiteral("笑哭"),
                                              QStringLiteral("joy.json"), EmojiCategory::faces}));
        QCOMPARE(rows.last().file, QStringLiteral("poop.json"));
        QCOMPARE(emojiCategoryLabel(EmojiCategory::symbols), QStringLiteral("爱心"));
        QCOMPARE(emojiCategoryIcon(EmojiCategory::symbols), QStringLiteral("\u2764\uFE0F"));
    }

    void getPath_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        // Only the bare file name gets the emoji folder in front; the references that already have
        // a path or a scheme come back unchanged.
        QTest::newRow("file name") << QStringLiteral("joy.json")
                                   << QStringLiteral("assets/emoji/lottie/joy.json");
        QTest::newRow("asset path") << QStringLiteral("assets/stickers/duck/duck_01.json")
                                    << QStringLiteral("assets/stickers/duck/duck_01.json");
        QTest::newRow("upload path") << QStringLiteral("/uploads/a.tgs") << QStringLiteral("/uploads/a.tgs");
        QTest::newRow("relative upload")
            << QStringLiteral("uploads/a.tgs") << QStringLiteral("uploads/a.tgs");
        QTest::newRow("address") << QStringLiteral("https://h/a.json") << QStringLiteral("https://h/a.json");
    }
    void getPath() {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(EmojiAnimations::getPath(name), path);
    }

    void findByEmoji() {
        QCOMPARE(EmojiAnimations::findByEmoji(u"😂")->file, QStringLiteral("joy.json"));
        // The key is the whole sequence. With the selector the heart is found; the bare U+2764 on
        // the next line is not, and that also decides how text is split further down.
        QCOMPARE(EmojiAnimations::findByEmoji(u"\u2764\uFE0F")->file, QStringLiteral("heart.json"));
        QVERIFY(!EmojiAnimations::findByEmoji(u"\u2764"));
        QVERIFY(!EmojiAnimations::findByEmoji(u"🍕"));
        // The two rows named "脸红" stay apart.
        QCOMPARE(EmojiAnimations::findByEmoji(u"😳")->file, QStringLiteral("flushed.json"));
    }

    void builtInPacks() {
        const QList<StickerPack>& packs = BuiltInStickerPacks::all();
        QStringList ids;
        for (const StickerPack& pack : packs) {
            ids.append(pack.id);
            QVERIFY(pack.isBuiltIn);
        }
        // The order matters as well as the names, because the counts and the packs picked by index
        // below go by position. A failed comparison returns here, so the loop over `counts` never
        // sees more packs than it has numbers.
        QCOMPARE(ids, (QStringList{QStringLiteral("animated_faces"), QStringLiteral("animated_animals"),
                                   QStringLiteral("animated_nature"), QStringLiteral("animated_gestures"),
                                   QStringLiteral("animated_symbols"), QStringLiteral("cubigator"),
                                   QStringLiteral("duck"), QStringLiteral("premium_gifts")}));
        // The first five repeat the table's category counts and make 110 of its 117 rows. The
        // other 7 are food (3) and activities (4), which belong to no pack.
        const QList<int> counts = {48, 22, 5, 17, 18, 30, 29, 30};
        for (qsizetype i = 0; i < packs.size(); ++i)
            QCOMPARE(packs[i].count(), counts[i]);
        const StickerPack& duck = packs[6];
        QCOMPARE(duck.stickerFiles.first(), QStringLiteral("assets/stickers/duck/duck_01.json"));
        QCOMPARE(duck.stickerFiles.last(), QStringLiteral("assets/stickers/duck/duck_29.json"));
        QCOMPARE(duck.previewPath(), QStringLiteral("assets/stickers/duck/duck_01.json"));
        // This pack lists bare file names, so its preview path has the emoji folder added, while
        // the duck pack lists full asset paths and its preview is used as it stands.
        QCOMPARE(packs[0].previewPath(), QStringLiteral("assets/emoji/lottie/joy.json"));
        QCOMPARE(packs[0].stickerFiles.first(), QStringLiteral("joy.json"));
        QCOMPARE(packs[4].previewEmoji, QStringLiteral("\u2764\uFE0F"));
        // Numbers are padded to two digits and start at 1: ten files end in p_10, as the duck pack
        // runs from duck_01 to duck_29.
        QCOMPARE(BuiltInStickerPacks::numberedFiles(QStringLiteral("f"), QStringLiteral("p"), 10).last(),
                 QStringLiteral("assets/stickers/f/p_10.json"));
        // No pack holds the food or activities rows.
        for (const StickerPack& pack : packs) {
            // One file from each of the two categories left out stands for the rest of its rows.
            QVERIFY(!pack.stickerFiles.contains(QStringLiteral("coffee.json")));
            QVERIFY(!pack.stickerFiles.contains(QStringLiteral("soccer.json")));
        }
    }

    void localizedTexts_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::newRow("symbols simplified") << QStringLiteral("animated_symbols") << AppLanguage::zhCN
                                            << QStringLiteral("动态爱心") << QStringLiteral("爱心和符号动画");
        QTest::newRow("duck traditional") << QStringLiteral("duck") << AppLanguage::zhTW
                                          << QStringLiteral("小黃鴨") << QStringLiteral("小黃鴨動畫貼紙");
        QTest::newRow("gifts english")
            << QStringLiteral("premium_gifts") << AppLanguage::en << QStringLiteral("Premium Gifts")
            << QStringLiteral("Premium animated gift stickers");
    }
    void localizedTexts() {
        QFETCH(QString, id);
        QFETCH(AppLanguage, language);
        QFETCH(QString, name);
        QFETCH(QString, description);
        // Searches by id and returns after the first match. Without the QFAIL below, a mistyped id
        // in the table would compare nothing and pass.
        for (const StickerPack& pack : BuiltInStickerPacks::all()) {
            if (pack.id != id)
                continue;
            QCOMPARE(pack.localizedName(language), name);
            QCOMPARE(pack.localizedDescription(language), description);
            return;
        }
        QFAIL("no such pack");
    }

    void storePackKeepsItsOwnTexts() {
        // The closing `false` makes this a pack that is not built in. Its texts then come back as
        // given, whatever the language.
        const StickerPack store{QStringLiteral("cats_2024"),
                                QStringLiteral("猫猫"),
                                QStringLiteral("描述"),
                                QStringLiteral("🐱"),
                                QStringLiteral("x.json"),
                                {},
                                false};
        for (AppLanguage language : {AppLanguage::zhCN, AppLanguage::zhTW, AppLanguage::en}) {
            QCOMPARE(store.localizedName(language), QStringLiteral("猫猫"));
            QCOMPARE(store.localizedDescription(language), QStringLiteral("描述"));
        }
    }

    // The pieces must be complete and in order: put together, their texts give back the input.
    void splitsTextAtEmoji_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QList<EmojiTextPiece>>("pieces");
        QTest::newRow("character, joy, exclamation")
            << QStringLiteral("好😂!")
            << QList<EmojiTextPiece>{text(QStringLiteral("好")),
                                     animated(QStringLiteral("😂"), QStringLiteral("joy.json")),
                                     text(QStringLiteral("!"))};
        QTest::newRow("emoji outside the table")
            << QStringLiteral("🍕") << QList<EmojiTextPiece>{emojiText(QStringLiteral("🍕"))};
        QTest::newRow("heart with selector")
            << QStringLiteral("a\u2764\uFE0Fb")
            << QList<EmojiTextPiece>{text(QStringLiteral("a")), emojiText(QStringLiteral("\u2764")),
                                     text(QStringLiteral("\uFE0Fb"))};
        QTest::newRow("snowflake with selector")
            << QStringLiteral("\u2744\uFE0F")
            << QList<EmojiTextPiece>{emojiText(QStringLiteral("\u2744")), text(QStringLiteral("\uFE0F"))};
        QTest::newRow("victory hand with selector")
            << QStringLiteral("\u270C\uFE0F")
            << QList<EmojiTextPiece>{emojiText(QStringLiteral("\u270C")), text(QStringLiteral("\uFE0F"))};
        // A flag is a pair of regional indicators, and each becomes a piece of its own;
        // neighbouring emoji are not joined.
        QTest::newRow("flag is two matches")
            << QStringLiteral("🇨🇳")
            << QList<EmojiTextPiece>{emojiText(QStringLiteral("\U0001F1E8")),
                                     emojiText(QStringLiteral("\U0001F1F3"))};
        QTest::newRow("two table emoji in a row")
            << QStringLiteral("👍🔥")
            << QList<EmojiTextPiece>{animated(QStringLiteral("👍"), QStringLiteral("thumbs_up.json")),
                                     animated(QStringLiteral("🔥"), QStringLiteral("fire.json"))};
        // This one is stored in the table without a selector, so the single code point is enough
        // to find its animation.
        QTest::newRow("lightning is one code point")
            << QStringLiteral("\u26A1")
            << QList<EmojiTextPiece>{animated(QStringLiteral("\u26A1"), QStringLiteral("lightning.json"))};
        QTest::newRow("plain text") << QStringLiteral("hello")
                                    << QList<EmojiTextPiece>{text(QStringLiteral("hello"))};
        // Empty input gives an empty list, not one empty text piece.
        QTest::newRow("empty") << QString() << QList<EmojiTextPiece>{};
    }
    void splitsTextAtEmoji() {
        QFETCH(QString, input);
        QFETCH(QList<EmojiTextPiece>, pieces);
        QCOMPARE(AnimatedEmojiText::split(input), pieces);
    }

    // Animated pieces become boxes of emojiSize playing their asset.
    void animatedPiecesPlayTheirAssets() {
        AnimatedEmojiText view(QStringLiteral("hi 😂 and 🍕"), bodyStyle(), 20);
        // The height is asked for the width that is set, so the whole text has room.
        view.resize(300, view.heightForWidth(300));
        view.show();
        // The text holds two emoji but only 😂 has an animation; the pizza is drawn as text and
        // gets no box.
        QCOMPARE(view.emojiBoxes().size(), 1);
        auto* box = qobject_cast<LottieImage*>(view.emojiBoxes().first());
        QVERIFY(box);
        QCOMPARE(box->source(), QStringLiteral("assets/emoji/lottie/joy.json"));
        QCOMPARE(box->size(), QSize(20, 20));
        // The animation's view may appear only after loading, so the check is repeated while the
        // event loop runs.
        QTRY_VERIFY(box->view() != nullptr);
        QVERIFY(box->isVisible());
        QCOMPARE(view.lineCount(), 1);
    }

    void unloadableAnimationShowsTheEmojiAsText() {
        // A folder that doesn't exist makes the load fail for an emoji that is in the table, so
        // the fallback is reached through the loading path and not through the split.
        MediaSourcePolicy::setAssetRoot(QStringLiteral("/nonexistent-assets"));
        AnimatedEmojiText view(QStringLiteral("😂"), bodyStyle(), 20);
        view.resize(100, 30);
        view.show();
        auto* box = qobject_cast<LottieImage*>(view.emojiBoxes().first());
        // The fallback label is added once the failure is known, which may be after show() has
        // returned, hence the repeated check.
        QTRY_VERIFY(box->findChild<QLabel*>() != nullptr);
        auto* label = box->findChild<QLabel*>();
        QCOMPARE(label->text(), QStringLiteral("😂"));
        QCOMPARE(label->font().pixelSize(), 16);  // 0.8 x 20
        // The root is shared by the cases that follow, and they load real assets.
        MediaSourcePolicy::setAssetRoot(views_test::assetDir());
    }

    void maxLinesCutsWithAnEllipsis() {
        const QString longText =
            QStringLiteral("one two three four five six seven eight nine ten 😂 eleven twelve");
        // The last argument is the line limit. At 90 px the text needs more than two lines, so the
        // second has to end in an ellipsis; at 2000 px it fits on one line and nothing is cut,
        // although the limit is the same.
        AnimatedEmojiText view(longText, bodyStyle(), 18, 2);
        // None of these views is shown, and Qt holds back resize events for hidden widgets. The
        // line counts must therefore follow from the current width without waiting for an event.
        view.resize(90, 200);
        QVERIFY(view.lineCount() <= 2);
        QVERIFY(view.isTruncated());
        QVERIFY(view.lineTexts().last().endsWith(QStringLiteral("\u2026")));
        AnimatedEmojiText wide(longText, bodyStyle(), 18, 2);
        wide.resize(2000, 200);
        QCOMPARE(wide.lineCount(), 1);
        QVERIFY(!wide.isTruncated());
        // Without a limit the pieces flow onto as many rows as needed.
        AnimatedEmojiText flowing(longText, bodyStyle(), 18);
        flowing.resize(90, 400);
        QVERIFY(flowing.lineCount() > 2);
        QVERIFY(!flowing.isTruncated());
        // At the same width the view without a limit asks for more height than the one cut to two
        // lines.
        QVERIFY(flowing.heightForWidth(90) > view.heightForWidth(90));
    }

    // An empty `expected` means that the reference is refused. Otherwise the result is a bundled
    // asset path or a web address to load.
    void resolveStickerDisplayPath_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("expected");
        // An upload path that names a built-in pack is served from the bundled assets: "uploads/"
        // gives way to "assets/" and nothing has to be downloaded.
        QTest::newRow("upload of a built-in sticker") << QStringLiteral("/uploads/stickers/duck/duck_03.json")
                                                      << QStringLiteral("assets/stickers/duck/duck_03.json");
        // Empty segments from doubled slashes are dropped before the pack is matched.
        QTest::newRow("relative asset with empty segments")
            << QStringLiteral("assets/stickers//cubigator//cubigator_02.json")
            << QStringLiteral("assets/stickers/cubigator/cubigator_02.json");
        // Host and query are dropped too, since only the path decides whether the sticker is
        // bundled.
        QTest::newRow("address of a built-in sticker")
            << QStringLiteral(
                   "https://media.example.com/uploads/stickers/premium_gifts/premium_gifts_09.json?v=2")
            << QStringLiteral("assets/stickers/premium_gifts/premium_gifts_09.json");
        // The blanks are trimmed, the backslashes become slashes and the leading one is removed,
        // and only then is the path matched.
        QTest::newRow("backslashes") << QStringLiteral(" \\assets\\stickers\\duck\\duck_05.json ")
                                     << QStringLiteral("assets/stickers/duck/duck_05.json");
        // "other" is no built-in pack, so the address is kept whole and loaded from its own host.
        QTest::newRow("unknown pack address stays")
            << QStringLiteral("https://h/uploads/stickers/other/a.webp")
            << QStringLiteral("https://h/uploads/stickers/other/a.webp");
        QTest::newRow("address") << QStringLiteral("https://h/x.gif") << QStringLiteral("https://h/x.gif");
        QTest::newRow("bare name") << QStringLiteral("joy.json")
                                   << QStringLiteral("assets/emoji/lottie/joy.json");
        // A folder without a file name is no sticker, yet it is still a path under the assets and
        // passes unchanged.
        QTest::newRow("pack folder alone")
            << QStringLiteral("assets/stickers/duck") << QStringLiteral("assets/stickers/duck");
        // Blanks alone count as no reference at all.
        QTest::newRow("empty") << QStringLiteral("  ") << QString();
        QTest::newRow("relative upload of a built-in sticker")
            << QStringLiteral("uploads/stickers/duck/01.webp")
            << QStringLiteral("assets/stickers/duck/01.webp");
        QTest::newRow("relative upload, backslashes and blanks")
            << QStringLiteral("  uploads\\stickers\\duck\\01.webp\t")
            << QStringLiteral("assets/stickers/duck/01.webp");
        QTest::newRow("http address of a built-in sticker")
            << QStringLiteral("http://cdn.example.com/uploads/stickers/duck/01.webp")
            << QStringLiteral("assets/stickers/duck/01.webp");
        QTest::newRow("https address with query and fragment")
            << QStringLiteral("https://cdn.example.com/uploads/stickers/duck/01.webp?v=3#x")
            << QStringLiteral("assets/stickers/duck/01.webp");
        // A sticker reference comes from another user: no form of it climbs out of the app's
        // folders or names a file elsewhere; the view then shows its placeholder.
        QTest::newRow("built-in pack climbing out")
            << QStringLiteral("assets/stickers/duck/../../../../etc/passwd") << QString();
        // A single dot doesn't leave the folder, so the path is accepted, and it is returned as
        // written, with the dot segment still in it.
        QTest::newRow("built-in pack with a dot segment") << QStringLiteral("assets/stickers/duck/./01.webp")
                                                          << QStringLiteral("assets/stickers/duck/./01.webp");
        // The dot segments keep this from being mapped to a bundled file. It remains a web
        // address, so it never becomes a local path.
        QTest::newRow("built-in address climbing stays an address")
            << QStringLiteral("https://cdn.example.com/uploads/stickers/duck/../../x.webp")
            << QStringLiteral("https://cdn.example.com/uploads/stickers/duck/../../x.webp");
        QTest::newRow("asset path climbing out") << QStringLiteral("assets/../secret.json") << QString();
        // Backslashes are turned into slashes before the check, so this is refused like
        // "../../secret.json".
        QTest::newRow("backslash climbing") << QStringLiteral("..\\..\\secret.json") << QString();
        QTest::newRow("dot dot alone") << QStringLiteral("..") << QString();
        QTest::newRow("dot alone") << QStringLiteral(".") << QString();
        QTest::newRow("absolute path elsewhere") << QStringLiteral("/etc/passwd") << QString();
        QTest::newRow("device") << QStringLiteral("/dev/zero") << QString();
        // Drive letters are refused with either kind of slash and on every platform, so the result
        // doesn't depend on where the test runs.
        QTest::newRow("drive letter") << QStringLiteral("C:\\Users\\me\\sticker.png") << QString();
        QTest::newRow("drive letter, forward slashes") << QStringLiteral("c:/sticker.png") << QString();
        QTest::newRow("network share") << QStringLiteral("\\\\server\\share\\s.png") << QString();
        QTest::newRow("file address") << QStringLiteral("file:///etc/passwd") << QString();
        // Of the references with a scheme only http and https are accepted; file, data and the
        // like give nothing to load.
        QTest::newRow("data address") << QStringLiteral("data:image/png;base64,iVBORw0KGgo=") << QString();
        QTest::newRow("other scheme") << QStringLiteral("javascript:alert(1)") << QString();
        // A relative path with folders has to begin with "assets" or "uploads"; no folder is put
        // in front of it as for a bare name.
        QTest::newRow("relative path outside the assets")
            << QStringLiteral("stickers/duck/01.webp") << QString();
        // A bare name is taken as a file name and not as an address, so a query is not cut off:
        // the whole reference is refused, as it is for a blank inside the name.
        QTest::newRow("name with a query") << QStringLiteral("joy.json?x=1") << QString();
        QTest::newRow("name with a blank") << QStringLiteral("my joy.json") << QString();
        // The scheme is matched in lower case only. In capitals it is not recognised as an
        // address, and it is no acceptable local path either.
        QTest::newRow("upper-case scheme is no address")
            << QStringLiteral("HTTPS://cdn.example.com/a.png") << QString();
    }
    void resolveStickerDisplayPath() {
        QFETCH(QString, reference);
        QFETCH(QString, expected);
        QCOMPARE(EmojiStoreService::resolveStickerDisplayPath(reference), expected);
    }

    void uploadPathBecomesAMediaAddress() {
        const QString path = QStringLiteral("uploads/stickers/other/a.webp");
        // The expected address is built by the same function as in the app, so the case holds for
        // any configured media host. The next check makes sure that the result really is an
        // address, which the comparison alone would not show.
        QCOMPARE(EmojiStoreService::resolveStickerDisplayPath(path),
                 zuvaro::api::ApiConfig::getMediaUrl(path));
        QVERIFY(EmojiStoreService::resolveStickerDisplayPath(path).startsWith(u"http"));
    }

    // Upload paths that are no built-in sticker are fetched from the media host, which only
    // ever loads http and https.
    void uploadPathsThatAreNoBuiltInSticker_data() {
        // `upload` is the cleaned path that the media address is built from; it differs from
        // `reference` where backslashes were turned into slashes.
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("upload");
        QTest::newRow("pack alone") << QStringLiteral("uploads/stickers/duck")
                                    << QStringLiteral("uploads/stickers/duck");
        QTest::newRow("other pack") << QStringLiteral("/uploads/stickers/other/01.webp")
                                    << QStringLiteral("/uploads/stickers/other/01.webp");
        // With ".." in it the path is not taken for a bundled sticker. The segments are passed on
        // as they are, but only as part of a web address, never to the local disk.
        QTest::newRow("built-in pack climbing")
            << QStringLiteral("uploads/stickers/duck/../../../etc/passwd")
            << QStringLiteral("uploads/stickers/duck/../../../etc/passwd");
        // The pack is a built-in one, but the semicolon is not accepted in a bundled file's name,
        // so the reference is treated as an ordinary upload.
        QTest::newRow("built-in pack, odd characters")
            << QStringLiteral("uploads\\stickers\\cubigator\\a;b.json")
            << QStringLiteral("uploads/stickers/cubigator/a;b.json");
    }
    void uploadPathsThatAreNoBuiltInSticker() {
        QFETCH(QString, reference);
        QFETCH(QString, upload);
        // The steps are checked one by one: first no bundled asset matches, then the reference
        // counts as an upload, and only then is the final address compared.
        QVERIFY(!EmojiStoreService::resolveBundledStickerAssetPath(reference));
        QVERIFY(EmojiStoreService::isUploadRelativeUrl(reference));
        const QString address = EmojiStoreService::resolveStickerDisplayPath(reference);
        QCOMPARE(address, zuvaro::api::ApiConfig::getMediaUrl(upload));
        QVERIFY(address.startsWith(u"http://") || address.startsWith(u"https://"));
    }

    // A local path is kept only inside the asset folder or the custom-emoji folder (the
    // documents folder's "custom_emojis"), as its canonical path.
    void localStickerFilesStayInsideTheAppsFolders() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // HOME belongs to the whole process, so it is saved first and put back by the guard on
        // every way out, including the early return of a failed check. `home` is declared before
        // the guard, so HOME is restored before the temporary folder is removed.
        const QByteArray previousHome = qgetenv("HOME");
        const auto restore = qScopeGuard([&] { qputenv("HOME", previousHome); });
        qputenv("HOME", QFile::encodeName(home.path()));
        // Asked only after HOME has changed, because the documents folder is derived from it. The
        // startsWith check below stops the test before it could write into the user's real
        // documents.
        const QString custom = EmojiStoreService::customEmojiFolder();
        QCOMPARE(custom, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                             QStringLiteral("/custom_emojis"));
        QVERIFY(custom.startsWith(home.path()));
        QVERIFY(QDir().mkpath(custom));
        // Three letters are enough as content, since the resolver judges where a file is and not
        // what it holds. A failed QVERIFY in here leaves only the lambda.
        const auto write = [](const QString& path) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("png");
        };
        write(custom + QStringLiteral("/mine.png"));
        const QString outside = home.filePath(QStringLiteral("outside.png"));
        write(outside);
        // The link itself lies in the allowed folder but its target does not. It is refused
        // further down because the canonical path, with links followed, is what counts.
        QVERIFY(QFile::link(outside, custom + QStringLiteral("/link.png")));
        // The folder the sticker views also read from is no place for a sticker from a message.
        const QString viewFolder = MediaSourcePolicy::stickerFolder();
        QVERIFY(QDir().mkpath(viewFolder));
        write(viewFolder + QStringLiteral("/own.json"));

        const QString asset = views_test::assetDir() + QStringLiteral("/emoji/lottie/joy.json");
        // Compared with the canonical path, because the asset or temporary folder may itself be
        // reached through a link and then has a different spelling.
        QCOMPARE(EmojiStoreService::resolveStickerDisplayPath(asset), QFileInfo(asset).canonicalFilePath());
        QCOMPARE(EmojiStoreService::resolveStickerDisplayPath(custom + QStringLiteral("/mine.png")),
                 QFileInfo(custom + QStringLiteral("/mine.png")).canonicalFilePath());
        QCOMPARE(EmojiStoreService::resolveStickerDisplayPath(QStringLiteral("  ") + custom +
                                                              QStringLiteral("/mine.png ")),
                 QFileInfo(custom + QStringLiteral("/mine.png")).canonicalFilePath());
        // The file exists, so the empty result comes from its place and not from a failed lookup.
        QCOMPARE(EmojiStoreService::resolveStickerDisplayPath(outside), QString());
        QCOMPARE(EmojiStoreService::resolveStickerDisplayPath(custom + QStringLiteral("/link.png")),
                 QString());
        // As plain text this path begins with the allowed folder, yet it names the existing file
        // outside it. Comparing prefixes before resolving ".." would let it through.
        QCOMPARE(EmojiStoreService::resolveStickerDisplayPath(custom + QStringLiteral("/../outside.png")),
                 QString());
        // QFileInfo::canonicalFilePath() is empty for a file that doesn't exist, so there is no
        // path to return.
        QCOMPARE(EmojiStoreService::resolveStickerDisplayPath(custom + QStringLiteral("/missing.png")),
                 QString());
        // The folder itself is no sticker, although it is not outside itself.
        QCOMPARE(EmojiStoreService::resolveStickerDisplayPath(custom), QString());
        QCOMPARE(EmojiStoreService::resolveStickerDisplayPath(viewFolder + QStringLiteral("/own.json")),
                 QString());
    }
};

ZUVARO_TEST_MAIN(EmojiTest)
#include "tst_emoji.moc"
