#pragma once
// The application's one set of line glyphs: every screen that shows one of these symbols draws
// it from here, so a symbol looks the same wherever it appears and follows the caller's colour.
// Each glyph is drawn on a 24-unit grid with a round stroke (2 units unless the caller asks for
// another), fitted to the square centred in the box it is given.

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace zuvaro::app {

enum class AppGlyph {
    // Arrows and marks.
    chevronLeft,
    chevronRight,
    chevronDown,
    arrowLeft,
    arrowUp,
    close,
    check,
    plus,
    moreHorizontal,
    refresh,
    signIn,
    signOut,
    send,
    // Marks in a circle.
    checkCircle,
    checkCircleFilled,
    crossCircle,
    crossCircleFilled,
    plusCircle,
    alertCircle,
    info,
    block,
    // People.
    person,
    personCheck,
    personAdd,
    group,
    shield,
    // Talking and calling.
    chatBubble,
    phone,
    videoCamera,
    camera,
    mic,
    speaker,
    speakerMuted,
    waveform,
    signal,
    bell,
    bellOff,
    atSign,
    megaphone,
    smartphone,
    devices,
    // Things.
    search,
    searchOff,
    photo,
    photoLibrary,
    addPhoto,
    brokenImage,
    file,
    copy,
    link,
    linkBroken,
    share,
    qrCode,
    scanner,
    lock,
    lockOpen,
    eye,
    eyeOff,
    trash,
    sweep,
    edit,
    tag,
    report,
    globe,
    globeParallels,
    heart,
    heartFilled,
    star,
    play,
    clock,
    hourglass,
    gift,
    backspace,
    emojiFace,
};
// The last glyph of the set: new glyphs go before it, or take its place here.
inline constexpr AppGlyph kLastAppGlyph = AppGlyph::emojiFace;

inline constexpr qreal kGlyphStroke = 2.0;

// The stroke, in grid units, that keeps a glyph drawn `side` pixels wide at least `minPenWidth`
// pixels thick.
inline qreal glyphStrokeAtLeast(qreal side, qreal minPenWidth) {
    return side > 0 ? qMax(kGlyphStroke, minPenWidth * 24.0 / side) : kGlyphStroke;
}

// Draws `glyph` in `color` into the square centred in `box`, with a stroke of `stroke` grid units.
void paintGlyph(QPainter& painter, const QRectF& box, AppGlyph glyph, const QColor& color,
                qreal stroke = kGlyphStroke);

// The glyph at `size` logical pixels for a screen of `devicePixelRatio`, from the pixmap cache.
QPixmap glyphPixmap(AppGlyph glyph, const QColor& color, int size, qreal devicePixelRatio = 1.0,
                    qreal stroke = kGlyphStroke);

// A line icon of a screen's own drawn by `draw` on the same 24-unit grid with a 2-unit round
// stroke in `color`, at `size` logical pixels for a screen of `devicePixelRatio`. Kept in the
// pixmap cache under `name` and the look: the buttons and rows ask again on every paint.
QPixmap lineIconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio,
                       const std::function<void(QPainter&)>& draw);

}  // namespace zuvaro::app
