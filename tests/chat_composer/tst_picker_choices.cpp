// The emoji panel's choices as typed values: what each file of a pack stands for, the emoji
// grid and the delete key.
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/shared/views/emoji_animations.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/haptics.h"
#include "app/shared/views/sticker_pack.h"
#include "framework/state/provider_container.h"
#include "tests/support/haptics_recorder.h"
#include "tests/support/test_class_runner.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

// PickerChoice travels through QTest's data table as a QVariant, so the type must be known to the
// meta-type system before addColumn and QFETCH use it below.
Q_DECLARE_METATYPE(zuvaro::app::PickerChoice)

class TstPickerChoices : public QObject {
    Q_OBJECT
    zuvaro::testing::HapticsRecorder m_haptics;

private Q_SLOTS:
    void packFile_data();
    void packFile();
    void emojiTileAndDeleteKey();
};

// Each row gives a file name with its position in a pack and the whole choice expected for it; the
// pack id is "cats" throughout.
void TstPickerChoices::packFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("position");
    QTest::addColumn<PickerChoice>("choice");
    using Kind = PickerChoice::Kind;
    QTest::newRow("built-in sticker: its asset path")
        << u"assets/stickers/duck/duck_01.json"_s << 0
        << PickerChoice{Kind::builtInSticker, u"assets/stickers/duck/duck_01.json"_s, false, {}, {}, {}};
    QTest::newRow("emoji animation file: the table emoji")
        << u"joy.json"_s << 3 << PickerChoice{Kind::emoji, u"\U0001F602"_s, true, {}, {}, {}};
    // No animation matches this name, so the choice falls back to the first entry of the emoji
    // table instead of coming back empty.
    QTest::newRow("unknown file: the first table emoji")
        << u"nothing_like_it.json"_s << 0
        << PickerChoice{Kind::emoji, EmojiAnimations::emojis().first().emoji, true, {}, {}, {}};
    // The spaces around the address are trimmed from the value; "happy" and "gif" come from the
    // last segment, happy.gif, while "cats" is the pack id handed in.
    QTest::newRow("remote address: a remote sticker")
        << u" https://cdn.example.com/packs/cats/happy.gif "_s << 4
        << PickerChoice{Kind::remoteSticker,
                        u"https://cdn.example.com/packs/cats/happy.gif"_s,
                        false,
                        u"cats"_s,
                        u"happy"_s,
                        u"gif"_s};
    // The value gains a leading slash and keeps its trailing one: "uploads/stickers/" becomes
    // "/uploads/stickers/". The path has no file extension, and "gif" is expected all the same.
    QTest::newRow("upload path: canonical address, id from the position")
        << u"uploads/stickers/"_s << 6
        << PickerChoice{Kind::remoteSticker, u"/uploads/stickers/"_s, false,
                        u"cats"_s,           u"stickers"_s,           u"gif"_s};
}

// Compares field by field so that a failure names the field that differs; the kinds are compared
// as ints, which print as plain numbers.
void TstPickerChoices::packFile() {
    QFETCH(QString, file);
    QFETCH(int, position);
    QFETCH(PickerChoice, choice);
    const PickerChoice got = PanelEmojiPicker::choiceForPackFile(u"cats"_s, file, position);
    QCOMPARE(int(got.kind), int(choice.kind));
    QCOMPARE(got.value, choice.value);
    QCOMPARE(got.isAnimated, choice.isAnimated);
    QCOMPARE(got.packId, choice.packId);
    QCOMPARE(got.stickerId, choice.stickerId);
    QCOMPARE(got.emoji, choice.emoji);
}

// Drives a real picker with mouse clicks and collects what its callback hands out, so both the
// choices and the haptic ticks can be counted.
void TstPickerChoices::emojiTileAndDeleteKey() {
    ProviderContainer container;
    QList<PickerChoice> choices;
    PanelEmojiPicker picker(
        container, [&choices](const PickerChoice& choice) { choices.append(choice); }, 360);
    picker.resize(380, 360);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    // Nobody signed in: the store answers its defaults.
    QTRY_VERIFY(picker.isLoaded());
    // Whatever was recorded while the picker was built is dropped here, so the counts below belong
    // to the clicks alone.
    m_haptics.platform.clearRecord();
    // The grid page must exist before the loop below calls findChildren on it, as findChild gives
    // null until then.
    QTRY_VERIFY(picker.findChild<QWidget*>(u"emoji_picker_page_0"_s));
    QWidget* first = nullptr;
    for (QWidget* tile :
         picker.findChild<QWidget*>(u"emoji_picker_page_0"_s)->findChildren<QWidget*>(u"emoji_tile"_s)) {
        // Tiles are told apart by their choiceValue property. The loop runs to the end, so with
        // several matches the last one is clicked.
        if (tile->property("choiceValue").toString() == EmojiAnimations::emojis().first().emoji)
            first = tile;
    }
    QVERIFY(first);
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(choices.size(), 1);
    QCOMPARE(int(choices.first().kind), int(PickerChoice::Kind::emoji));
    QCOMPARE(choices.first().value, EmojiAnimations::emojis().first().emoji);
    QVERIFY(choices.first().isAnimated);
    QCOMPARE(m_haptics.platform.count(Haptics::Kind::selectionClick), 1);
    QTest::mouseClick(picker.findChild<QWidget*>(u"emoji_picker_delete"_s), Qt::LeftButton, {},
                      QPoint(10, 10));
    QCOMPARE(choices.size(), 2);
    QCOMPARE(int(choices.last().kind), int(PickerChoice::Kind::deleteKey));
    // The delete key gives no tick of its own.
    QCOMPARE(m_haptics.platform.count(Haptics::Kind::selectionClick), 1);
}

ZUVARO_TEST_MAIN(TstPickerChoices)
#include "tst_picker_choices.moc"
