/*
 * Builds small themed pieces, such as card, caption, glyph picture and button style, with colours
 * resolved at call time, so a theme change needs them built again.
 */
#include "app/features/wallet/pages/recharge_page_parts.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

QString rechargeWhole(double amount) {
    // Halves round away from zero: 2.5 gives "3" and -2.5 gives "-3".
    return QString::number(std::llround(amount));
}

QWidget* rechargeCard(QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName(u"rechargeCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector names the card by its object name, so the background does not cascade to child
    // widgets.
    card->setStyleSheet(
        u"#rechargeCard { background: %1; border-radius: 16px; }"_s.arg(AppColors::cardFor(parent).name()));
    return card;
}

QLabel* rechargeCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(
        u"font-size: 15px; font-weight: 600; color: %1;"_s.arg(AppColors::textPrimaryFor(parent).name()));
    return label;
}

QPixmap rechargeGlyphPixmap(WalletGlyph glyph, const QColor& color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintWalletGlyph(painter, QRectF(0, 0, size * 2, size * 2), glyph, color);
    painter.end();
    // Set only after painting, so the painter works in raw pixels: size 24 paints 48 by 48 pixels,
    // then shows as 24 logical units, sharp on dense screens.
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

WalletGlyph methodGlyph(const QString& type) {
    if (type == u"qrcode") {
        return WalletGlyph::qrCode;
    }
    if (type == u"bank") {
        return WalletGlyph::bank;
    }
    // Unknown types land here, as does the empty string RechargeMethodRow passes while nothing is
    // chosen.
    return WalletGlyph::card;
}

// Reports a click on a widget that takes no clicks itself (a picture).
QString rechargeButtonStyle(const QWidget* context) {
    return u"QPushButton { border: none; border-radius: 25px; background: %1; color: %2;"
           " font-size: 16px; font-weight: 600; }"
           "QPushButton:disabled { background: %3; color: %4; }"_s.arg(
               AppColors::primaryFor(context).name(), AppColors::onPrimaryFor(context).name(),
               AppColors::dividerFor(context).name(), AppColors::textSecondaryFor(context).name());
}

}  // namespace zuvaro::app
