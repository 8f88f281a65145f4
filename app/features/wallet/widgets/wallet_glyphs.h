#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace zuvaro::app {

// The small line symbols of the wallet's screens, drawn in one colour to fit a square.
enum class WalletGlyph {
    plusCircle,
    minusCircle,
    arrowOut,
    arrowIn,
    gift,
    replay,
    crossedCircle,
    questionCircle,
    receipt,
    wallet,
    walletOutline,
    chatBubble,
    bank,
    card,
    lockClosed,
    lockOpen,
    checkCircle,
    checkCircleFilled,
    backspace,
    info,
    close,
    chevronDown,
    backArrow,
    crossCircle,
    hourglass,
    eye,
    eyeOff,
    plus,
    arrowUp,
    speaker,
    clock,
    bin,
    chevronRight,
    qrCode,
    addPhoto,
    note,
    brokenImage,
};

void paintWalletGlyph(QPainter& painter, const QRectF& box, WalletGlyph glyph, const QColor& color);

}  // namespace zuvaro::app
