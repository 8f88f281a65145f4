// The input bar as a view of its own: the trailing button and its swap, the Enter key, the
// anonymous control, the floating emoji panel and its placement, and the delete key of the
// panel by user-perceived character.
#include "app/core/i18n/app_language.h"
#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_theme.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/chat/widgets/chat_input_bar_parts.h"
#include "app/shared/views/haptics.h"
#include "framework/clock.h"
#include "framework/state/provider_container.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/haptics_recorder.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

using zuvaro::app::chat_input_bar_detail::DesktopEmojiOverlay;

namespace {

// Tallies what the bar asks of its page, one field per signal. makeBar connects each signal to its
// field, so a test can check both that a request came once and that none came at all. The struct
// is cleared before each case.
struct Calls {
    // One entry per sendRequested, in order: the text exactly as the bar gave it, then the flag
    // that asks for the focus back in the field.
    QList<std::pair<QString, bool>> sends;
    int attachment = 0;
    int voice = 0;
    int anonymous = 0;
    int toggleEmoji = 0;
    int hideAttachment = 0;
    QList<PickerChoice> choices;
};

}  // namespace

// One fixture object serves all cases, and Qt Test runs init() before and cleanup() after each
// data row, so no row sees the widgets, document or counts of another. A typical case fills in
// Options, builds the bar with makeBar(), shows the window, changes the text or clicks, moves the
// virtual clock past the animation and then reads m_calls, the haptics record and the widgets.
// Time passes for the bar through m_clock, so a case that needs a finished swap must advance it.
class TstChatInputBar : public QObject {
    Q_OBJECT
    zuvaro::testing::HapticsRecorder m_haptics;

private Q_SLOTS:
    void init();
    void cleanup();

    void objectNames();
    void trailingButton_data();
    void trailingButton();
    void trailingSwapRunsTwoHundredMilliseconds();
    void enterSubmits_data();
    void enterSubmits();
    void sendButtonSendsUntrimmedText();
    void anonymousControl_data();
    void anonymousControl();
    void editorGrowsFromOneToFiveLines();
    void tapInFieldClosesPanels();
    void emojiCardGeometry_data();
    void emojiCardGeometry();
    void emojiPanelAtBothWindowEdges_data();
    void emojiPanelAtBothWindowEdges();
    void emojiPanelOpensAndCloses();
    void emojiPanelTopFollowsItsCorners();
    void emojiButtonBeforeLayoutDoesNothing();
    void pickerChoiceIsHandedOn();
    void pasteGoesThroughTheEditor_data();
    void pasteGoesThroughTheEditor();
    void backspaceByGrapheme_data();
    void backspaceByGrapheme();
    void screenshots_data();
    void screenshots();

private:
    ChatInputBar::Options options();
    ChatInputBar* makeBar(ChatInputBar::Options options, QWidget* parent = nullptr);
    void setText(const QString& text);
    void showWindow();

    // Declared before the things that use it, and torn down last in cleanup(), since m_scoped is
    // built on a reference to this object.
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<ScopedClock> m_scoped;
    std::unique_ptr<ProviderContainer> m_container;
    // Owned by the test, not the bar: the bar gets a raw pointer, so the document has to outlive
    // every bar in m_window.
    std::unique_ptr<QTextDocument> m_document;
    // Parent of the bars, so resetting it deletes them too.
    std::unique_ptr<QWidget> m_window;
    Calls m_calls;
};

// Builds the world of one case from the clock outwards: the clock is in force before the
// container, the document and the window exist, so anything they schedule runs on virtual time.
void TstChatInputBar::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_clock = std::make_unique<VirtualClock>();
    m_scoped = std::make_unique<ScopedClock>(*m_clock);
    m_container = std::make_unique<ProviderContainer>();
    m_document = std::make_unique<QTextDocument>();
    // QPlainTextEdit refuses a document whose layout is not a QPlainTextDocumentLayout, and would
    // then keep a document of its own; setText() would no longer reach the field. The document
    // owns the layout.
    m_document->setDocumentLayout(new QPlainTextDocumentLayout(m_document.get()));
    m_window = std::make_unique<QWidget>();
    // The geometry cases count on this size: a bar 80 high sits at y = 620, and the card at the
    // right edge ends 10 px short of x = 900.
    m_window->resize(900, 700);
    AppTheme::light().applyTo(m_window.get());
    // The fixture object lives on between rows, so counts left standing here would be added to
    // those of the next case.
    m_calls = {};
    m_haptics.platform.clearRecord();
}

// Takes things down in the reverse order of init(). The window goes first, because its bars still
// point at the document and the container; the clock goes last, after the scope that refers to it.
void TstChatInputBar::cleanup() {
    m_window.reset();
    m_document.reset();
    m_container.reset();
    m_scoped.reset();
    m_clock.reset();
}

ChatInputBar::Options TstChatInputBar::options() {
    return ChatInputBar::Options{};
}

// Creates a bar wired to m_calls. The parent widget owns the result, so a test need not delete it,
// and the pointer is good until cleanup() replaces the window.
ChatInputBar* TstChatInputBar::makeBar(ChatInputBar::Options options, QWidget* parent) {
    auto* bar = new ChatInputBar(*m_container, m_document.get(), std::move(options),
                                 parent ? parent : m_window.get());
    // There is no layout in the window, so the place is set by hand: full width along the bottom
    // edge, (0, 620, 900, 80) for the window of init(). Tests that need another place set it again
    // before showing the window.
    bar->setGeometry(0, m_window->height() - 80, m_window->width(), 80);
    connect(bar, &ChatInputBar::sendRequested, this, [this](const QString& text, bool refocus) {
        m_calls.sends.append({text, refocus});
    });
    connect(bar, &ChatInputBar::attachRequested, this, [this] { ++m_calls.attachment; });
    connect(bar, &ChatInputBar::voiceRecordRequested, this, [this] { ++m_calls.voice; });
    connect(bar, &ChatInputBar::anonymousToggled, this, [this] { ++m_calls.anonymous; });
    connect(bar, &ChatInputBar::emojiPickerToggled, this, [this] { ++m_calls.toggleEmoji; });
    connect(bar, &ChatInputBar::attachmentPanelHideRequested, this, [this] { ++m_calls.hideAttachment; });
    connect(bar, &ChatInputBar::pickerChoiceMade, this,
            [this](const PickerChoice& choice) { m_calls.choices.append(choice); });
    return bar;
}

// Visibility checks and clicks need a window that is really up: isVisible() is false for any child
// of a hidden window. The events still queued after the exposure are run too, so that the geometry
// has settled when the test goes on.
void TstChatInputBar::showWindow() {
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCoreApplication::processEvents();
}

// Changes the text through the shared document instead of the keyboard, so the bar has to notice
// changes it did not make itself. The whole text is replaced.
void TstChatInputBar::setText(const QString& text) {
    m_document->setPlainText(text);
}

// The window is not shown here: findChild() finds hidden children as well. All three trailing
// forms must therefore exist side by side from the start, whichever of them is in view.
void TstChatInputBar::objectNames() {
    ChatInputBar::Options o = options();
    o.showsAnonymousControl = true;
    ChatInputBar* bar = makeBar(o);
    for (const QString& name : {u"chat_message_input"_s, u"chat_anonymous_button"_s, u"chat_send_button"_s,
                                u"chat_voice_button"_s, u"chat_voice_hidden_spacer"_s}) {
        QVERIFY2(bar->findChild<QWidget*>(name) != nullptr, qPrintable(name));
    }
    QCOMPARE(bar->editor()->objectName(), u"chat_message_input"_s);
    QCOMPARE(bar->editor()->placeholderText(), u"Type a message..."_s);
    // Compares the pointers: the field edits the very document it was given, not a copy of it.
    QCOMPARE(bar->editor()->document(), m_document.get());
}

// The rows fix the order of the rules. Text that is more than white space, or a waiting image,
// gives the send button; failing both, the right to send media gives the microphone; failing that
// too, an empty place of the same size stays.
void TstChatInputBar::trailingButton_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pendingImages");
    QTest::addColumn<bool>("canSendMedia");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty, media allowed: microphone") << u""_s << false << true << u"chat_voice_button"_s;
    QTest::newRow("empty, media forbidden: empty place")
        << u""_s << false << false << u"chat_voice_hidden_spacer"_s;
    QTest::newRow("spaces only: no send") << u"   \n "_s << false << true << u"chat_voice_button"_s;
    QTest::newRow("a letter: send") << u"a"_s << false << true << u"chat_send_button"_s;
    QTest::newRow("a letter, media forbidden: send") << u"a"_s << false << false << u"chat_send_button"_s;
    // A waiting image wins over both the empty text and the missing media right.
    QTest::newRow("pending image, empty text: send") << u""_s << true << false << u"chat_send_button"_s;
}

// Shows the bar first and sets the text afterwards, so the right form must come from a change in a
// live bar and not only from its construction.
void TstChatInputBar::trailingButton() {
    QFETCH(QString, text);
    QFETCH(bool, pendingImages);
    QFETCH(bool, canSendMedia);
    QFETCH(QString, shown);
    ChatInputBar::Options o = options();
    o.hasPendingImages = pendingImages;
    o.canSendMedia = canSendMedia;
    ChatInputBar* bar = makeBar(o);
    showWindow();
    setText(text);
    // The swap takes 200 ms, so after 250 ms only one form may be left in view, at its full 44 by
    // 44.
    m_clock->advance(std::chrono::milliseconds(250));
    for (const QString& name :
         {u"chat_send_button"_s, u"chat_voice_button"_s, u"chat_voice_hidden_spacer"_s}) {
        QWidget* form = bar->findChild<QWidget*>(name);
        // Checks all three forms and not just the expected one, so an old form that stays behind
        // fails the row.
        QCOMPARE(form->isVisible(), name == shown);
        if (name == shown)
            QCOMPARE(form->size(), QSize(44, 44));
    }
}

// Stops the clock inside the swap and again after it. At 96 ms both forms are partly grown; 130 ms
// more make 226 ms, past the 200 ms end, and only the send button is left at full size.
void TstChatInputBar::trailingSwapRunsTwoHundredMilliseconds() {
    ChatInputBar* bar = makeBar(options());
    showWindow();
    QWidget* send = bar->findChild<QWidget*>(u"chat_send_button"_s);
    QWidget* voice = bar->findChild<QWidget*>(u"chat_voice_button"_s);
    QVERIFY(voice->isVisible());
    setText(u"h"_s);
    // Both forms show while the old one shrinks and the new one grows.
    m_clock->advance(std::chrono::milliseconds(96));
    QVERIFY(send->isVisible());
    QVERIFY(voice->isVisible());
    // The strict bounds rule out a jump: a width of 0 or 44 here would mean that the form had not
    // started or was already done.
    QVERIFY(send->width() > 0 && send->width() < 44);
    QVERIFY(voice->width() > 0 && voice->width() < 44);
    m_clock->advance(std::chrono::milliseconds(130));
    QVERIFY(!voice->isVisible());
    QCOMPARE(send->size(), QSize(44, 44));
    // Deleting the letter brings the microphone back.
    setText(QString());
    // The way back is a swap of its own and needs its full time again before the check.
    m_clock->advance(std::chrono::milliseconds(250));
    QVERIFY(voice->isVisible());
    QVERIFY(!send->isVisible());
}

// Enter sends on the same condition that shows the send button: text that is more than white
// space, or waiting images. The text itself is handed on with its spaces and line breaks.
void TstChatInputBar::enterSubmits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pendingImages");
    QTest::addColumn<bool>("sent");
    QTest::newRow("text") << u" hello "_s << false << true;
    QTest::newRow("spaces only") << u"   "_s << false << false;
    QTest::newRow("empty") << u""_s << false << false;
    QTest::newRow("empty with pending images") << u""_s << true << true;
    QTest::newRow("line breaks kept") << u"one\ntwo"_s << false << true;
}

void TstChatInputBar::enterSubmits() {
    QFETCH(QString, text);
    QFETCH(bool, pendingImages);
    QFETCH(bool, sent);
    ChatInputBar::Options o = options();
    o.hasPendingImages = pendingImages;
    ChatInputBar* bar = makeBar(o);
    showWindow();
    // No clock step follows the text: Enter must work at once, without waiting for the send button
    // to finish its swap.
    setText(text);
    bar->editor()->setFocus();
    QTest::keyClick(bar->editor(), Qt::Key_Return);
    if (!sent) {
        QVERIFY(m_calls.sends.isEmpty());
        // A refused Enter must not tick either; the haptic belongs to a real send.
        QCOMPARE(m_haptics.platform.count(Haptics::Kind::lightImpact), 0);
        return;
    }
    QCOMPARE(m_calls.sends.size(), 1);
    QCOMPARE(m_calls.sends.first().first, text);  // untrimmed: the page trims
    // The second value is the wish to have the focus back, so that the user can go on typing after
    // Enter.
    QCOMPARE(m_calls.sends.first().second, true);
    QCOMPARE(m_haptics.platform.count(Haptics::Kind::lightImpact), 1);
    // Enter sends and adds nothing to the text.
    QCOMPARE(m_document->toPlainText(), text);
}

// The button must behave as Enter does: the same untrimmed text, the same refocus flag and one
// light tick.
void TstChatInputBar::sendButtonSendsUntrimmedText() {
    ChatInputBar* bar = makeBar(options());
    showWindow();
    setText(u"  hi there  "_s);
    // Lets the send button reach 44 by 44. Before that it is still growing, and the click at (22,
    // 22), its final centre, could miss it.
    m_clock->advance(std::chrono::milliseconds(250));
    QWidget* send = bar->findChild<QWidget*>(u"chat_send_button"_s);
    QTest::mouseClick(send, Qt::LeftButton, {}, QPoint(22, 22));
    QCOMPARE(m_calls.sends.size(), 1);
    QCOMPARE(m_calls.sends.first(), std::make_pair(u"  hi there  "_s, true));
    QCOMPARE(m_haptics.platform.count(Haptics::Kind::lightImpact), 1);
}

// The columns go from the outermost condition inwards: whether the control is there, whether it
// may be used, whether it is on. The last column is the number of signals that one tap must give.
void TstChatInputBar::anonymousControl_data() {
    QTest::addColumn<bool>("given");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<int>("togglesOnTap");
    QTest::newRow("private or channel: absent") << false << false << false << QString() << 0;
    QTest::newRow("allowed, off") << true << true << false << u"Anonymous messages"_s << 1;
    QTest::newRow("allowed, on") << true << true << true << u"Turn off anonymous messages"_s << 1;
    QTest::newRow("not allowed: shown, inert")
        << true << false << false << u"Anonymous messages are disabled"_s << 0;
}

void TstChatInputBar::anonymousControl() {
    QFETCH(bool, given);
    QFETCH(bool, allowed);
    QFETCH(bool, active);
    QFETCH(QString, tooltip);
    QFETCH(int, togglesOnTap);
    ChatInputBar::Options o = options();
    o.showsAnonymousControl = given;
    o.anonymousAllowed = allowed;
    o.isAnonymousActive = active;
    ChatInputBar* bar = makeBar(o);
    showWindow();
    QWidget* control = bar->findChild<QWidget*>(u"chat_anonymous_button"_s);
    // Without the option the control still exists as a child but is hidden, so the lookup above
    // succeeds in every row.
    QCOMPARE(control->isVisible(), given);
    if (!given)
        return;
    QCOMPARE(control->toolTip(), tooltip);
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(22, 22));
    QCOMPARE(m_calls.anonymous, togglesOnTap);
    // Compared with the same number as the signal: the selection tick comes with a toggle, and an
    // inert control gives neither.
    QCOMPARE(m_haptics.platform.count(Haptics::Kind::selectionClick), togglesOnTap);
}

// Follows the height of the box around the field: 44 for one line, more for three, and never above
// 120 however many lines there are. The height is read right after setText(), so the box must
// follow the document without any wait.
void TstChatInputBar::editorGrowsFromOneToFiveLines() {
    ChatInputBar* bar = makeBar(options());
    showWindow();
    QWidget* box = bar->findChild<QWidget*>(u"chat_input_field_box"_s);
    QCOMPARE(box->height(), 44);
    setText(u"1\n2\n3"_s);
    const int threeLines = box->height();
    QVERIFY(threeLines > 44 && threeLines <= 120);
    setText(u"1\n2\n3\n4\n5\n6\n7\n8\n9"_s);
    // Nine lines may be no lower than three, and the next check keeps them under the cap; the rest
    // has to scroll inside the field.
    QVERIFY(box->height() >= threeLines);
    QVERIFY(box->height() <= 120);
    // A long line wraps instead of scrolling sideways.
    setText(QString(400, u'w'));
    QCOMPARE(bar->editor()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // The text has no line break at all, so the growth must come from wrapped lines, not from
    // counted paragraphs.
    QVERIFY(box->height() > 44);
}

// A tap in the field always asks for the attachment panel to hide, but asks for the emoji toggle
// only while the option says that the panel is open. A toggle sent for a closed panel would open
// it.
void TstChatInputBar::tapInFieldClosesPanels() {
    ChatInputBar::Options o = options();
    o.isEmojiPickerOpen = true;
    ChatInputBar* bar = makeBar(o);
    showWindow();
    // The click goes to the viewport, since that is the child of a scroll area which receives the
    // mouse.
    QTest::mouseClick(bar->editor()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(m_calls.toggleEmoji, 1);
    QCOMPARE(m_calls.hideAttachment, 1);
    o.isEmojiPickerOpen = false;
    // The bar is told of the closed panel through its options. The second tap then leaves the
    // toggle count at 1 and brings the hide count to 2.
    bar->setOptions(o);
    QTest::mouseClick(bar->editor()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(m_calls.toggleEmoji, 1);
    QCOMPARE(m_calls.hideAttachment, 2);
}

// Worked through for the first row: the button's right edge is 500 + 44 = 544, plus 20 gives 564,
// and less the card's width of 380 gives left 184; the bottom is 600 - 10 = 590, and less 360
// gives top 230. Near the left edge the same sum gives -276 and is held at 10; near the right it
// gives 864 and is held at 1200 - 10 - 380 = 810.
void TstChatInputBar::emojiCardGeometry_data() {
    QTest::addColumn<QPoint>("button");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("card");
    // Right edge 20 px right of the button's right edge; bottom 10 px above its top.
    QTest::newRow("room on both sides") << QPoint(500, 600) << QSize(1200, 800) << QRect(184, 230, 380, 360);
    QTest::newRow("near the left edge") << QPoint(40, 600) << QSize(1200, 800) << QRect(10, 230, 380, 360);
    QTest::newRow("near the right edge")
        << QPoint(1180, 600) << QSize(1200, 800) << QRect(810, 230, 380, 360);
}

void TstChatInputBar::emojiCardGeometry() {
    QFETCH(QPoint, button);
    QFETCH(QSize, window);
    QFETCH(QRect, card);
    // The placement is a static function of three values, so it is tested without a bar or a
    // window.
    QCOMPARE(DesktopEmojiOverlay::cardGeometry(button, QSize(44, 44), window), card);
}

// The same limits with real widgets in the 900 px window: the card stays 10 px off the left edge,
// or 380 + 10 px back from the right one, which is 510. The second bar reaches to x = 950, beyond
// the window, which pushes its button towards the edge.
void TstChatInputBar::emojiPanelAtBothWindowEdges_data() {
    QTest::addColumn<int>("barLeft");
    QTest::addColumn<int>("barWidth");
    QTest::addColumn<int>("cardLeft");
    QTest::newRow("bar at the left edge") << 0 << 300 << 10;
    QTest::newRow("bar at the right edge") << 650 << 300 << 900 - 390;
}

void TstChatInputBar::emojiPanelAtBothWindowEdges() {
    QFETCH(int, barLeft);
    QFETCH(int, barWidth);
    QFETCH(int, cardLeft);
    ChatInputBar::Options o = options();
    o.canSendMedia = false;
    ChatInputBar* bar = makeBar(o);
    // Replaces the place that makeBar() gave, before the window is shown and the button's position
    // is read.
    bar->setGeometry(barLeft, 620, barWidth, 80);
    showWindow();
    QWidget* button = bar->findChild<QWidget*>(u"chat_emoji_button"_s);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(22, 22));
    auto* overlay = qobject_cast<DesktopEmojiOverlay*>(bar->emojiOverlay());
    QVERIFY(overlay);
    // The overlay fills the window, so a press anywhere beside the card lands on it. It also makes
    // the card's coordinates those of the window, which the checks below rely on.
    QCOMPARE(overlay->geometry(), m_window->rect());
    const QRect card = overlay->card()->geometry();
    QCOMPARE(card.left(), cardLeft);
    QCOMPARE(card.size(), QSize(380, 360));
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the + 1 before comparing with the 10 px gap above the button.
    QCOMPARE(card.bottom() + 1, button->mapTo(m_window.get(), QPoint(0, 0)).y() - 10);
}

// The card's top edge is its rounded fill: no straight line drawn across it, into the corners.
void TstChatInputBar::emojiPanelTopFollowsItsCorners() {
    ChatInputBar* bar = makeBar(options());
    bar->setGeometry(0, 620, 900, 80);
    showWindow();
    QTest::mouseClick(bar->findChild<QWidget*>(u"chat_emoji_button"_s), Qt::LeftButton, {}, QPoint(22, 22));
    auto* overlay = qobject_cast<DesktopEmojiOverlay*>(bar->emojiOverlay());
    QVERIFY(overlay);
    m_clock->advance(std::chrono::milliseconds(300));
    QCoreApplication::processEvents();
    const QImage shot = m_window->grab().toImage();
    // The picture is in device pixels and the geometry in logical ones. At a ratio of 2, for
    // example, x = 184 is read at 368.
    const qreal ratio = shot.devicePixelRatio();
    const QRect card = overlay->card()->geometry();
    const auto at = [&](int x, int y) { return shot.pixelColor(qRound(x * ratio), qRound(y * ratio)); };
    // Mid-edge the top row is the card's own fill, as the row beneath it.
    const int middle = card.center().x();
    // A border line along the top edge would give the first row another colour than the second.
    QCOMPARE(at(middle, card.top()).name(), at(middle, card.top() + 1).name());
    // In a corner, outside the rounding, the top row shows what lies beside the card.
    QCOMPARE(at(card.left() + 1, card.top()).name(), at(card.left() + 1, card.top() - 1).name());
    QCOMPARE(at(card.right() - 1, card.top()).name(), at(card.right() - 1, card.top() - 1).name());
}

// Counts the flips over a whole life of the panel: open 1, press outside 2, open 3, button again
// 4, open 5. Each opening and each closing by the user is one flip, so the page's flag stays in
// step with what is on screen.
void TstChatInputBar::emojiPanelOpensAndCloses() {
    ChatInputBar* bar = makeBar(options());
    showWindow();
    QWidget* button = bar->findChild<QWidget*>(u"chat_emoji_button"_s);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(22, 22));
    QVERIFY(bar->emojiOverlay());
    QCOMPARE(m_calls.toggleEmoji, 1);
    // A press outside the card dismisses it and flips the page's flag.
    QTest::mouseClick(bar->emojiOverlay(), Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(!bar->emojiOverlay());
    QCOMPARE(m_calls.toggleEmoji, 2);
    // The second tap of the button closes an open panel.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(22, 22));
    QVERIFY(bar->emojiOverlay());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(22, 22));
    QVERIFY(!bar->emojiOverlay());
    QCOMPARE(m_calls.toggleEmoji, 4);
    // The end of the bar takes an open panel along without flipping the flag.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(22, 22));
    // A QPointer turns null when its widget is destroyed, so the end of the overlay can be seen
    // after the bar, which handed it out, is gone.
    QPointer<QWidget> overlay = bar->emojiOverlay();
    QVERIFY(overlay);
    delete bar;
    // Still 5: the destruction of the bar is not a user's choice and must not be reported as one.
    QCOMPARE(m_calls.toggleEmoji, 5);
    // Polled, because the overlay may go only once the event loop runs, not within the delete
    // itself.
    QTRY_VERIFY(!overlay);
}

void TstChatInputBar::emojiButtonBeforeLayoutDoesNothing() {
    ChatInputBar* bar = makeBar(options());
    // Never shown: the button has no place on screen yet.
    bar->_showDesktopEmojiPicker();
    QVERIFY(!bar->emojiOverlay());
    QCOMPARE(m_calls.toggleEmoji, 0);
}

// Anything but the delete key is the page's business: the bar gives one light tick and passes the
// whole choice on through its signal.
void TstChatInputBar::pickerChoiceIsHandedOn() {
    ChatInputBar* bar = makeBar(options());
    showWindow();
    setText(u"draft"_s);
    const PickerChoice sticker{
        PickerChoice::Kind::builtInSticker, u"assets/stickers/duck/duck_01.json"_s, false, {}, {}, {}};
    bar->_handleEmojiSelected(sticker);
    QCOMPARE(m_calls.choices, QList<PickerChoice>{sticker});
    QCOMPARE(m_haptics.platform.count(Haptics::Kind::lightImpact), 1);
    // The bar itself sends nothing and leaves the draft alone.
    QVERIFY(m_calls.sends.isEmpty());
    QCOMPARE(m_document->toPlainText(), u"draft"_s);
}

// What the editor does with the clipboard's content on paste: image data is handed on as its
// encoded bytes (PNG when the data has no encoded form), copied image files as their paths;
// neither is typed into the field, text copied with an image is typed, and text is the
// editor's own. The paste key reports each press: without an image, as empty bytes.
void TstChatInputBar::pasteGoesThroughTheEditor_data() {
    QTest::addColumn<QString>("content");  // "image", "png", "files", "other files", "text"
    QTest::addColumn<bool>("key");         // Control+V, else the editor's paste()
    QTest::addColumn<bool>("image");
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("typed");
    for (const bool key : {false, true}) {
        // Returns the row by reference so that the values can be streamed into it; newRow() copies
        // the name, so the temporary string may go.
        const auto row = [key](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(QString::fromLatin1(name) + (key ? u", key"_s : QString())));
        };
        row("an image: its PNG") << u"image"_s << key << true << 0 << u"draft"_s;
        row("encoded PNG bytes: as copied") << u"png"_s << key << true << 0 << u"draft"_s;
        row("image and text: both") << u"image and text"_s << key << true << 0 << u"draft pasted words"_s;
        row("image files: their paths") << u"files"_s << key << false << 2 << u"draft"_s;
        // The null text is a placeholder: the test does not compare the field for this row.
        row("other files: the editor's own") << u"other files"_s << key << false << 0 << QString();
        row("text: typed") << u"text"_s << key << false << 0 << u"draft pasted words"_s;
    }
}

void TstChatInputBar::pasteGoesThroughTheEditor() {
    QFETCH(QString, content);
    QFETCH(bool, key);
    QFETCH(bool, image);
    QFETCH(int, files);
    QFETCH(QString, typed);
    ChatInputBar* bar = makeBar(options());
    showWindow();
    // The spies are set before the paste, since they record only what is emitted from then on.
    QSignalSpy images(bar, &ChatInputBar::imagePasted);
    QSignalSpy paths(bar, &ChatInputBar::imageFilesPasted);
    setText(u"draft"_s);
    QTextCursor cursor = bar->editor()->textCursor();
    // Puts the caret behind the draft, so that pasted words are added after it and give "draft
    // pasted words".
    cursor.movePosition(QTextCursor::End);
    bar->editor()->setTextCursor(cursor);

    QImage picture(12, 8, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The clipboard takes over this object in setMimeData(), so it is not deleted here.
    auto* data = new QMimeData;
    // Matches "image" as well as "image and text"; the second also gets the text below, so that
    // both kinds lie on the clipboard at once.
    if (content.startsWith(u"image"))
        data->setImageData(picture);
    if (content == u"image and text" || content == u"text")
        data->setText(u" pasted words"_s);
    if (content == u"png")
        data->setData(u"image/png"_s, png);
    if (content == u"files" || content == u"other files") {
        QList<QUrl> urls;
        // None of these files is created, only their paths are made. The images must therefore be
        // told by their suffix, in any letter case: a.PNG and b.jpeg are reported in this order
        // and notes.txt is left out.
        const QStringList names = content == u"files" ? QStringList{u"a.PNG"_s, u"notes.txt"_s, u"b.jpeg"_s}
                                                      : QStringList{u"notes.txt"_s};
        for (const QString& name : names)
            urls.append(QUrl::fromLocalFile(dir.filePath(name)));
        data->setUrls(urls);
    }
    QGuiApplication::clipboard()->setMimeData(data);
    // An image alone carries no text, so this checks that the editor accepts such a clipboard at
    // all; if not, paste would do nothing with it.
    QVERIFY(bar->editor()->canPaste() || content == u"other files");
    if (key) {
        bar->editor()->setFocus();
        QTest::keyClick(bar->editor(), Qt::Key_V, Qt::ControlModifier);
    } else {
        bar->editor()->paste();
    }

    // Without an image the key still reports, once, with nothing to send.
    QCOMPARE(images.size(), image || (key && files == 0) ? 1 : 0);
    if (!image && images.size() == 1)
        QVERIFY(images.first().first().toByteArray().isEmpty());
    if (image) {
        const QByteArray bytes = images.first().first().toByteArray();
        QCOMPARE(QImage::fromData(bytes).size(), picture.size());
        // Bytes that were already encoded must arrive unchanged. For plain image data only the
        // decoded size, 12 by 8, can be compared, since the encoding is made on the way.
        if (content == u"png")
            QCOMPARE(bytes, png);
    }
    QCOMPARE(paths.size(), files > 0 ? 1 : 0);
    if (files > 0)
        QCOMPARE(paths.first().first().toStringList(),
                 (QStringList{dir.filePath(u"a.PNG"_s), dir.filePath(u"b.jpeg"_s)}));
    // Other files are left to the editor, which may type their addresses.
    if (content != u"other files")
        QCOMPARE(bar->editor()->toPlainText(), typed);
    QVERIFY(m_calls.sends.isEmpty());
    // The clipboard belongs to the whole application, so it is emptied before the next row.
    QGuiApplication::clipboard()->clear();
}

// Caret positions count UTF-16 units. The flag is two code points in 4 units, and the family is
// four people and three joiners in 4 * 2 + 3 = 11. Behind "x" and the family the caret is at 12,
// and one press must bring it to 1.
void TstChatInputBar::backspaceByGrapheme_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caretAfter");
    const QString flag = u"\U0001F1E8\U0001F1F3"_s;
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"_s;
    QTest::newRow("a letter") << u"ab"_s << 2 << u"a"_s << 1;
    QTest::newRow("a flag at once") << (u"a"_s + flag) << 1 + int(flag.size()) << u"a"_s << 1;
    QTest::newRow("a joined family at once") << (u"x"_s + family) << 1 + int(family.size()) << u"x"_s << 1;
    // The caret stands at 4 with "yz" behind it: the press removes what is before the caret and
    // leaves the end of the text alone.
    QTest::newRow("before the caret, not the end") << (flag + u"yz"_s) << int(flag.size()) << u"yz"_s << 0;
    QTest::newRow("caret at the start") << u"abc"_s << 0 << u"abc"_s << 0;
    QTest::newRow("empty") << u""_s << 0 << u""_s << 0;
}

void TstChatInputBar::backspaceByGrapheme() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, after);
    QFETCH(int, caretAfter);
    ChatInputBar* bar = makeBar(options());
    showWindow();
    setText(text);
    QTextCursor cursor = bar->editor()->textCursor();
    cursor.setPosition(caret);
    bar->editor()->setTextCursor(cursor);
    // The delete key of the panel comes in as a choice like any sticker, but the bar deals with it
    // itself, so the list of choices handed on stays empty.
    bar->_handleEmojiSelected(PickerChoice{PickerChoice::Kind::deleteKey, {}, false, {}, {}, {}});
    QCOMPARE(m_document->toPlainText(), after);
    QCOMPARE(bar->editor()->textCursor().position(), caretAfter);
    QVERIFY(m_calls.choices.isEmpty());
}

// The bar with its panel open, in both themes and two languages; ZUVARO_SCREENSHOT_DIR, else
// screenshots/chat_composer beside the tests.
void TstChatInputBar::screenshots_data() {
    testing::addScreenshotRows();
}

void TstChatInputBar::screenshots() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    AppLocalizations::setCurrentLanguage(language);
    // A local object, so that the appearance holds until the row ends; it is set before the window
    // is built.
    const testing::ClientAppearance appearance(dark);
    // A window of its own, without the light theme the other cases give theirs.
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 700);
    m_window->setAutoFillBackground(true);
    ChatInputBar::Options o = options();
    o.showsAnonymousControl = true;
    o.anonymousAllowed = true;
    ChatInputBar* bar = makeBar(o);
    bar->setGeometry(0, m_window->height() - 80, m_window->width(), 80);
    showWindow();
    QTest::mouseClick(bar->findChild<QWidget*>(u"chat_emoji_button"_s), Qt::LeftButton, {}, QPoint(22, 22));
    QVERIFY(bar->emojiOverlay());
    m_clock->advance(std::chrono::milliseconds(300));
    QCoreApplication::processEvents();
    // The row's tag becomes part of the file name, otherwise the pictures of the different rows
    // would overwrite each other.
    const QString name = u"input_bar_emoji_panel_"_s + QString::fromLatin1(QTest::currentDataTag());
    const QString folder = testing::screenshotFolder(u"chat_composer"_s);
    QVERIFY(!testing::saveScreenshot(*m_window, folder, name).isEmpty());
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it;
// without that the link fails.
ZUVARO_TEST_MAIN(TstChatInputBar)
#include "tst_chat_input_bar.moc"
