#pragma once

#include "app/features/chat/widgets/message_bubble/message_bubble_helpers.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QWidget;

namespace zuvaro::app {

class MessageBubble;

// The content view a message reaches through the bubble's dispatch.
enum class MessageContentView {
    text,            // an ordinary text bubble
    largeEmoji,      // one to three emoji, large and without a bubble
    builtInSticker,  // a built-in sticker sent as text
    burnLocked,      // somebody else's burn-after-reading message, not yet opened
    image,
    album,
    video,
    voice,
    file,
    sticker,
    location,
    contact,
    call,
    redPacket,
    transfer,
};

QString contentViewName(MessageContentView view);
QDebug operator<<(QDebug debug, MessageContentView view);

// A tappable part inside a content view.
// `action` is the content view's own action (open the viewer, the map, the profile, download or
// open a file): the row runs it through BubbleContent::runAction instead of reporting a tap.
struct BubbleHit {
    enum class Kind { link, mention, reply, action };
    Kind kind = Kind::link;
    QString text;    // the matched link or mention
    int index = -1;  // for an action: which part of the view (an album tile), else -1
};

// What a content view reads from its bubble: the item, the derived colours and flags, the
// shared radii and the bubble's font size. Points into the bubble, which outlives its content.
struct BubbleContext {
    const MessageItem* item = nullptr;
    const QWidget* widget = nullptr;  // theme, fonts and device pixel ratio
    BubbleColors colors;
    bool isMine = false;
    bool isDark = false;
    BubbleRadii radii;
    qreal fontSize = 16;
    bool hasReplyTap = false;
};

// One content view of a message row: laid out for a width, painted at an origin and hit-tested
// in its own coordinates. The bubble owns it and builds a new one whenever the row is rebuilt.
class BubbleContent {
public:
    explicit BubbleContent(const BubbleContext& context) : m_context(context) {}
    virtual ~BubbleContent();
    BubbleContent(const BubbleContent&) = delete;
    BubbleContent& operator=(const BubbleContent&) = delete;

    virtual MessageContentView view() const = 0;
    // Lays the content out in at most `maxWidth`; returns its size.
    virtual QSizeF layout(qreal maxWidth) = 0;
    virtual void paint(QPainter& painter, qreal spinnerTurn) const = 0;
    virtual std::optional<BubbleHit> hitTest(const QPointF& point) const;
    // Where the delivery-status mark is drawn, when the view shows one.
    virtual std::optional<QRectF> statusMarkRect() const;
    // Whether the view needs the shared animation ticks (inline animations, the spinner).
    virtual bool animates() const;

    // Child views of the content (pictures while they load, the contact card's avatar, the file
    // bubble): made once for the row that hosts them and placed over the content rect (in the
    // row's coordinates) whenever the row lays out. They take no pointer events: the row keeps
    // every gesture. The content owns them and deletes them with itself.
    virtual void attachViews(MessageBubble& host);
    virtual void placeViews(const QRectF& contentRect);
    // Runs the view's own action for a hit of kind action.
    virtual void runAction(const BubbleHit& hit, MessageBubble& host);
    // A press on the view's action began (true) or ended, was released or cancelled (false).
    virtual void setPressed(bool pressed) { Q_UNUSED(pressed); }

    const BubbleContext& context() const { return m_context; }
    const MessageItem& item() const { return *m_context.item; }

protected:
    // The shared time row: the "Edited" label when asked, "HH:mm" and, on the user's own
    // messages, the status mark. Measured here, drawn with paintTimeRow at the row's top left.
    struct TimeRow {
        QString edited;  // "Edited " or empty
        QString time;
        bool showStatus = false;
        QSizeF size;
        QRectF statusRect;  // relative to the row's top left
        qreal fontSize = bubble_rules::kTimeFontSize;
    };
    TimeRow measureTimeRow(bool withEdited, qreal fontSize = bubble_rules::kTimeFontSize) const;
    void paintTimeRow(QPainter& painter, const TimeRow& row, const QPointF& topLeft, qreal spinnerTurn) const;
    bool statusAnimates() const;

private:
    BubbleContext m_context;
};

// A bubble box with one line that names the message kind and the time row. Stands in for the
// views whose full forms come with their own features.
class KindLabelContent : public BubbleContent {
public:
    KindLabelContent(const BubbleContext& context, MessageContentView view, QString label);

    MessageContentView view() const override { return m_view; }
    QSizeF layout(qreal maxWidth) override;
    void paint(QPainter& painter, qreal spinnerTurn) const override;
    std::optional<QRectF> statusMarkRect() const override;
    bool animates() const override { return statusAnimates(); }

    const QString& label() const { return m_label; }

private:
    MessageContentView m_view;
    QString m_label;
    QString m_shownLabel;
    TimeRow m_timeRow;
    QSizeF m_size;
    QPointF m_timeOrigin;
};

// The content factories of the dispatch, one per file.
std::unique_ptr<BubbleContent> buildTextContent(const BubbleContext& context);
std::unique_ptr<BubbleContent> buildImageContent(const BubbleContext& context);
std::unique_ptr<BubbleContent> buildAlbumContent(const BubbleContext& context,
                                                 const QList<MessageItem>& albumItems);
std::unique_ptr<BubbleContent> buildVideoContent(const BubbleContext& context);
std::unique_ptr<BubbleContent> buildVoiceContent(const BubbleContext& context);
std::unique_ptr<BubbleContent> buildFileContent(const BubbleContext& context);
std::unique_ptr<BubbleContent> buildStickerContent(const BubbleContext& context);
std::unique_ptr<BubbleContent> buildLocationContent(const BubbleContext& context);
std::unique_ptr<BubbleContent> buildContactContent(const BubbleContext& context);
std::unique_ptr<BubbleContent> buildCallContent(const BubbleContext& context);
std::unique_ptr<BubbleContent> buildRedPacketContent(const BubbleContext& context, bool isGroup);
std::unique_ptr<BubbleContent> buildTransferContent(const BubbleContext& context);
std::unique_ptr<BubbleContent> buildBurnLockedContent(const BubbleContext& context);
// `inner` unchanged, or with the countdown pill under it while the message counts down.
std::unique_ptr<BubbleContent> wrapBurnCountdown(const BubbleContext& context,
                                                 std::unique_ptr<BubbleContent> inner);

}  // namespace zuvaro::app
