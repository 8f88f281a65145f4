#pragma once

#include "app/features/wallet/widgets/wallet_glyphs.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

class QBoxLayout;

namespace zuvaro::app {

// The pieces both membership screens are made of.

// _Group: the rounded card of a section, in the theme's card colour.
class VipCard : public QWidget {
public:
    explicit VipCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// _Divider: a hairline across a card, `inset` from its start.
class VipDivider : public QWidget {
public:
    VipDivider(int inset, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_inset;
};

// A rounded tile holding the premium medal in outline. Its colours are the properties "fill"
// and "ink".
class VipIconTile : public QWidget {
public:
    VipIconTile(int side, qreal radius, qreal iconSize, const QColor& fill, const QColor& ink,
                QWidget* parent = nullptr);

    QColor fill() const;
    QColor ink() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    qreal m_iconSize;
};

// One line of text cut with an ellipsis at its end when it does not fit; text() stays whole.
class VipElidedLabel : public QLabel {
public:
    explicit VipElidedLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// _MiniBenefit chips that wrap onto further lines, each a label named "planChip".
class VipChipWrap : public QWidget {
public:
    VipChipWrap(const QStringList& texts, QWidget* parent = nullptr);

    QStringList texts() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool apply) const;

    QList<QLabel*> m_chips;
};

// The premium medal as an outline filling `box`.
void paintVipMedalOutline(QPainter& painter, const QRectF& box, const QColor& color);

// A label of one pixel size, weight and colour.
QLabel* vipLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                 QWidget* parent);
void styleVipLabel(QLabel* label, int pixelSize, QFont::Weight weight, const QColor& color);
// _SectionTitle
QWidget* vipSectionTitle(const QString& text, QWidget* parent);
// A wallet glyph at twice the pixels, for labels.
QPixmap vipGlyphPixmap(WalletGlyph glyph, const QColor& color, int size);
// Puts `next` where `previous` is in `layout` and lets `previous` go.
void replaceVipWidget(QBoxLayout* layout, QWidget* previous, QWidget* next);

}  // namespace zuvaro::app
