#pragma once

#include "app/features/settings/pages/profile_qr_code_page.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace zuvaro::app {

class AvatarWidget;
class ClockAnimation;
class ProgressRing;

// Draws the QR code of `modules` (encodeQrModules) into `box`: white behind, the three finder
// patterns as circles in `accent`, every other dark module as a square in `ink`.
void paintStyledQrCode(QPainter& painter, const QRectF& box, const QImage& modules, const QColor& accent,
                       const QColor& ink);

// The QR code of the card, or a grey QR icon without a payload.
class QrCodeBlock : public QWidget {
    Q_OBJECT

public:
    explicit QrCodeBlock(QWidget* parent = nullptr);

    void setPayload(const QString& payload);
    void setColors(const QColor& accent, const QColor& ink);
    bool hasCode() const { return !m_modules.isNull(); }
    // Modules per side, 0 without a code.
    int moduleCount() const { return m_modules.width(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_payload;
    QImage m_modules;
    QColor m_accent;
    QColor m_ink;
};

// The card inside its render boundary (62 on each side, 18 on top, room for the shadow below):
// the avatar ring over the card's top edge, "Zuvaro客服", the name, the chip, the QR block, the big
// handle and the hint. Scales about its centre with the page's entrance.
class QrCardBoundary : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCardWidth = 308;
    static constexpr int kRing = 84;
    static constexpr int kBottomRoom = 24;

    explicit QrCardBoundary(QWidget* parent = nullptr);

    void setIdentity(const ProfileQrIdentity& identity, const std::optional<QString>& avatar);
    void setCardStyle(const QrCardStyle& style);
    void setScale(qreal scale);
    qreal scale() const { return m_scale; }

    QWidget* chip() const { return m_chip; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* bigHandleLabel() const { return m_bigHandle; }
    QrCodeBlock* codeBlock() const { return m_code; }
    // The whole boundary at `ratio`: transparent margins but for the card's shadow.
    QImage render(qreal ratio) const;

Q_SIGNALS:
    void chipTapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRectF cardRect() const;
    void paintCard(QPainter& painter) const;
    void placeContent();

    QWidget* m_content;
    QWidget* m_ring;
    AvatarWidget* m_avatar;
    QLabel* m_brand;
    QLabel* m_name;
    QLabel* m_chip;
    QrCodeBlock* m_code;
    QLabel* m_bigHandle;
    QLabel* m_hint;
    QColor m_accent;
    bool m_chipTappable = false;
    qreal m_scale = 1;
    QPixmap m_still;  // the card as drawn at full size, while it scales in
};

// One style of the picker: the style's diagonal gradient, a white square with the QR icon in
// the accent and the emoji; a blue border when selected, changing over 180 ms.
class QrStyleThumbnail : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBorderMs = 180;
    static QColor selectedBorder() { return QColor::fromRgba(0xFF4EA3E5); }

    QrStyleThumbnail(int index, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The border's share, 0 (none) to 1 (selected).
    qreal borderProgress() const;

Q_SIGNALS:
    void tapped(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_index;
    bool m_selected = false;
    ClockAnimation* m_border;
};

// The white panel with "QR Code", the decorative moon badge and the five thumbnails.
class QrStylePicker : public QWidget {
    Q_OBJECT

public:
    explicit QrStylePicker(QWidget* parent = nullptr);
    void setSelected(int index);
    QList<QWidget*> thumbnails() const;

Q_SIGNALS:
    void styleTapped(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QrStyleThumbnail*> m_thumbnails;
};

// The share bar: the label, or a small spinner while busy (taps then do nothing).
class QrPrimaryButton : public QAbstractButton {
    Q_OBJECT

public:
    QrPrimaryButton(const QString& label, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setColors(const QColor& fill, const QColor& text);
    QSize sizeHint() const override { return {320, 50}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool m_busy = false;
    QColor m_fill;
    QColor m_text;
    ProgressRing* m_spinner;
};

// The text button with the scanner icon, both in the accent colour.
class QrScanButton : public QAbstractButton {
    Q_OBJECT

public:
    QrScanButton(const QString& label, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// The white close circle.
class QrCloseButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit QrCloseButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zuvaro::app
