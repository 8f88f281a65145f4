#pragma once

#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"

#include <memory>

class QTextLayout;

namespace zuvaro::app {

namespace burn_rules {
// The seconds the locked card announces: burnAfterSeconds, or 10 below 1.
qint64 announcedSeconds(const MessageItem& item);
// The locked card's second line.
QString lockedHint(const MessageItem& item);
// Whether the countdown pill shows: a burn-after-reading message with a countdown above 0.
bool showsCountdown(const MessageItem& item);
// "Deletes in {n}s" in the current language.
QString countdownText(qint64 seconds);
}  // namespace burn_rules

// Somebody else's burn-after-reading message before it is opened: the flame and title, the
// hint with its seconds and the time, never the content. A tap is the bubble's own tap.
class BurnLockedContent : public BubbleContent {
public:
    static constexpr qreal kMinWidth = 180;
    static constexpr qreal kMaxWidth = 260;

    explicit BurnLockedContent(const BubbleContext& context);
    ~BurnLockedContent() override;

    MessageContentView view() const override { return MessageContentView::burnLocked; }
    QSizeF layout(qreal maxWidth) override;
    void paint(QPainter& painter, qreal spinnerTurn) const override;

    const QString& title() const { return m_title; }
    const QString& hint() const { return m_hint; }
    // The title's and the hint's colours: by the bubble's own colour, which the user chooses
    // whatever the theme (a white bubble on a dark theme takes dark text).
    QColor titleColor() const;
    QColor hintColor() const;

private:
    QString m_title;
    QString m_hint;
    QFont m_titleFont;
    QFont m_hintFont;
    std::unique_ptr<QTextLayout> m_hintLayout;
    qreal m_hintHeight = 0;
    QString m_time;
    QSizeF m_size;
};

// A content view with the "Deletes in {n}s" pill under it, aligned to the bubble's outer edge.
class BurnCountdownContent : public BubbleContent {
public:
    BurnCountdownContent(const BubbleContext& context, std::unique_ptr<BubbleContent> inner);
    ~BurnCountdownContent() override;

    MessageContentView view() const override { return m_inner->view(); }
    QSizeF layout(qreal maxWidth) override;
    void paint(QPainter& painter, qreal spinnerTurn) const override;
    std::optional<BubbleHit> hitTest(const QPointF& point) const override;
    std::optional<QRectF> statusMarkRect() const override;
    bool animates() const override { return m_inner->animates(); }

    BubbleContent* inner() const { return m_inner.get(); }
    const QString& pillText() const { return m_text; }
    QRectF pillRect() const { return m_pill; }

private:
    std::unique_ptr<BubbleContent> m_inner;
    QString m_text;
    QFont m_font;
    QPointF m_innerOrigin;
    QRectF m_pill;
    QSizeF m_size;
};

}  // namespace zuvaro::app
