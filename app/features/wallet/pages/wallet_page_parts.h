#pragma once

#include "app/features/wallet/widgets/wallet_glyphs.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ClockAnimation;

// The bar of a wallet page: a back arrow at the left and the title centred. An invalid
// `background` is the theme's primary colour, read as the bar paints.
class WalletPageBar : public QWidget {
    Q_OBJECT

public:
    WalletPageBar(const QString& title, const QColor& background, const QColor& foreground,
                  QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    QPushButton* backButton() const { return m_back; }

Q_SIGNALS:
    void backRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background;
    QPushButton* m_back;
    QLabel* m_title;
};

// A small spinning arc, turning on the app's clock while shown.
class WalletSpinner : public QWidget {
    Q_OBJECT

public:
    explicit WalletSpinner(int diameter, QColor color = QColor(), QWidget* parent = nullptr);
    ~WalletSpinner() override;

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    QColor m_color;
    ClockAnimation* m_turn;
};

// A button that draws one glyph centred, for keypads and close icons.
QPushButton* makeWalletGlyphButton(WalletGlyph glyph, const QColor& color, int glyphSize, QWidget* parent);

// Closes a wallet page: the app router pops it when the router shows it; the page's own
// `closeRequested`-style signal is the caller's business.
void popWalletPage(ProviderContainer& container);

}  // namespace zuvaro::app
