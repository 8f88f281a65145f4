/*
 * Builds a grid of push buttons and reports each click as one signal carrying the key's name. The
 * constructor creates the buttons once and files them by name; restyle then sets their sizes and
 * style sheets from the look, the stored key height and the colours in force at that moment.
 * setKeyMetrics changes the height and gaps and restyles. The keypad keeps no typed text, so its
 * user gathers the digits.
 */
#include "app/features/wallet/widgets/password_keypad.h"

#include "app/core/theme/app_colors.h"
#include "app/features/wallet/widgets/wallet_glyphs.h"

#include <QGridLayout>
#include <QPainter>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

QIcon keypadBackspaceIcon(const QColor& color) {
    QPixmap pixmap(56, 56);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintWalletGlyph(painter, QRectF(0, 0, 56, 56), WalletGlyph::backspace, color);
    painter.end();
    // Set only after painting, so that the glyph's rectangle covers all 56 pixels. At a ratio of 2
    // they make 28 logical pixels, the icon size the delete key asks for.
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

}  // namespace

PasswordKeypad::PasswordKeypad(Look look, QWidget* parent)
    : QWidget(parent), m_look(look), m_keyHeight(look == Look::sheet ? 56 : 60) {
    setObjectName(u"passwordKeypad"_s);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // The position in this list decides the cell, row i / 3 and column i % 3: "0" at index 10
    // lands in row 3, column 1, under the "8". The empty name holds the place to its left.
    const QStringList order{u"1"_s, u"2"_s, u"3"_s, u"4"_s,    u"5"_s, u"6"_s,
                            u"7"_s, u"8"_s, u"9"_s, QString(), u"0"_s, u"delete"_s};
    for (int i = 0; i < order.size(); ++i) {
        const QString& name = order[i];
        if (name.isEmpty()) {
            continue;  // the blank cell does nothing
        }
        auto* button = new QPushButton(this);
        button->setObjectName(u"key_"_s + name);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        if (name == u"delete"_s) {
            button->setIcon(keypadBackspaceIcon(AppColors::textPrimaryFor(this)));
            button->setIconSize(QSize(28, 28));
        } else {
            button->setText(name);
        }
        // The name is captured by value, since the list it refers to is gone when the constructor
        // returns.
        connect(button, &QPushButton::clicked, this, [this, name] { Q_EMIT keyPressed(name); });
        m_keys.insert(name, button);
        grid->addWidget(button, i / 3, i % 3, look == Look::sheet ? Qt::AlignCenter : Qt::Alignment());
    }
    restyle();
}

void PasswordKeypad::setKeyMetrics(int keyHeight, int gap) {
    m_keyHeight = keyHeight;
    // The cast relies on the grid set in the constructor; another kind of layout would break it.
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->setHorizontalSpacing(gap);
    grid->setVerticalSpacing(gap);
    restyle();
}

void PasswordKeypad::restyle() {
    const QColor text = AppColors::textPrimaryFor(this);
    const QColor fill = AppColors::inputBackgroundFor(this);
    const QColor border = AppColors::dividerFor(this);
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
        QPushButton* button = it.value();
        const bool isDelete = it.key() == u"delete"_s;
        if (m_look == Look::sheet) {
            // This look has a fixed size: a height given to setKeyMetrics is stored and returned
            // by keyHeight(), but only the gaps change on screen.
            button->setFixedSize(72, 56);
            button->setStyleSheet(
                u"QPushButton { border: none; border-radius: 28px; background: transparent;"
                " color: %1; font-size: 24px; font-weight: 500; }"
                "QPushButton:pressed { background: %2; }"_s.arg(text.name(), fill.name()));
        } else {
            button->setFixedHeight(m_keyHeight);
            button->setMinimumWidth(64);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            const QString background = isDelete ? u"transparent"_s : fill.name();
            const QString side = isDelete ? u"none"_s : u"1px solid %1"_s.arg(border.name());
            button->setStyleSheet(
                u"QPushButton { border: %1; border-radius: 12px; background: %2; color: %3;"
                " font-size: 24px; font-weight: 500; }"
                "QPushButton:pressed { background: %4; }"_s.arg(side, background, text.name(),
                                                                border.name()));
        }
    }
}

}  // namespace zuvaro::app

#include "moc_password_keypad.cpp"
