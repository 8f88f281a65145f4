/*
 * Shows a row of square image thumbnails, each with a remove button, and asks for a removal by
 * signal without changing its own list. setPaths is the way in: it drops thumbnails no longer
 * listed and starts a decode for each new path on a private thread pool. Each result returns to
 * the UI thread in decoded, which stores it by path and repaints the places showing that path.
 * Painting, hit testing and keyboard focus take their geometry from thumbRect and removeRect, so
 * these must stay in step with the width set in setPaths.
 */
#include "app/features/chat/widgets/pending_image_strip.h"

#include "app/core/theme/app_colors.h"

#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

const QColor kPlaceholder(0xBD, 0xBD, 0xBD);
const QColor kBrokenMark(0x75, 0x75, 0x75);
// Black at alpha 140 of 255, so the picture still shows through the button.
const QColor kRemoveFill(0, 0, 0, 140);
// Shared by the decoded thumbnails, the drawn tiles and the focus outline, so that their corners
// line up.
constexpr qreal kCornerRadius = 8;

}  // namespace

PendingImageStrip::PendingImageStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(u"pending_image_strip"_s);
    // Without tracking, move events arrive only while a button is held, and the hand cursor would
    // not appear on hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(kThumbSize);
    // Decodes run on a pool of their own: fifty of them queued on Qt's global pool kept the UI
    // thread waiting whenever Qt split a scaling or conversion of its own over that pool.
    m_decoders.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
}

PendingImageStrip::~PendingImageStrip() {
    // Decodes that have not started are dropped; the running ones end before the strip goes.
    m_decoders.clear();
    m_decoders.waitForDone();
}

// Runs on a pool thread, so it uses QImage and touches no member of the strip. A null image is the
// answer for an empty path, something that is not a file, or a failed read.
QImage PendingImageStrip::decodeThumbnail(const QString& path, int size) {
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Asked before decoding, so that a large photo can be read already reduced. For size 80, a
    // 4000x3000 photo is read at 106x80: the shorter side fits and the longer one overhangs.
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty())
        reader.setScaledSize(full.scaled(size, size, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    // Both sides must reach the wanted size, or the crop below would take in pixels outside the
    // image.
    const QImage covered =
        image.width() >= size && image.height() >= size
            ? image
            : image.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Cuts the middle out: from 106x80 with size 80 it starts at x = 13, y = 0.
    const QImage square =
        covered.copy((covered.width() - size) / 2, (covered.height() - size) / 2, size, size);
    // The rounded corners are cut here, once, so a paint only copies the thumbnail.
    QImage rounded(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, which would show in the corners.
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The picture is painted as a texture brush, so the antialiased rounded rectangle gives it
    // smooth corners.
    painter.setBrush(QBrush(square));
    painter.drawRoundedRect(QRectF(0, 0, size, size), kCornerRadius, kCornerRadius);
    painter.end();
    return rounded;
}

// Each kind is drawn once into its slot of m_tiles and reused until the pixel ratio changes, for
// example when the window moves to another screen.
const QImage& PendingImageStrip::tile(Tile kind) const {
    const qreal ratio = devicePixelRatioF();
    QImage& image = m_tiles[int(kind)];
    if (!image.isNull() && qFuzzyCompare(image.devicePixelRatio(), ratio))
        return image;
    const int side = kind == Tile::remove ? kRemoveSize : kThumbSize;
    // The size is in device pixels: a side of 20 at ratio 1.5 makes 30. With the ratio set before
    // the painter opens, the drawing below stays in logical units.
    image = QImage(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (kind == Tile::remove) {
        // A dark round mark with a white cross.
        painter.setPen(Qt::NoPen);
        painter.setBrush(kRemoveFill);
        painter.drawEllipse(QRectF(0, 0, side, side));
        painter.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(6.5, 6.5), QPointF(side - 6.5, side - 6.5));
        painter.drawLine(QPointF(side - 6.5, 6.5), QPointF(6.5, side - 6.5));
        return image;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPlaceholder);
    painter.drawRoundedRect(QRectF(0, 0, side, side), kCornerRadius, kCornerRadius);
    if (kind == Tile::broken) {
        // Decoded without a picture: the broken-image mark.
        QFont font = painter.font();
        font.setPixelSize(26);
        painter.setFont(font);
        painter.setPen(kBrokenMark);
        painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, u"\u25A3"_s);
        painter.setPen(QPen(kBrokenMark, 2));
        painter.drawLine(QPointF(24, 56), QPointF(56, 24));
    }
    return image;
}

void PendingImageStrip::setPaths(const QStringList& paths) {
    if (paths == m_paths)
        return;
    m_paths = paths;
    // Indexes may have shifted, so a press begun on the old list must not remove an image of the
    // new one.
    m_pressedRemove = -1;
    // The keyboard stays on the same place, or on the last image when that one went.
    m_current = std::clamp(m_current, 0, std::max(0, count() - 1));
    // Only the thumbnails still shown are kept.
    for (auto it = m_thumbnails.begin(); it != m_thumbnails.end();) {
        if (m_paths.contains(it.key()))
            ++it;
        else
            it = m_thumbnails.erase(it);
    }
    // Going from [a, b] to [b, c] decodes only c. A failed decode is kept as a null image, so it
    // is not tried again while its path stays listed.
    for (const QString& path : std::as_const(m_paths)) {
        // The m_decoding check covers a path listed twice, and one removed and added again while
        // its decode still runs.
        if (m_thumbnails.contains(path) || m_decoding.contains(path))
            continue;
        m_decoding.insert(path);
        QFuture<QImage> future =
            QtConcurrent::run(&m_decoders, &PendingImageStrip::decodeThumbnail, path, kThumbSize);
        // Runs on the UI thread, and not at all once the strip has gone.
        future.then(this, [this, path](const QImage& image) { decoded(path, image); });
    }
    // No gap follows the last thumbnail: three of 80 with a spacing of 8 take 3 * 88 - 8 = 256. An
    // empty list would come out negative, hence the separate case.
    const int width = m_paths.isEmpty() ? 0 : count() * (kThumbSize + kSpacing) - kSpacing;
    // sizeHint reads this minimum width, so it is set before updateGeometry.
    setMinimumWidth(width);
    updateGeometry();
    update();
}

void PendingImageStrip::decoded(const QString& path, const QImage& image) {
    // Cleared even when the path has gone, or adding it again later would never start a decode.
    m_decoding.remove(path);
    const qsizetype index = m_paths.indexOf(path);
    if (index < 0)
        return;  // removed while it decoded
    m_thumbnails.insert(path, image);
    // The same path may stand in several places, and each is repainted and reported.
    for (qsizetype i = index; i < m_paths.size(); ++i) {
        if (m_paths.at(i) == path) {
            update(thumbRect(int(i)));
            Q_EMIT thumbnailDecoded(int(i));
        }
    }
}

QRect PendingImageStrip::thumbRect(int index) {
    return QRect(index * (kThumbSize + kSpacing), 0, kThumbSize, kThumbSize);
}

QRect PendingImageStrip::removeRect(int index) {
    const QRect thumb = thumbRect(index);
    // QRect::right() is the last pixel inside, so 1 is added to get the edge. For a thumbnail of
    // 80 and a button of 20, the button starts at 79 + 1 - 20 - 2 = 58.
    return QRect(thumb.right() + 1 - kRemoveSize - 2, thumb.top() + 2, kRemoveSize, kRemoveSize);
}

// Also true for a failed decode; hasPicture tells the two apart.
bool PendingImageStrip::isDecoded(int index) const {
    return index >= 0 && index < count() && m_thumbnails.contains(m_paths.at(index));
}

bool PendingImageStrip::hasPicture(int index) const {
    return isDecoded(index) && !m_thumbnails.value(m_paths.at(index)).isNull();
}

int PendingImageStrip::focusedIndex() const {
    // An empty list gives -1 as well, since m_current is then 0 and not below the count.
    return hasFocus() && m_current < count() ? m_current : -1;
}

int PendingImageStrip::pictureCount() const {
    int pictures = 0;
    for (int i = 0; i < count(); ++i) {
        if (hasPicture(i))
            ++pictures;
    }
    return pictures;
}

QSize PendingImageStrip::sizeHint() const {
    return QSize(minimumWidth(), kThumbSize);
}

QSize PendingImageStrip::minimumSizeHint() const {
    return sizeHint();
}

void PendingImageStrip::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    // Only thumbnails touching the dirty area are drawn: at 88 per place, x from 100 to 200 covers
    // places 1 and 2. With an empty list, last is -1 and nothing is drawn.
    const int first = std::max(0, dirty.left() / (kThumbSize + kSpacing));
    const int last = std::min(count() - 1, dirty.right() / (kThumbSize + kSpacing));
    for (int i = first; i <= last; ++i) {
        const QRect thumb = thumbRect(i);
        const auto found = m_thumbnails.constFind(m_paths.at(i));
        if (found == m_thumbnails.constEnd())
            painter.drawImage(thumb.topLeft(), tile(Tile::placeholder));
        else if (found->isNull())
            painter.drawImage(thumb.topLeft(), tile(Tile::broken));
        else
            painter.drawImage(thumb, *found);
        // Drawn in every state, so an image can be removed while it decodes or after it failed.
        painter.drawImage(removeRect(i).topLeft(), tile(Tile::remove));
    }
    const int focused = focusedIndex();
    if (focused >= first && focused <= last) {
        // The focus mark: the thumbnail outlined, and the remove button that the keyboard acts
        // on filled in the primary colour.
        const QColor primary = AppColors::primaryFor(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(primary, 2));
        // A 2 pixel pen straddles its line, so the inset of 1 keeps the outline within the
        // thumbnail.
        painter.drawRoundedRect(QRectF(thumbRect(focused)).adjusted(1, 1, -1, -1), kCornerRadius - 1,
                                kCornerRadius - 1);
        const QRectF mark(removeRect(focused));
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(primary);
        painter.drawEllipse(mark.adjusted(0.75, 0.75, -0.75, -0.75));
        painter.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
        const qreal inset = 6.5;
        painter.drawLine(mark.topLeft() + QPointF(inset, inset), mark.bottomRight() - QPointF(inset, inset));
        painter.drawLine(mark.topRight() + QPointF(-inset, inset),
                         mark.bottomLeft() + QPointF(inset, -inset));
    }
}

void PendingImageStrip::setCurrent(int index) {
    if (count() == 0)
        return;
    const int previous = m_current;
    // Clamped, so Left on the first image and Right on the last stay put.
    m_current = std::clamp(index, 0, count() - 1);
    update(thumbRect(previous).adjusted(-4, -4, 4, 4));
    update(thumbRect(m_current).adjusted(-4, -4, 4, 4));
    // The focused image is scrolled into the row's view.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(ancestor)) {
            const QRect thumb = thumbRect(m_current);
            // The margin of half a thumbnail plus the gap brings the whole thumbnail into view,
            // not just its centre.
            area->ensureVisible(thumb.center().x(), thumb.center().y(), kThumbSize / 2 + kSpacing, 0);
            break;
        }
    }
}

void PendingImageStrip::keyPressEvent(QKeyEvent* event) {
    // Combinations with Ctrl, Alt or Meta go to the base class, so they are not taken as
    // navigation or removal.
    if (count() == 0 || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left:
            setCurrent(m_current - 1);
            break;
        case Qt::Key_Right:
            setCurrent(m_current + 1);
            break;
        case Qt::Key_Home:
            setCurrent(0);
            break;
        case Qt::Key_End:
            setCurrent(count() - 1);
            break;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The list stays as it is until the host calls setPaths, which then keeps the keyboard
            // on the same place.
            Q_EMIT removeRequested(m_current);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void PendingImageStrip::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Tab comes in at the first remove button, Shift+Tab at the last.
    if (event->reason() == Qt::TabFocusReason)
        m_current = 0;
    else if (event->reason() == Qt::BacktabFocusReason)
        m_current = std::max(0, count() - 1);
    setCurrent(m_current);
    update();
}

void PendingImageStrip::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

bool PendingImageStrip::focusNextPrevChild(bool next) {
    // Tab walks the remove buttons before it leaves the strip.
    if (hasFocus() && isVisible()) {
        // With three images, Tab goes from 0 to 1 to 2; the next target, 3, is out of range, so
        // the base class moves the focus on.
        const int target = m_current + (next ? 1 : -1);
        if (target >= 0 && target < count()) {
            setCurrent(target);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

int PendingImageStrip::removeIndexAt(const QPoint& point) const {
    // Integer division rounds toward zero, so x = -5 would otherwise count as place 0.
    if (point.x() < 0)
        return -1;
    const int index = point.x() / (kThumbSize + kSpacing);
    if (index >= count() || !removeRect(index).contains(point))
        return -1;
    return index;
}

void PendingImageStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Holds -1 when the press misses the buttons, so the release then does nothing.
    m_pressedRemove = removeIndexAt(event->position().toPoint());
    event->accept();
}

void PendingImageStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int pressed = m_pressedRemove;
    // Reset before the signal, so a host that calls setPaths in response finds no press pending.
    m_pressedRemove = -1;
    // A click: pressed and released on the same remove button.
    if (pressed >= 0 && removeIndexAt(event->position().toPoint()) == pressed)
        Q_EMIT removeRequested(pressed);
    event->accept();
}

void PendingImageStrip::mouseMoveEvent(QMouseEvent* event) {
    if (removeIndexAt(event->position().toPoint()) >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void PendingImageStrip::leaveEvent(QEvent* event) {
    unsetCursor();
    QWidget::leaveEvent(event);
}

}  // namespace zuvaro::app

#include "moc_pending_image_strip.cpp"
