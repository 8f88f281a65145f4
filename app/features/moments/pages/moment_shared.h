#pragma once

#include "app/features/moments/providers/moment_records.h"

#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace zuvaro::app {

// The pieces several moments screens share: the glass card menu, the report reason row and
// reasons, sharing a post and the notification tiles' relative time. Texts follow the
// current language.

// The translucent card menu of a post: 180 pixels wide, or as wide as its longest label needs
// (the English labels run longer), radius 14, over a blurred copy of what
// lies behind it. An own post offers "private" and "delete"; another's "hide", "block" and
// "report". A tap gives one selection click and reports the entry's code. Where it shows and
// what the code does belong to the screen.
class GlassPopupMenu : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCardWidth = 180;  // the narrowest the card is
    static constexpr int kRadius = 14;
    static constexpr qreal kBlurSigma = 25;
    static constexpr int kShadow = 8;  // room around the card for its shadow
    static constexpr int kEntryHeight = 44;

    GlassPopupMenu(bool isDark, bool isOwnMoment, std::function<void(const QString&)> onSelected,
                   QWidget* parent = nullptr);

    bool isDark() const { return m_dark; }
    bool isOwnMoment() const { return m_own; }
    // The card's rectangle inside the widget (the rest is shadow).
    QRect cardRect() const;
    int cardWidth() const { return m_cardWidth; }
    // Puts the card's top-left corner at `place` in the parent, moved left where a card wider
    // than the usual 180 would pass 16 px from the parent's right edge.
    void placeCardAt(QPoint place);
    // The entries' codes, top to bottom.
    QStringList codes() const;
    // Takes a new copy of what lies behind the card (the parent's picture there).
    void captureBackdrop();
    // True while the backdrop is taken: the menu and its entries then draw nothing.
    bool isCapturing() const { return m_capturing; }
    const QImage& blurredBackdrop() const { return m_blurred; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void select(const QString& code);

    bool m_dark;
    bool m_own;
    int m_cardWidth = kCardWidth;
    std::function<void(const QString&)> m_onSelected;
    QImage m_blurred;
    bool m_capturing = false;
};

// The clear layer under a card menu, on the pages' layer of `context` (beneath the lock gate): a
// click anywhere on it closes the menu, and so does a lock.
class MomentMenuBarrier : public QWidget {
    Q_OBJECT

public:
    MomentMenuBarrier(std::function<void()> onDismiss, QWidget* context);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onDismiss;
};

// A card menu's entrance: it fades in and grows from its top centre, overshooting a little
// (ease-out-back), as `setProgress` runs from 0 to 1.
class MomentMenuEntrance : public QGraphicsEffect {
    Q_OBJECT

public:
    explicit MomentMenuEntrance(QObject* parent);
    void setProgress(qreal t);
    qreal scale() const;

protected:
    void draw(QPainter* painter) override;

private:
    qreal m_t = 0;
};

// One entry of the glass menu: an icon and a label, red for the destructive ones.
class GlassMenuEntry : public QAbstractButton {
    Q_OBJECT

public:
    enum class Icon { lock, trash, eyeOff, block, flag };
    static constexpr int kLabelLeft = 48;   // past the icon column
    static constexpr int kLabelRight = 16;  // room after the label
    // The entries' label font, from the widget's font.
    static QFont labelFont(QFont font);

    GlassMenuEntry(Icon icon, const QString& label, const QString& code, bool destructive, bool isDark,
                   bool dividerAbove, QWidget* parent = nullptr);
    const QString& code() const { return m_code; }
    bool isDestructive() const { return m_destructive; }
    QColor foreground() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon m_icon;
    QString m_code;
    bool m_destructive;
    bool m_dark;
    bool m_dividerAbove;
};

// A full-width row with a label and a hairline divider under it; a tap anywhere calls `onTap`.
class ReportOption : public QAbstractButton {
    Q_OBJECT

public:
    ReportOption(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The detail screen's six report reasons, in order.
QStringList momentReportReasons(const QWidget* view);

// The action phrase of the share text's first line ("shared a photo moment").
QString momentShareContentTypeText(const QWidget* view, const Moment& moment);
// The author and the phrase, the trimmed content when any, the topics with "#", the id line.
QString buildMomentShareText(const QWidget* view, const Moment& moment);
// Opens the share sheet with the post's text; a failure while `view` is still shown is told in
// a plain snack bar. Nothing is returned.
void shareMoment(QWidget* view, const Moment& moment);

// The relative time of a "created_at" text: "" stays "", an unreadable text comes back as it
// is; minutes, hours and days, then month-day ("3-7") in every language.
QString momentRelativeTime(const QWidget* view, const QString& createdAt);

}  // namespace zuvaro::app
