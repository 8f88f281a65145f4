/*
 * Checks the message bubble: which view each kind of message gets, its colours, marks and spacing,
 * the gestures it reports, and the emoji, link, reply and burn forms. Most tests fill a
 * MessageItem, turn it into options and pass them to show(), which puts the bubble into a new
 * window held by the fixture; they then read its geometry, grab its pixels or send it mouse
 * events. Long presses and double taps run on the world's clock, which the tests advance by hand.
 * The program also has a second role: started with a flag, it prints the sender colours for the
 * test that compares processes.
 */
#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_colors.h"
#include "app/core/utils/stable_hash.h"
#include "app/features/chat/widgets/message_bubble/inline_animations.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_burn.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_reply.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_text.h"
#include "app/features/profile/pages/user_profile_page.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/web_view_controller.h"
#include "framework/router/router.h"
#include "tests/message_rows/rows_fixture.h"
#include "tests/shared_views/views_test_support.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/haptics_recorder.h"
#include "tests/support/optional_metatypes.h"
#include "tests/support/screenshots.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Lets these enums be used as column types in the data tables.
Q_DECLARE_METATYPE(zuvaro::app::MessageItemType)
Q_DECLARE_METATYPE(zuvaro::app::MessageStatus)

namespace {

// The ids whose fallback colours must not change between runs.
const QStringList kSenderIds{u"u-bob"_s, u"u-alice"_s, u"42"_s, u"9f1c2d3e-aaaa-bbbb-cccc-000000000001"_s,
                             u""_s,      u"张三"_s};

// One "id=#rrggbb" line per id. Both the child process and the parent's check use this function,
// so the two sides cannot drift apart in format. The table begins with an id and ends with a
// colour, so trimming the child's output loses nothing of it.
QString senderColorTable() {
    QStringList lines;
    for (const QString& id : kSenderIds)
        lines.append(id + u'=' + bubble_rules::senderColor(id).name());
    return lines.join(u'\n');
}

// A point inside `bubble` over the first run of `kind` of its text.
std::optional<QPoint> pointOver(MessageBubble& bubble, BubbleHit::Kind kind) {
    // Gives nullopt when the bubble holds no text view, and also when no run of that kind is
    // found, so callers check the result before clicking.
    auto* text = dynamic_cast<TextBubbleContent*>(bubble.content());
    if (!text)
        return std::nullopt;
    const QRectF area = text->textRect();
    for (qreal y = area.top() + 2; y < area.bottom(); y += 3) {
        for (qreal x = area.left() + 1; x < area.right(); x += 2) {
            const std::optional<BubbleHit> hit = text->hitTest(QPointF(x, y));
            // The hit test works in the content's own coordinates while mouse events need the
            // bubble's, so the offset of the content is added on return.
            if (hit && hit->kind == kind)
                return (QPointF(x, y) + bubble.contentRect().topLeft()).toPoint();
        }
    }
    return std::nullopt;
}

// True as soon as one pixel is within 11 of the colour in each of the three channels. The margin
// allows for smoothing; alpha is not looked at.
bool containsColor(const QImage& image, const QRect& area, const QColor& color) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - color.red()) < 12 && qAbs(c.green() - color.green()) < 12 &&
                qAbs(c.blue() - color.blue()) < 12)
                return true;
        }
    }
    return false;
}

}  // namespace

class MessageBubbleTest : public QObject {
    Q_OBJECT
    zuvaro::testing::HapticsRecorder m_haptics;

private:
    // Declared before the window, so the window and the bubble in it are also destroyed first when
    // the fixture itself goes.
    std::unique_ptr<RowsWorld> m_world;
    std::unique_ptr<QWidget> m_window;

    MessageBubble* show(const MessageItem& item) { return show(bubbleOptions(item)); }
    // Each call replaces the window, which deletes the bubble of the call before; a test that
    // shows two in a row must copy what it needs from the first. The returned pointer belongs to
    // the window.
    MessageBubble* show(MessageBubble::Options options, int width = 420) {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        MessageBubble* bubble = makeBubble(m_world->container(), std::move(options));
        layout->addWidget(bubble);
        // The stretch takes the spare height of the 400 px window, so the bubble keeps the height
        // it asks for and the tests can measure it.
        layout->addStretch();
        m_window->resize(width, 400);
        m_window->show();
        // Only a warning, because QVERIFY returns without a value and so cannot be used in a
        // function that returns a pointer.
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            qWarning("window not exposed");
        return bubble;
    }

private Q_SLOTS:
    void init() {
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        m_world = std::make_unique<RowsWorld>();
        // If the world does not start, the test function is skipped but cleanup() still runs.
        QVERIFY(m_world->start());
    }

    void cleanup() {
        // The bubble was built with a reference to the world's container, so its window has to go
        // before the world.
        m_window.reset();
        m_world.reset();
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
    }

    // Every kind reaches its view; audio, gif, poll and system are text; only somebody else's
    // locked burn message shows the locked card.
    void dispatch_data() {
        QTest::addColumn<MessageItemType>("type");
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<bool>("burnLocked");
        QTest::addColumn<int>("albumSize");
        QTest::addColumn<QString>("view");
        using T = MessageItemType;
        QTest::newRow("text") << T::text << false << false << 0 << u"text"_s;
        // An image with one album item is still a single image; the album view begins at two.
        QTest::newRow("image alone") << T::image << false << false << 1 << u"image"_s;
        QTest::newRow("image in an album of two") << T::image << false << false << 2 << u"album"_s;
        QTest::newRow("video") << T::video << false << false << 0 << u"video"_s;
        QTest::newRow("audio") << T::audio << false << false << 0 << u"text"_s;
        QTest::newRow("voice") << T::voice << false << false << 0 << u"voice"_s;
        QTest::newRow("file") << T::file << false << false << 0 << u"file"_s;
        QTest::newRow("sticker") << T::sticker << false << false << 0 << u"sticker"_s;
        QTest::newRow("gif") << T::gif << false << false << 0 << u"text"_s;
        QTest::newRow("location") << T::location << false << false << 0 << u"location"_s;
        QTest::newRow("contact") << T::contact << false << false << 0 << u"contact"_s;
        QTest::newRow("poll") << T::poll << false << false << 0 << u"text"_s;
        QTest::newRow("system") << T::system << false << false << 0 << u"text"_s;
        QTest::newRow("call") << T::call << false << false << 0 << u"call"_s;
        QTest::newRow("red packet") << T::redPacket << false << false << 0 << u"redPacket"_s;
        QTest::newRow("transfer") << T::transfer << false << false << 0 << u"transfer"_s;
        // An image on purpose: if the lock were looked at after the type, the image view would
        // come out here.
        QTest::newRow("locked burn of somebody else") << T::image << false << true << 0 << u"burnLocked"_s;
        QTest::newRow("own locked burn keeps its view") << T::text << true << true << 0 << u"text"_s;
    }
    void dispatch() {
        QFETCH(MessageItemType, type);
        QFETCH(bool, outgoing);
        QFETCH(bool, burnLocked);
        QFETCH(int, albumSize);
        QFETCH(QString, view);
        MessageItem item = messageFixture(u"hello there"_s, outgoing, type);
        // Both burn flags follow the one column, so the ordinary rows are neither burn messages
        // nor locked.
        item.burnAfterRead = burnLocked;
        item.burnLocked = burnLocked;
        MessageBubble::Options options = bubbleOptions(item);
        // Repeats the same message, since only the number of items decides between image and
        // album.
        for (int i = 0; i < albumSize; ++i)
            options.albumItems.append(item);
        MessageBubble* bubble = show(options);
        QCOMPARE(contentViewName(bubble->contentView()), view);
        QVERIFY(bubble->height() > 0);
    }

    // Text and time colours follow the bubble's luminance alone; exactly 0.5 is dark.
    void colors_data() {
        QTest::addColumn<double>("luminance");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("time");
        // White at 60 percent opacity: 0.6 × 255 = 153.
        const QColor white60 = QColor(255, 255, 255, 153);
        QTest::newRow("0.2 own") << 0.2 << true << QColor(Qt::white) << white60;
        QTest::newRow("0.2 other") << 0.2 << false << QColor(Qt::white) << white60;
        QTest::newRow("0.5 own is dark") << 0.5 << true << QColor(Qt::white) << white60;
        QTest::newRow("0.5 other is dark") << 0.5 << false << QColor(Qt::white) << white60;
        // On a light bubble the text is black for everyone and only the time depends on whose
        // message it is. On a dark one, in the rows above, the sender makes no difference.
        QTest::newRow("0.8 own") << 0.8 << true << QColor(Qt::black) << QColor(0x5D, 0x9B, 0x5D);
        QTest::newRow("0.8 other") << 0.8 << false << QColor(Qt::black) << QColor(0x88, 0x88, 0x88);
    }
    void colors() {
        QFETCH(double, luminance);
        QFETCH(bool, mine);
        QFETCH(QColor, text);
        QFETCH(QColor, time);
        // The rule is tested by itself first; the part further down checks that a shown bubble
        // follows it.
        QCOMPARE(bubble_rules::textColorFor(luminance), text);
        QCOMPARE(bubble_rules::timeColorFor(luminance, mine).rgba(), time.rgba());
        if (luminance == 0.5)
            return;  // no 8-bit grey sits exactly on 0.5
        // A grey of that luminance as the bubble's colour gives the same through the row.
        const double channel = 1.055 * std::pow(luminance, 1 / 2.4) - 0.055;
        // The line above undoes the sRGB curve: a luminance of 0.2 gives a channel of about 0.485
        // and 0.8 gives about 0.906. With all three channels equal, the weights of red, green and
        // blue do not matter.
        const QColor grey = QColor::fromRgbF(float(channel), float(channel), float(channel));
        // Checks the conversion before anything is built on it; otherwise a wrong grey would look
        // like a fault of the bubble.
        QVERIFY(qAbs(bubble_rules::relativeLuminance(grey) - luminance) < 0.002);
        MessageBubble::Options options = bubbleOptions(messageFixture(u"hi"_s, mine));
        // Both colours are set, so the bubble has the same grey whoever sent the message, and a
        // difference in the time colour can come only from the sender.
        options.outgoingColor = grey;
        options.incomingColor = grey;
        MessageBubble* bubble = show(options);
        QCOMPARE(bubble->colors().text, text);
        QCOMPARE(bubble->colors().time.rgba(), time.rgba());
    }

    // One mark per status on the user's own message, in its colour and size.
    void statusMarks_data() {
        QTest::addColumn<MessageStatus>("status");
        QTest::addColumn<qreal>("size");
        QTest::addColumn<QColor>("color");
        // The spinner is 14 wide and the other marks 16. Sending, sent and delivered share one
        // colour, so between the first two it is the size that is checked to differ.
        QTest::newRow("sending: spinner") << MessageStatus::sending << 14.0 << QColor(0x5D, 0x9B, 0x5D);
        QTest::newRow("sent") << MessageStatus::sent << 16.0 << QColor(0x5D, 0x9B, 0x5D);
        QTest::newRow("delivered") << MessageStatus::delivered << 16.0 << QColor(0x5D, 0x9B, 0x5D);
        QTest::newRow("read in green") << MessageStatus::read << 16.0 << QColor(0x4F, 0xAE, 0x4E);
        QTest::newRow("failed in red") << MessageStatus::failed << 16.0 << QColor(0xE5, 0x39, 0x35);
    }
    void statusMarks() {
        QFETCH(MessageStatus, status);
        QFETCH(qreal, size);
        QFETCH(QColor, color);
        MessageItem item = messageFixture(u"a message"_s, true);
        item.status = status;
        MessageBubble* bubble = show(item);
        const std::optional<QRectF> mark = bubble->statusMarkRect();
        // Stops here when there is no mark, since the lines below read through the optional.
        QVERIFY(mark);
        QCOMPARE(mark->width(), size);
        // Looks for the colour in the drawn pixels. toAlignedRect() rounds outwards, so a mark
        // that sits on a fraction of a pixel is covered whole.
        QVERIFY(containsColor(bubble->grab().toImage(), mark->toAlignedRect(), color));
        QVERIFY(!bubble->retryButton());  // retries are not reported
    }

    void failedOwnMessageOffersRetry() {
        MessageItem item = messageFixture(u"did not go"_s, true);
        item.status = MessageStatus::failed;
        MessageBubble::Options options = bubbleOptions(item);
        options.retryable = true;
        // Taps are reported as well, so a click that slipped past the button would show up as a
        // tap on the bubble.
        options.tappable = true;
        MessageBubble* bubble = show(options);
        QSignalSpy retries(bubble, &MessageBubble::retryRequested);
        QSignalSpy taps(bubble, &MessageBubble::tapped);
        QAbstractButton* retry = bubble->retryButton();
        QVERIFY(retry);
        // The button has to be announced as one, with a name, since the mark itself carries no
        // text.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(retry);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), u"Retry send"_s);
        // 3 px right of and below the mark still hits the target.
        const QRectF mark = *bubble->statusMarkRect();
        const QPoint outside = (mark.bottomRight() + QPointF(3, 3)).toPoint();
        // QTest sends the event straight to the widget it is given and does not look for a child
        // under the point. The child is therefore looked up first and the point is moved into its
        // coordinates.
        QTest::mouseClick(
            bubble->childAt(outside) ? bubble->childAt(outside) : bubble, Qt::LeftButton, {},
            bubble->childAt(outside) ? bubble->childAt(outside)->mapFrom(bubble, outside) : outside);
        QCOMPARE(retries.size(), 1);
        // The button keeps the click to itself; the bubble must not report it too.
        QCOMPARE(taps.size(), 0);
    }

    void failedMessageOfSomebodyElseShowsNoMark() {
        MessageItem item = messageFixture(u"their failure"_s, false);
        item.status = MessageStatus::failed;
        MessageBubble::Options options = bubbleOptions(item);
        // Asked for on purpose: whose message it is must outweigh the option.
        options.retryable = true;
        MessageBubble* bubble = show(options);
        QVERIFY(!bubble->statusMarkRect());
        QVERIFY(!bubble->retryButton());
        // Besides the missing mark and button, no pixel of the content may have the red used for
        // failures.
        QVERIFY(!containsColor(bubble->grab().toImage(), bubble->contentRect().toAlignedRect(),
                               QColor(0xE5, 0x39, 0x35)));
    }

    void radii_data() {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("last");
        QTest::addColumn<QList<qreal>>("radii");  // top-left, top-right, bottom-right, bottom-left
        QTest::newRow("own alone") << true << true << true << QList<qreal>{18, 18, 18, 18};
        // Corners are 18 except where the bubble meets a neighbour of its run, where they are 4.
        // That happens on the sender's side only, right for own messages and left for others: the
        // first of a run has the small corner below, the last above, and a middle one has both.
        QTest::newRow("own first") << true << true << false << QList<qreal>{18, 18, 4, 18};
        QTest::newRow("own middle") << true << false << false << QList<qreal>{18, 4, 4, 18};
        QTest::newRow("own last") << true << false << true << QList<qreal>{18, 4, 18, 18};
        QTest::newRow("other first") << false << true << false << QList<qreal>{18, 18, 18, 4};
        QTest::newRow("other middle") << false << false << false << QList<qreal>{4, 18, 18, 4};
        QTest::newRow("other last") << false << false << true << QList<qreal>{4, 18, 18, 18};
    }
    void radii() {
        QFETCH(bool, mine);
        QFETCH(bool, first);
        QFETCH(bool, last);
        QFETCH(QList<qreal>, radii);
        MessageBubble::Options options = bubbleOptions(messageFixture(u"run"_s, mine));
        options.isFirstInGroup = first;
        options.isLastInGroup = last;
        MessageBubble* bubble = show(options);
        // Read from the context handed to the content, so this checks what the view was told to
        // draw with.
        const BubbleRadii r = bubble->content()->context().radii;
        QCOMPARE((QList<qreal>{r.topLeft, r.topRight, r.bottomRight, r.bottomLeft}), radii);
        // Spacing follows the run too: 8 at the ends, 2 inside.
        QCOMPARE(bubble->columnRect().top(), first ? 8.0 : 2.0);
        // The space below is what is left of the height under the column, which makes it the
        // counterpart of the top margin.
        QCOMPARE(bubble->height() - bubble->columnRect().bottom(), last ? 8.0 : 2.0);
    }

    // The hash is FNV-1a over UTF-16 units, so the colours are the same in another process.
    void senderColorsAreStableAcrossProcesses() {
        // Fixed values guard the hash itself. 0xE40C292C is 3826002220, which as a signed 32-bit
        // number is 3826002220 - 4294967296 = -468965076; the magnitude on the next line is that
        // without its sign.
        QCOMPARE(stableHash32(u"a"), qint32(0xE40C292Cu));  // FNV-1a of the single unit 'a'
        QCOMPARE(stableHashMagnitude(u"a"), qint64(468965076));
        QStringList outputs;
        for (int run = 0; run < 2; ++run) {
            QProcess child;
            // Starts this same program again; main() sees the flag, prints the table and leaves
            // without running any test.
            child.start(QCoreApplication::applicationFilePath(), {u"--print-sender-colors"_s});
            // Gives up after 20 seconds, so a child that hangs fails the test and does not block
            // the run.
            QVERIFY(child.waitForFinished(20000));
            outputs.append(QString::fromUtf8(child.readAllStandardOutput()).trimmed());
        }
        // The first child is compared with this process and the second with the first, so three
        // processes have to agree. A hash seeded anew at each start would fail here.
        QCOMPARE(outputs.at(0), senderColorTable());
        QCOMPARE(outputs.at(1), outputs.at(0));
        // The colour is the palette entry at the hash reduced to an index below 8. Changing that
        // number, or the order of the palette, gives people other colours.
        QCOMPARE(bubble_rules::senderColor(u"u-bob"_s),
                 bubble_rules::senderPalette().at(stableHashIndex(u"u-bob", 8)));
    }

    void senderHeaderAndAvatarColumn() {
        MessageItem item = messageFixture(u"first of the run"_s);
        item.senderName = u"   "_s;
        MessageBubble::Options options = bubbleOptions(item);
        options.showSenderName = true;
        options.isFirstInGroup = true;
        options.isLastInGroup = false;
        MessageBubble* first = show(options);
        QCOMPARE(first->senderDisplayName(), u"Unknown user"_s);
        QVERIFY(first->showsAvatarColumn());
        // The column keeps its width without the avatar, which is what holds the bubbles of a run
        // in one line.
        QVERIFY(!first->avatarView());  // only the last of a run shows the avatar
        // Copied now, because the next show() deletes this bubble.
        const qreal firstX = first->contentRect().left();
        // Margin 8, avatar column 38 and gap 8 put the content at 54.
        QCOMPARE(firstX, 8.0 + 38 + 8);

        options.isFirstInGroup = false;
        options.isLastInGroup = true;
        options.message.senderName = u"  Bob  "_s;
        MessageBubble* last = show(options);
        QCOMPARE(last->senderDisplayName(), u"Bob"_s);
        QVERIFY(last->avatarView());
        QCOMPARE(last->contentRect().left(), firstX);
        // The avatar stands at the foot of the column, level with the bottom of the last bubble.
        QCOMPARE(last->avatarRect().bottom(), last->columnRect().bottom());

        // The user's own message in a group: the header, on the right, and no avatar column.
        options.message = messageFixture(u"mine"_s, true);
        MessageBubble* own = show(options);
        QVERIFY(!own->showsAvatarColumn());
        QVERIFY(!own->avatarView());
        // Own messages end 8 px from the right edge, the header as well as the bubble.
        QCOMPARE(own->headerRect().right(), own->width() - 8.0);
        QCOMPARE(own->contentRect().right(), own->width() - 8.0);
    }

    void avatarTapOpensProfileAndLongPressBuzzes() {
        MessageBubble::Options options = bubbleOptions(messageFixture(u"tap my face"_s));
        options.showSenderName = true;
        options.avatarLongPressable = true;
        MessageBubble* bubble = show(options);
        QSignalSpy tapped(bubble, &MessageBubble::avatarTapped);
        QSignalSpy pressed(bubble, &MessageBubble::avatarLongPressed);
        const QPoint avatar = bubble->avatarRect().center().toPoint();
        // Sent to the bubble itself at the middle of the avatar's rectangle.
        QTest::mouseClick(bubble, Qt::LeftButton, {}, avatar);
        QCOMPARE(m_world->router().topName(), u"userProfile"_s);
        QCOMPARE(tapped.size(), 1);
        QCOMPARE(tapped.first().first().toString(), u"u-bob"_s);
        // The router holds only a recipe for the page, so the test builds the widget to see which
        // arguments reached it. Nobody else owns that widget, which is why it is deleted below.
        auto* profile = qobject_cast<UserProfilePage*>(
            m_world->router().stack().last().page.view(m_world->router().state()));
        QVERIFY(profile);
        QCOMPARE(profile->userId(), u"u-bob"_s);
        QCOMPARE(profile->name(), std::optional<QString>(u"Bob"_s));
        QVERIFY(!profile->chatId());
        QVERIFY(!profile->embedded());
        delete profile;

        // The recorder lives as long as the whole fixture, so the count is compared with its value
        // just before and not with zero.
        const int before = m_haptics.global.mediumCount();
        QTest::mousePress(bubble, Qt::LeftButton, {}, avatar);
        // Moving the clock between press and release is what makes it a long press. The release
        // that follows must not count as a tap, so `tapped` is still 1 at the end.
        m_world->env.clock.advance(std::chrono::milliseconds(MessageBubble::kLongPressMs));
        QTest::mouseRelease(bubble, Qt::LeftButton, {}, avatar);
        QCOMPARE(m_haptics.global.mediumCount(), before + 1);
        QCOMPARE(pressed.size(), 1);
        QCOMPARE(pressed.first().first().toString(), u"u-bob"_s);
        QCOMPARE(pressed.first().last().toString(), u"Bob"_s);
        QCOMPARE(tapped.size(), 1);
        // The start page and the profile opened by the first click.
        QCOMPARE(m_world->router().stack().size(), 2);  // the long press opened nothing more
    }

    void reactionsGroupByFirstSeenEmoji() {
        MessageItem item = messageFixture(u"nice"_s);
        // The thumb comes first and third with the heart between. Its chip keeps the first place
        // and counts 2, so the order is that of first appearance and repeats are joined.
        for (const QString& emoji : {u"👍"_s, u"❤️"_s, u"👍"_s})
            item.reactions.append(MessageReaction{emoji, u"u1"_s, u"Ann"_s, item.createdAt});
        MessageBubble* bubble = show(item);
        const QList<MessageBubble::ReactionChip>& chips = bubble->reactionChips();
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips[0].emoji, u"👍"_s);
        QCOMPARE(chips[0].count, 2);
        QCOMPARE(chips[1].emoji, u"❤️"_s);
        QCOMPARE(chips[1].count, 1);
        // Chips are at least 4 apart; the 0.01 allows for rounding in the floating-point sums.
        QVERIFY(chips[0].rect.right() + 4 <= chips[1].rect.left() + 0.01);
        // The row of chips hangs 4 below the bubble, outside its content.
        QCOMPARE(bubble->reactionsRect().top(), bubble->contentRect().bottom() + 4);
    }

    // Every gesture reaches its signal, with the position global; a gesture that is not
    // reported is not taken.
    void gesturesReachTheirSignals() {
        MessageBubble::Options options = bubbleOptions(messageFixture(u"touch me"_s));
        options.tappable = true;
        // With double taps reported, a single click cannot be told at once from the first half of
        // a double one, so the tap comes only after the double-tap time has passed.
        options.doubleTappable = true;
        options.optionsOnPress = true;
        MessageBubble* bubble = show(options);
        QSignalSpy taps(bubble, &MessageBubble::tapped);
        QSignalSpy doubles(bubble, &MessageBubble::doubleTapped);
        QSignalSpy menus(bubble, &MessageBubble::optionsRequested);
        const QPoint inside = bubble->contentRect().center().toPoint();
        QTest::mouseClick(bubble, Qt::LeftButton, {}, inside);
        QCOMPARE(taps.size(), 0);  // waits for a possible second click
        m_world->env.clock.advance(std::chrono::milliseconds(MessageBubble::kDoubleTapMs));
        QCOMPARE(taps.size(), 1);
        QTest::mouseDClick(bubble, Qt::LeftButton, {}, inside);
        // Lets the waiting time run out again, to show that no late single tap follows the double
        // one.
        m_world->env.clock.advance(std::chrono::milliseconds(MessageBubble::kDoubleTapMs));
        QCOMPARE(doubles.size(), 1);
        QCOMPARE(taps.size(), 1);
        // Press, wait, release: the menu is asked for while the button is held, and the position
        // is compared in global coordinates.
        QTest::mousePress(bubble, Qt::LeftButton, {}, inside);
        m_world->env.clock.advance(std::chrono::milliseconds(MessageBubble::kLongPressMs));
        QTest::mouseRelease(bubble, Qt::LeftButton, {}, inside);
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus.first().first().toPoint(), bubble->mapToGlobal(inside));
        QCOMPARE(taps.size(), 1);  // the long press is no tap
        // One pixel away from the point before, so the second request must report its own position
        // and not the remembered one.
        const QPoint lower = inside + QPoint(1, 1);
        // A right click asks for the same menu at once, without any wait.
        QTest::mouseClick(bubble, Qt::RightButton, {}, lower);
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus.last().first().toPoint(), bubble->mapToGlobal(lower));
        // Well past the waiting times used above, so a tap still pending would show itself before
        // the last count.
        m_world->env.clock.advance(1s);
        QCOMPARE(taps.size(), 1);
    }

    void gesturesNotReportedAreNotTaken() {
        // Uses the plain options, where no gesture has been asked for. The sequence below covers
        // click, double click, long press and right click, the same four as in the test above.
        MessageBubble* bubble = show(messageFixture(u"leave me"_s));
        QSignalSpy taps(bubble, &MessageBubble::tapped);
        QSignalSpy doubles(bubble, &MessageBubble::doubleTapped);
        QSignalSpy menus(bubble, &MessageBubble::optionsRequested);
        const QPoint inside = bubble->contentRect().center().toPoint();
        QTest::mouseClick(bubble, Qt::LeftButton, {}, inside);
        QTest::mouseDClick(bubble, Qt::LeftButton, {}, inside);
        QTest::mousePress(bubble, Qt::LeftButton, {}, inside);
        m_world->env.clock.advance(std::chrono::milliseconds(MessageBubble::kLongPressMs));
        QTest::mouseRelease(bubble, Qt::LeftButton, {}, inside);
        QTest::mouseClick(bubble, Qt::RightButton, {}, inside);
        // Gives delayed signals their chance, since silence right after the events would prove
        // little for taps that wait.
        m_world->env.clock.advance(1s);
        QCOMPARE(taps.size(), 0);
        QCOMPARE(doubles.size(), 0);
        QCOMPARE(menus.size(), 0);
    }

    // ---- the text forms ----

    void pureEmoji_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("view");
        QTest::addColumn<qreal>("size");
        // The more emoji, the smaller each is: 100, 80, 64. From four on the message is ordinary
        // text, and so is one with a blank between two emoji.
        QTest::newRow("one") << u"👍"_s << u"largeEmoji"_s << 100.0;
        QTest::newRow("two") << u"👍👍"_s << u"largeEmoji"_s << 80.0;
        QTest::newRow("three") << u"👍👍👍"_s << u"largeEmoji"_s << 64.0;
        QTest::newRow("four are text") << u"👍👍👍👍"_s << u"text"_s << 0.0;
        QTest::newRow("a blank between is text") << u"👍 👍"_s << u"text"_s << 0.0;
        // A flag is made of two code points but counts as one emoji, so it gets the size for one.
        // The keycap starts with an ordinary digit and stays text.
        QTest::newRow("a flag is an emoji") << u"🇨🇳"_s << u"largeEmoji"_s << 100.0;
        QTest::newRow("a keycap is not") << u"1️⃣"_s << u"text"_s << 0.0;
        QTest::newRow("blanks around are trimmed") << u"  😂  "_s << u"largeEmoji"_s << 100.0;
    }
    void pureEmoji() {
        QFETCH(QString, content);
        QFETCH(QString, view);
        QFETCH(qreal, size);
        MessageBubble* bubble = show(messageFixture(content));
        QCOMPARE(contentViewName(bubble->contentView()), view);
        // For the rows that stay text the cast gives null, so their size of 0.0 is never compared.
        if (auto* large = dynamic_cast<LargeEmojiContent*>(bubble->content()))
            QCOMPARE(large->emojiSize(), size);
    }

    void mentionsAndLinks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("runs");  // kind:text
        // The expected runs, put together, give back the whole text: the blank between link and
        // mention is a plain run of its own.
        QTest::newRow("link and mention")
            << u"www.x.com @bob_1"_s << QStringList{u"link:www.x.com"_s, u"plain: "_s, u"mention:@bob_1"_s};
        // Two word characters after the sign are too few. The whole text stays one plain run and
        // is not split at the sign.
        QTest::newRow("too short") << u"hi @ab"_s << QStringList{u"plain:hi @ab"_s};
        QTest::newRow("glued to a word") << u"x@alice"_s << QStringList{u"plain:x@alice"_s};
        // 26 letters and 7 digits make 33, one run of word characters that is too long. It is not
        // cut down to a shorter mention either.
        QTest::newRow("33 word characters") << u"@abcdefghijklmnopqrstuvwxyz0123456"_s
                                            << QStringList{u"plain:@abcdefghijklmnopqrstuvwxyz0123456"_s};
        QTest::newRow("a tie goes to the link")
            << u"https://a.io/@carol"_s << QStringList{u"link:https://a.io/@carol"_s};
        // The heart becomes a run of its own while the blanks on both sides stay with the plain
        // text.
        QTest::newRow("dingbat heart animates")
            << u"I ❤️ you"_s << QStringList{u"plain:I "_s, u"emoji:❤️"_s, u"plain: you"_s};
    }
    void mentionsAndLinks() {
        QFETCH(QString, text);
        QFETCH(QStringList, runs);
        // Indexed by the number of the run's kind, so the names must stand in the order of that
        // enum; a kind added in the middle would mislabel the rest.
        static const char* const kinds[] = {"plain", "link", "mention", "emoji"};
        QStringList found;
        for (const message_text::TextRun& run : message_text::richTextRuns(text))
            found.append(QString::fromLatin1(kinds[int(run.kind)]) + u':' + run.text);
        QCOMPARE(found, runs);
    }

    void mentionTapOpensUserSearch() {
        MessageBubble* bubble = show(messageFixture(u"www.x.com @bob_1"_s));
        const std::optional<QPoint> mention = pointOver(*bubble, BubbleHit::Kind::mention);
        // Checked before use: without a mention run in the text there is no point to click.
        QVERIFY(mention);
        QTest::mouseClick(bubble, Qt::LeftButton, {}, *mention);
        // The sign is part of the search text and is written as %40 in the address.
        QCOMPARE(m_world->router().location(), u"/search-users?query=%40bob_1"_s);
    }

    void linkTapOpensTheInAppBrowser() {
        // Stands in for the platform side of the web view and answers every call with success, so
        // the test can read what was asked of it.
        views_test::ChannelDouble web(WebViewController::channelName(), [](const engine::MethodCall&) {
            return engine::MethodResult::success(true);
        });
        MessageBubble::Options options = bubbleOptions(messageFixture(u"www.x.com @bob_1"_s));
        // Switched on so the last check means something: a tap on a link opens it and is not also
        // reported as a tap on the bubble.
        options.tappable = true;
        MessageBubble* bubble = show(options);
        QSignalSpy taps(bubble, &MessageBubble::tapped);
        const std::optional<QPoint> link = pointOver(*bubble, BubbleHit::Kind::link);
        QVERIFY(link);
        QTest::mouseClick(bubble, Qt::LeftButton, {}, *link);
        // The view is not created within the click itself, so the call is waited for.
        QTRY_COMPARE(web.callsOf(u"create"_s).size(), 1);
        QCOMPARE(web.callsOf(u"create"_s).first().arguments.toMap().value(u"url"_s).toString(),
                 u"https://www.x.com"_s);
        QCOMPARE(taps.size(), 0);
    }

    void builtInStickerCodes_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("view");
        // Blanks after the colon and at the end are accepted here; the path checked below has
        // neither.
        QTest::newRow("a known file")
            << u"__builtin_sticker__: assets/stickers/duck/duck_03.json "_s << u"builtInSticker"_s;
        // From here on the codes must not become stickers: a path that climbs out of its folder,
        // an absolute one, a name that is not known, and an existing kind of asset from another
        // folder.
        QTest::newRow("climbing out") << u"__builtin_sticker__:assets/stickers/../../x.json"_s << u"text"_s;
        QTest::newRow("absolute") << u"__builtin_sticker__:/x.json"_s << u"text"_s;
        QTest::newRow("unknown name")
            << u"__builtin_sticker__:assets/stickers/duck/duck_99.json"_s << u"text"_s;
        QTest::newRow("another folder") << u"__builtin_sticker__:assets/emoji/lottie/joy.json"_s << u"text"_s;
    }
    void builtInStickerCodes() {
        QFETCH(QString, content);
        QFETCH(QString, view);
        MessageBubble* bubble = show(messageFixture(content));
        QCOMPARE(contentViewName(bubble->contentView()), view);
        // One branch for both outcomes: a known code gives a loaded sticker 150 wide, and a
        // refused one ends up as plain text.
        if (auto* sticker = dynamic_cast<BuiltInStickerContent*>(bubble->content())) {
            QCOMPARE(sticker->assetPath(), u"assets/stickers/duck/duck_03.json"_s);
            QVERIFY(sticker->isLoaded());
            QCOMPARE(bubble->contentRect().width(), 150.0);
        } else {
            QVERIFY(dynamic_cast<PlainTextContent*>(bubble->content()));  // the raw code, no bubble
        }
    }

    void timeReserveAndEditedLabel_data() {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<qreal>("reserve");
        QTest::addColumn<QString>("label");
        // The reserve is the width kept free beside the text for the time. Own messages need more
        // because a status mark follows the time (54 against 42), and the edited label widens
        // both, to 88 and 66.
        QTest::newRow("own") << true << false << 54.0 << u"09:41"_s;
        QTest::newRow("other") << false << false << 42.0 << u"09:41"_s;
        QTest::newRow("own edited") << true << true << 88.0 << u"Edited09:41"_s;
        QTest::newRow("other edited") << false << true << 66.0 << u"Edited09:41"_s;
    }
    void timeReserveAndEditedLabel() {
        QFETCH(bool, mine);
        QFETCH(bool, edited);
        QFETCH(qreal, reserve);
        QFETCH(QString, label);
        MessageItem item =
            messageFixture(u"a long enough message to wrap across a few lines of the bubble"_s, mine);
        // The text is long enough to fill the lines; a short one would leave the room free by
        // chance and prove nothing about the reserve.
        item.isEdited = edited;
        MessageBubble* bubble = show(item);
        auto* text = dynamic_cast<TextBubbleContent*>(bubble->content());
        QVERIFY(text);
        QCOMPARE(text->reserve(), reserve);
        QCOMPARE(text->timeLabel(), label);
        // Text and reserve together must end before the right padding of 12; the half pixel allows
        // for rounding. An own edited message therefore has 88 + 12 = 100 px to the right of its
        // text.
        QVERIFY(text->textRect().right() + reserve <= bubble->contentRect().width() - 12 + 0.5);
        // Only the user's own messages carry the mark that the larger reserve is meant for.
        QCOMPARE(bool(bubble->statusMarkRect()), mine);
    }

    // ---- reply and burn ----

    void replyTextSize_data() {
        QTest::addColumn<qreal>("fontSize");
        QTest::addColumn<qreal>("size");
        // The quote's size grows with the font size of the message but stays between 12 and 18.
        QTest::newRow("10 gives the floor") << 10.0 << 12.0;
        QTest::newRow("16") << 16.0 << 14.0;
        QTest::newRow("24 gives the ceiling") << 24.0 << 18.0;
    }
    void replyTextSize() {
        QFETCH(qreal, fontSize);
        QFETCH(qreal, size);
        // The rule is checked by itself here and then again on the quote of a shown bubble.
        QCOMPARE(ReplyQuote::textSizeFor(fontSize), size);
        MessageItem item = messageFixture(u"answering"_s);
        item.replyTo = MessageItem::ReplyInfo{u"m0"_s, u"Ann"_s, QString()};
        MessageBubble::Options options = bubbleOptions(item);
        options.fontSize = fontSize;
        // Both kinds of tap are switched on, so the click on the quote has to choose: it reports
        // the reply and not the bubble.
        options.replyTappable = true;
        options.tappable = true;
        MessageBubble* bubble = show(options);
        QSignalSpy replyTaps(bubble, &MessageBubble::replyTapped);
        QSignalSpy taps(bubble, &MessageBubble::tapped);
        auto* text = dynamic_cast<TextBubbleContent*>(bubble->content());
        QVERIFY(text && text->reply());
        QCOMPARE(text->reply()->textSize(), size);
        QCOMPARE(text->reply()->senderName(), u"Ann"_s);
        // The quote's rectangle is relative to the content, so the content's offset turns its
        // centre into a point of the bubble.
        QTest::mouseClick(bubble, Qt::LeftButton, {},
                          (text->replyRect().center() + bubble->contentRect().topLeft()).toPoint());
        QCOMPARE(replyTaps.size(), 1);
        QCOMPARE(taps.size(), 0);
    }

    void lockedBurnCardSeconds_data() {
        QTest::addColumn<qint64>("burnAfterSeconds");
        // Zero means that no time was given, and the hint then falls back to 10 seconds.
        QTest::addColumn<QString>("hint");
        QTest::newRow("none given reads 10")
            << qint64(0) << u"Tap to view. It will auto-delete 10 seconds later."_s;
        QTest::newRow("30") << qint64(30) << u"Tap to view. It will auto-delete 30 seconds later."_s;
    }
    void lockedBurnCardSeconds() {
        QFETCH(qint64, burnAfterSeconds);
        QFETCH(QString, hint);
        MessageItem item = messageFixture(u"secret"_s);
        item.burnAfterRead = true;
        item.burnLocked = true;
        item.burnAfterSeconds = burnAfterSeconds;
        item.burnCountdownSeconds = 5;  // the card is never wrapped
        MessageBubble* bubble = show(item);
        auto* card = dynamic_cast<BurnLockedContent*>(bubble->content());
        QVERIFY(card);
        QCOMPARE(card->hint(), hint);
        QCOMPARE(card->title(), u"Burn After Reading"_s);
        // The card's width follows its text only between 180 and 260.
        QVERIFY(bubble->contentRect().width() >= 180 && bubble->contentRect().width() <= 260);
    }

    // The card's texts follow the bubble's own colour, which the user picks whatever the theme.
    void lockedBurnCardReadsOnItsBubble_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("bubble");
        QTest::addColumn<QColor>("title");  // as drawn over the bubble
        // The expected values are the ink already mixed with the bubble. Black at 87 percent over
        // white gives 255 × 0.13, about 33. White at 70 percent over the dark bubble gives 34 +
        // 0.7 × 221, about 189, in the red channel. The first and third rows differ only in theme
        // and expect the same.
        QTest::newRow("dark theme, white bubble") << true << QColor(Qt::white) << QColor(33, 33, 33);
        QTest::newRow("dark theme, dark bubble") << true << QColor(0x22, 0x26, 0x2E) << QColor(189, 190, 192);
        QTest::newRow("light theme, white bubble") << false << QColor(Qt::white) << QColor(33, 33, 33);
    }
    void lockedBurnCardReadsOnItsBubble() {
        QFETCH(bool, dark);
        QFETCH(QColor, bubble);
        QFETCH(QColor, title);
        const testing::ClientAppearance look(dark);
        // The bubble's window goes before the look it was built under: resetting the
        // application's style sheet while those widgets still show crashed in QApplication::setStyle.
        const auto dropWindow = qScopeGuard([this] { m_window.reset(); });
        MessageItem item = messageFixture(u"secret"_s);
        item.burnAfterRead = true;
        item.burnLocked = true;
        MessageBubble::Options options = bubbleOptions(item);
        // Only the incoming colour matters, as the message is somebody else's; an own message
        // would not show the card at all.
        options.incomingColor = bubble;
        MessageBubble* shown = show(options);
        auto* card = dynamic_cast<BurnLockedContent*>(shown->content());
        QVERIFY(card);
        const QImage image = shown->grab().toImage();
        // The title's band, inside the card: past the flame, 10 below the card's top.
        const QRect content = shown->contentRect().toRect();
        const QRect band(content.left() + 34, content.top() + 10, 120, 18);
        // On a failure the name of the card's own title colour is printed, which tells a wrong
        // colour from one that was not drawn where expected.
        QVERIFY2(containsColor(image, band, title), qPrintable(card->titleColor().name()));
        // The hint in the same ink, lighter.
        QCOMPARE(card->hintColor().rgb(), card->titleColor().rgb());
    }

    // The sender's name stands on the page: on a dark one every colour of the palette reads.
    void senderNamesReadOnADarkPage() {
        const QColor page = AppColors::backgroundFor(Brightness::dark);
        for (const QColor& color : bubble_rules::senderPalette()) {
            // The colour is adjusted against the page only as far as the contrast of 4.5 requires;
            // the check below makes sure that one which already reaches it comes back unchanged.
            const QColor shown = bubble_rules::readableOn(color, page);
            QVERIFY2(bubble_rules::contrastRatio(shown, page) >= 4.5, qPrintable(color.name()));
            if (bubble_rules::contrastRatio(color, page) >= 4.5)
                QCOMPARE(shown, color);  // a colour that reads stays as it is
        }
        // A purple sender, drawn by the bubble.
        QString purple;
        // Tries u0, u1, u2 and so on until the hash lands on the purple. The loop ends only when
        // it does, so that colour has to stay in the palette.
        for (int i = 0; purple.isEmpty(); ++i) {
            const QString id = u"u%1"_s.arg(i);
            if (bubble_rules::senderColor(id) == QColor(0x9C, 0x27, 0xB0))
                purple = id;
        }
        // The dark appearance, to match the page colour used for the comparison.
        const testing::ClientAppearance look(true);
        // The bubble's window goes before the look it was built under: resetting the
        // application's style sheet while those widgets still show crashed in QApplication::setStyle.
        const auto dropWindow = qScopeGuard([this] { m_window.reset(); });
        MessageItem item = messageFixture(u"hello"_s);
        item.senderId = purple;
        item.senderName = u"Mona"_s;
        MessageBubble::Options options = bubbleOptions(item);
        options.showSenderName = true;
        MessageBubble* shown = show(options);
        // The same contrast again, now for the colour the bubble has settled on for this sender.
        QVERIFY(bubble_rules::contrastRatio(shown->senderFallbackColor(), page) >= 4.5);
    }

    void countdownPill_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<std::optional<qint64>>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("english") << AppLanguage::en << std::optional<qint64>(7) << u"Deletes in 7s"_s;
        QTest::newRow("simplified") << AppLanguage::zhCN << std::optional<qint64>(7) << u"7 秒后销毁"_s;
        QTest::newRow("traditional") << AppLanguage::zhTW << std::optional<qint64>(7) << u"7 秒後銷毀"_s;
        // An empty text in the table means that no pill is expected: neither a countdown at 0 nor
        // a missing one may show it.
        QTest::newRow("gone at 0") << AppLanguage::en << std::optional<qint64>(0) << QString();
        QTest::newRow("gone when absent") << AppLanguage::en << std::optional<qint64>() << QString();
    }
    void countdownPill() {
        QFETCH(AppLanguage, language);
        QFETCH(std::optional<qint64>, seconds);
        QFETCH(QString, text);
        // Set before the bubble is built, since the pill's text is translated and word order
        // differs between languages.
        AppLocalizations::setCurrentLanguage(language);
        MessageItem item = messageFixture(u"opened secret"_s, true);
        item.burnAfterRead = true;
        item.burnCountdownSeconds = seconds;
        MessageBubble* bubble = show(item);
        auto* wrapped = dynamic_cast<BurnCountdownContent*>(bubble->content());
        // The message is wrapped exactly when a text is expected, so this one line covers both
        // outcomes.
        QCOMPARE(wrapped != nullptr, !text.isEmpty());
        // content() gives the wrapper but contentView() still names the text view, with the pill
        // or without it.
        QCOMPARE(contentViewName(bubble->contentView()), u"text"_s);
        if (!wrapped)
            return;
        QCOMPARE(wrapped->pillText(), text);
        // Under the user's own bubble, at its outer (right) edge.
        QCOMPARE(wrapped->pillRect().right(), bubble->contentRect().width());
    }

    // ---- the shared inline animations ----

    void fiftyBubblesShareOneRendererAndTimer() {
        InlineAnimations& animations = InlineAnimations::instance();
        // The animations are shared by the whole process, so what earlier tests loaded is dropped
        // before anything is counted.
        animations.clear();
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setSpacing(0);
        // The number at the end makes each text, and so each id, different, while the animated
        // heart is the same in all fifty.
        for (int i = 0; i < 50; ++i)
            layout->addWidget(
                makeBubble(m_world->container(),
                           bubbleOptions(messageFixture(u"I ❤️ you "_s + QString::number(i)))));
        m_window->resize(420, 3000);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // One client per bubble, yet a single timer for all of them.
        QCOMPARE(animations.clientCount(), 50);
        QVERIFY(animations.isTicking());
        QCOMPARE(animations.timerCount(), 1);
        // repaint() draws at once, so the composition has been asked for by the time it is
        // counted.
        m_window->repaint();
        QCOMPARE(animations.compositionCount(), 1);
        QCOMPARE(animations.rendererCount(), 1);
        const qint64 before = animations.renderCount();
        // Moves the clock by one tick of the shared timer. A frame drawn per bubble would raise
        // the count by fifty.
        m_world->env.clock.advance(std::chrono::milliseconds(InlineAnimations::kTickMs));
        m_window->repaint();
        QVERIFY(animations.renderCount() - before <= 1);  // one frame for all fifty rows
        // Hidden bubbles sign off, and the timer stops with the last one, so nothing ticks while
        // no animation can be seen.
        m_window->hide();
        QCOMPARE(animations.clientCount(), 0);
        QVERIFY(!animations.isTicking());
    }
};

// Written out by hand because the program has to look at its arguments before the test runner
// does.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Handled before qExec(), so the flag never reaches the runner and the output holds the table
    // and nothing else.
    if (app.arguments().contains(u"--print-sender-colors"_s)) {
        std::fputs(senderColorTable().toUtf8().constData(), stdout);
        return 0;
    }
    MessageBubbleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_message_bubble.moc"
