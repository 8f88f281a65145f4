#pragma once

#include "app/shared/accessibility/accessible_text.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>

namespace zuvaro::app {

class ClockAnimation;

// One recharge order of the wallet screen: the method and amount, a one-line subtitle and the
// review badge. It can be dragged from right to left only; while dragged a red background with
// a bin and "Delete" shows at its right end. Let go past 30 % of its width, it slides out and
// its gap closes in 250 ms, then `dismissed`; let go before that, it springs back.
class WalletOrderCard : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    static constexpr qreal kDismissShare = 0.3;
    static constexpr int kCollapseMs = 250;
    static constexpr int kSpringMs = 200;

    WalletOrderCard(const QJsonObject& order, const QString& currency, QWidget* parent = nullptr);
    ~WalletOrderCard() override;

    const QJsonObject& order() const { return m_order; }
    QString titleText() const;
    QString subtitleText() const;
    QString badgeText() const;
    QColor badgeColor() const;
    // How far the card is dragged to the left, in pixels (0 or less).
    qreal dragOffset() const { return m_offset; }
    bool isDismissing() const { return m_dismissing; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The badge, colour and subtitle of a status, for any order.
    struct Look {
        QString badge;
        QString subtitle;
        QColor color;
        int glyph = 0;  // a WalletGlyph
    };
    static Look lookOf(const QJsonObject& order);

    // Read as drawn: the method and amount, then the subtitle and the review badge.
    PaintedAccessibleFace accessibleFace() const override {
        return {QAccessible::ListItem, titleText(), joinAccessibleParts({subtitleText(), badgeText()})};
    }

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setOffset(qreal offset);
    void release();

    QJsonObject m_order;
    QString m_currency;
    qreal m_offset = 0;
    qreal m_pressX = 0;
    qreal m_pressOffset = 0;
    bool m_dragging = false;
    bool m_dismissing = false;
    int m_fullHeight;
    ClockAnimation* m_slide;
    ClockAnimation* m_collapse;
};

}  // namespace zuvaro::app
