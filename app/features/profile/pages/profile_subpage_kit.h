#pragma once
// What the user profile's own sub-pages and sheets share: their line icons, a plain label, the
// top bar with the back arrow and a centred title, and the rounded card they draw rows on.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QToolButton;

namespace zuvaro::app {

// Drawn from code on a 24 × 24 grid, so that they follow the theme.
enum class SubpageIcon {
    back,
    envelope,
    warning,
    danger,
    noEntry,
    personOff,
    copyright,
    dots,
    check,
    person,
    group,
    people,
    share,
    qrCode,
    link,
    send,
    refresh,
    close,
};

QPixmap subpageIconPixmap(SubpageIcon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0);

QFont subpageFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// A plain-text label in a colour that holds over the application's style sheet.
QLabel* subpageLabel(const QString& text, qreal pixelSize, QFont::Weight weight, const QColor& color,
                     QWidget* parent);

// A 56 px bar on the surface colour: the back arrow in the primary colour (named "subpageBack")
// on the left, the title centred (17 px, semi-bold, primary text colour, named "subpageTitle"),
// and `trailing`, when given, on the right.
QWidget* buildSubpageTopBar(QWidget* parent, const QString& title, std::function<void()> onBack,
                            QWidget* trailing = nullptr);

// A vertical scroll area around `content` on `background`: the area, its viewport and the
// content all painted in it, as a transparent area would let the screen below show through.
QScrollArea* buildSubpageScroll(QWidget* parent, QWidget* content, const QColor& background);

// A rounded card in the card colour.
class SubpageCard : public QWidget {
    Q_OBJECT

public:
    explicit SubpageCard(qreal radius, QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    QColor m_color;
};

// A widget that runs its action on a left click released inside it.
class SubpageTapArea : public QWidget {
    Q_OBJECT

public:
    explicit SubpageTapArea(std::function<void()> onTap, QWidget* parent = nullptr);
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
};

}  // namespace zuvaro::app
