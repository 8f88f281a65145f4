/*
 * Lets the user choose photos and videos from the device's albums and hands back their file paths.
 * open() pushes the page and waits; the page loads the albums, then the items of the first one,
 * and builds tiles just for the rows near the visible part. Tiles fetch their pictures through the
 * page's thumbnail cache. A tap goes to _toggleSelect(), which changes _selectedIds and
 * _selectionOrder together, and the tile numbers and the Done button are refreshed from them.
 * _confirm() turns the selection into paths, and both it and dismiss() end in finish(), which
 * reports once.
 */
#include "app/features/moments/pages/media_picker_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/page_route.h"
#include "app/core/theme/app_colors.h"
#include "app/features/moments/pages/moment_cards.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/while_alive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

void pickerLog(const QString& line) {
    debugPrint(u"[MediaPicker] "_s + line);
}

Brightness pickerBrightness(bool dark) {
    return dark ? Brightness::dark : Brightness::light;
}

// A flat button that paints through a callback: the page bar's close, chip and Done.
class PickerBarButton : public QAbstractButton {
public:
    PickerBarButton(std::function<void(QPainter&, const QRect&)> paint, QSize size, QWidget* parent)
        : QAbstractButton(parent), m_paint(std::move(paint)), m_size(size) {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(size);
    }
    // m_size and the fixed size change together, so that sizeHint() agrees with what the layout is
    // given.
    void setPreferredSize(QSize size) {
        m_size = size;
        setFixedSize(size);
    }
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> m_paint;
    QSize m_size;
};

// The stroke is 2.2 wide whatever the box, so a much larger box gets a thin looking mark. The
// painter's pen and brush are left changed.
void paintPickerCheck(QPainter& painter, const QRectF& box, const QColor& color) {
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.2, box.top() + box.height() * 0.52);
    path.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
    path.lineTo(box.left() + box.width() * 0.8, box.top() + box.height() * 0.3);
    painter.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void paintPickerDownArrow(QPainter& painter, const QRectF& box, const QColor& color) {
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.25, box.top() + box.height() * 0.4);
    path.lineTo(box.center().x(), box.top() + box.height() * 0.65);
    path.lineTo(box.left() + box.width() * 0.75, box.top() + box.height() * 0.4);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

// Tries the type the item declares, then the type found in the bytes, then a guess from the item's
// kind. The default type, which stands for unknown data, counts as no answer.
QString fallbackExtension(const PhotoItem& item, const QByteArray& bytes) {
    const QMimeDatabase mimes;
    QMimeType type = mimes.mimeTypeForName(item.mimeType);
    if (!type.isValid() || type.isDefault()) {
        type = mimes.mimeTypeForData(bytes);
    }
    QString suffix = type.isValid() && !type.isDefault() ? type.preferredSuffix() : QString();
    if (suffix.isEmpty()) {
        suffix = item.kind == PhotoItemKind::video ? u"mp4"_s : u"jpg"_s;
    }
    // Only letters and digits reach the name.
    suffix.removeIf([](QChar c) { return !c.isLetterOrNumber() || c.unicode() > 127; });
    // The filter above may leave nothing, and a name must not end in a bare dot.
    return suffix.isEmpty() ? u"bin"_s : suffix;
}

}  // namespace

// ---- Tile -------------------------------------------------------------------------------------

MediaThumbnailTile::MediaThumbnailTile(const PhotoItem& item, bool dark, Loader loader, QWidget* parent)
    : QAbstractButton(parent)
    , m_item(item)
    , m_dark(dark)
    , m_look(new ClockAnimation(150ms, QEasingCurve::Linear, this)) {
    // Ids that share their first twelve characters give the same object name; tileFor() looks
    // tiles up by the whole id.
    setObjectName(u"media_tile_"_s + item.id.left(12));
    setCursor(Qt::PointingHandCursor);
    connect(m_look, &ClockAnimation::valueChanged, this, [this] { update(); });
    // Started after m_look and its connection exist, because the task runs at once up to its first
    // wait. With an empty loader it even finishes here.
    fireAndForget(_loadThumbnail(std::move(loader)));
    if (item.kind == PhotoItemKind::video) {
        fireAndForget(loadDuration());
    }
}

// Minutes are not folded into hours: 65 gives 1:05, 3725 gives 62:05, and a negative value gives
// 0:00.
QString MediaThumbnailTile::durationText(int seconds) {
    seconds = std::max(0, seconds);
    return QString::number(seconds / 60) + u':' +
           QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// `index` counts from 0, and a negative one means not selected. The fade runs just when the tile
// enters or leaves the selection; a move from third to second place only repaints the number.
void MediaThumbnailTile::setSelectionIndex(int index) {
    const bool wasSelected = m_index >= 0;
    m_index = index;
    if (wasSelected != (index >= 0)) {
        m_look->animateTo(index >= 0 ? 1.0 : 0.0);
    }
    update();
}

QCoro::Task<void> MediaThumbnailTile::_loadThumbnail(Loader loader) {
    std::optional<QByteArray> bytes;
    if (loader) {
        // The wait is bound to the tile because the lines after it write its members, and
        // scrolling may delete the tile while the picture loads.
        bytes = co_await whileAlive(this, loader(m_item));
    }
    if (bytes) {
        m_thumbnail = QImage::fromData(*bytes);
    }
    // Cleared on failure as well: paintEvent() shows the broken picture icon once loading is over
    // and there is no image. Bytes that cannot be decoded end up the same way.
    m_loading = false;
    update();
}

// Until the length arrives, and if none is found, paintEvent() leaves out the time label.
QCoro::Task<void> MediaThumbnailTile::loadDuration() {
    m_duration = co_await whileAlive(this, PhotoLibrary::durationSeconds(m_item));
    update();
}

void MediaThumbnailTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect box = rect();
    if (!m_thumbnail.isNull()) {
        // Scaled to cover the tile, then cut to its middle: a 400 by 300 picture in a tile of 100
        // becomes 133 by 100 and is drawn from x = 16.
        const QImage scaled =
            m_thumbnail.scaled(box.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter.drawImage(box, scaled,
                          QRect((scaled.width() - box.width()) / 2, (scaled.height() - box.height()) / 2,
                                box.width(), box.height()));
    } else {
        painter.fillRect(box, m_dark ? QColor(0xFF424242) : QColor(0xFFE0E0E0));
        if (!m_loading) {
            // A third of the tile, at most 32: a tile of 90 gets an icon of 30.
            const int side = std::min(32, box.width() / 3);
            paintMomentIcon(painter,
                            QRectF(box.center().x() - side / 2.0, box.center().y() - side / 2.0, side, side),
                            MomentIcon::brokenImage, m_dark ? QColor(0xFF9E9E9E) : QColor(0xFF757575));
        }
    }
    // t runs from 0 to 1 as the tile becomes selected and back as it leaves; the white veil
    // reaches 30 percent at t = 1.
    const qreal t = m_look->value();
    if (t > 0) {
        painter.fillRect(box, QColor(255, 255, 255, int(0.3 * 255 * t)));
    }
    if (m_item.kind == PhotoItemKind::video && m_duration) {
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        const QString text = durationText(*m_duration);
        // The 24 extra pixels are 17 on the left, where the play icon sits, and 7 on the right.
        const int w = QFontMetrics(font).horizontalAdvance(text) + 24;
        const QRectF label(4, box.height() - 22, w, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 140));
        painter.drawRoundedRect(label, 4, 4);
        paintMomentIcon(painter, QRectF(label.left() + 3, label.top() + 3, 12, 12), MomentIcon::play,
                        Qt::white);
        painter.setPen(Qt::white);
        painter.drawText(label.adjusted(17, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    const QRectF circle(box.width() - 6 - 24, 6, 24, 24);
    const QColor primary = AppColors::primaryFor(pickerBrightness(m_dark));
    // The number follows m_index at once while the veil follows t, so a deselected tile shows the
    // empty ring straight away and its veil fades behind it.
    if (m_index >= 0) {
        QColor glow = primary;
        glow.setAlphaF(0.35 * t);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(circle.adjusted(-3, -3, 3, 3));
        QColor fill = primary;
        // Never below 0.4, so the white number has a ground to stand on from the first frame of
        // the fade.
        fill.setAlphaF(std::max(0.4, t));
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(circle, Qt::AlignCenter, QString::number(m_index + 1));
    } else {
        painter.setBrush(QColor(0, 0, 0, 77));
        painter.setPen(QPen(Qt::white, 2));
        // Drawn 1 pixel inside the circle, since half of the 2-pixel pen falls outside the
        // outline.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
}

// ---- Page -------------------------------------------------------------------------------------

MediaPickerPage::MediaPickerPage(bool dark, int maxCount, bool allowVideo, bool videoOnly,
                                 PhotoLibrary library, QWidget* parent)
    : QWidget(parent)
    , m_dark(dark)
    , m_maxCount(maxCount)
    , m_allowVideo(allowVideo)
    , m_videoOnly(videoOnly)
    , m_library(std::move(library)) {
    setObjectName(u"MediaPickerPage"_s);
    const Brightness b = pickerBrightness(dark);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::backgroundFor(b));
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(u"media_picker_bar"_s);
    bar->setFixedHeight(56);
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, dark ? QColor(0xFF1C1C1E) : QColor(Qt::white));
    bar->setPalette(barPalette);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 12, 0);
    const QColor text = AppColors::textPrimaryFor(b);
    m_close = new PickerBarButton(
        [text](QPainter& p, const QRect& r) {
            paintMomentIcon(p, QRectF(r.center().x() - 12, r.center().y() - 12, 24, 24), MomentIcon::close,
                            text);
        },
        QSize(44, 44), bar);
    m_close->setObjectName(u"media_picker_close"_s);
    connect(m_close, &QAbstractButton::clicked, this, [this] { dismiss(); });
    barRow->addWidget(m_close);
    barRow->addStretch(1);
    m_albumChip = new PickerBarButton(
        [this, text, dark](QPainter& p, const QRect& r) {
            p.setPen(Qt::NoPen);
            p.setBrush(dark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 13));
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2.0, r.height() / 2.0);
            QFont font = p.font();
            font.setPixelSize(16);
            font.setWeight(QFont::DemiBold);
            p.setFont(font);
            p.setPen(text);
            // The 44 pixels are the 14 on the left and the 30 kept for the arrow on the right.
            // refreshBar() sizes the chip for the name plus 46, so a name is cut only when the
            // chip has reached its largest width.
            p.drawText(r.adjusted(14, 0, -30, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetrics(font).elidedText(albumChipText(), Qt::ElideRight, r.width() - 44));
            paintPickerDownArrow(p, QRectF(r.right() - 28, r.center().y() - 10, 20, 20), text);
        },
        QSize(120, 36), bar);
    m_albumChip->setObjectName(u"media_picker_album_chip"_s);
    connect(m_albumChip, &QAbstractButton::clicked, this, [this] { _showAlbumPicker(); });
    barRow->addWidget(m_albumChip);
    barRow->addStretch(1);
    const QColor primary = AppColors::primaryFor(b);
    m_done = new PickerBarButton(
        [this, primary](QPainter& p, const QRect& r) {
            p.setPen(Qt::NoPen);
            p.setBrush(primary);
            p.drawRoundedRect(QRectF(r), r.height() / 2.0, r.height() / 2.0);
            // The label is left out while confirming because the spinner, a child of the button,
            // is shown in its place.
            if (_isConfirming) {
                return;
            }
            QFont font = p.font();
            font.setPixelSize(14);
            font.setWeight(QFont::DemiBold);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter, doneText());
        },
        QSize(84, 32), bar);
    m_done->setObjectName(u"media_picker_done"_s);
    auto* doneOpacity = new QGraphicsOpacityEffect(m_done);
    doneOpacity->setOpacity(0);
    m_done->setGraphicsEffect(doneOpacity);
    m_doneFade = new ClockAnimation(200ms, QEasingCurve::Linear, this);
    // The effect is the connection's context, so the lambda is not called once the effect is gone.
    // Hiding the button when the value reaches 0 matters, as a fully transparent button would
    // still take clicks.
    connect(m_doneFade, &ClockAnimation::valueChanged, doneOpacity, [this, doneOpacity](qreal v) {
        doneOpacity->setOpacity(v);
        m_done->setVisible(v > 0);
    });
    m_done->hide();
    auto* doneSpinnerLayout = new QHBoxLayout(m_done);
    doneSpinnerLayout->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new MomentSpinner(16, Qt::white, m_done);
    spinner->setObjectName(u"media_picker_done_spinner"_s);
    spinner->hide();
    m_doneSpinner = spinner;
    doneSpinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    connect(m_done, &QAbstractButton::clicked, this, [this] { fireAndForget(_confirm()); });
    barRow->addWidget(m_done);
    column->addWidget(bar);

    auto* bodyHolder = new QWidget(this);
    // Index 0 is the message and index 1 the grid. refreshBody() and stateText() rely on this
    // order of addWidget() calls.
    m_body = new QStackedLayout(bodyHolder);
    auto* state = new QWidget(bodyHolder);
    auto* stateColumn = new QVBoxLayout(state);
    stateColumn->addStretch(1);
    m_stateIcon = new QLabel(state);
    m_stateIcon->setAlignment(Qt::AlignCenter);
    stateColumn->addWidget(m_stateIcon);
    m_stateText = new QLabel(state);
    m_stateText->setObjectName(u"media_picker_state_text"_s);
    m_stateText->setAlignment(Qt::AlignCenter);
    styleMomentLabel(m_stateText, 15, 400, AppColors::textSecondaryFor(b));
    stateColumn->addWidget(m_stateText);
    stateColumn->addStretch(1);
    m_body->addWidget(state);
    m_scroll = new QScrollArea(bodyHolder);
    m_scroll->setObjectName(u"media_picker_grid"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutTiles() sets the canvas size itself; a resizable widget would be stretched by the
    // scroll area instead.
    m_scroll->setWidgetResizable(false);
    m_canvas = new QWidget;
    m_scroll->setWidget(m_canvas);
    // Scrolling lays out again because tiles exist only near the visible rows.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutTiles(); });
    m_scroll->viewport()->installEventFilter(this);
    m_body->addWidget(m_scroll);
    column->addWidget(bodyHolder, 1);

    refreshBar();
    refreshBody();
    // Comes last: the task runs at once up to its first wait, and refreshes the bar and body when
    // it ends, so the widgets must be there by now.
    fireAndForget(_loadAlbums());
}

// The rows of the album sheet call back into this page, so an open sheet is dismissed with it.
MediaPickerPage::~MediaPickerPage() {
    if (m_sheet) {
        m_sheet->dismiss();
    }
}

// Resumes when the page closes. No value means the user left without confirming; an empty list
// means they confirmed but no chosen item could be turned into a file.
QCoro::Task<std::optional<QList<SelectedMedia>>> MediaPickerPage::open(router::Router& router, bool dark,
                                                                       int maxCount, bool allowVideo,
                                                                       bool videoOnly, PhotoLibrary library) {
    auto builder = [=](PageCloser close) -> QWidget* {
        auto* page = new MediaPickerPage(dark, maxCount, allowVideo, videoOnly, library);
        QObject::connect(page, &MediaPickerPage::finished, page,
                         [close](const std::optional<QList<SelectedMedia>>& media) {
                             if (!media) {
                                 close(std::nullopt);
                                 return;
                             }
                             // The route's result is a QVariant, so the media travel as a plain
                             // list of paths and are wrapped again after the wait.
                             QStringList paths;
                             for (const SelectedMedia& one : *media) {
                                 paths << one.path;
                             }
                             close(QVariant(paths));
                         });
        return page;
    };
    const std::optional<QVariant> result = co_await pushPageForResult(router, u"mediaPicker"_s, builder);
    std::optional<QList<SelectedMedia>> media;
    if (result) {
        media.emplace();
        for (const QString& path : result->toStringList()) {
            media->append(SelectedMedia{path});
        }
    }
    co_return media;
}

ModalBottomSheet* MediaPickerPage::albumSheet() const {
    return m_sheet;
}

// videoOnly wins over allowVideo, so the pair true and false still asks for videos.
PhotoRequestType MediaPickerPage::requestType() const {
    if (m_videoOnly) {
        return PhotoRequestType::video;
    }
    return m_allowVideo ? PhotoRequestType::common : PhotoRequestType::image;
}

QString MediaPickerPage::albumChipText() const {
    return _currentAlbum ? _currentAlbum->name : pickText(u"Album"_s, u"相册"_s, u"相簿"_s);
}

QString MediaPickerPage::doneText() const {
    const QString n = QString::number(_selectionOrder.size());
    return pickText(u"Done ("_s + n + u')', u"完成 ("_s + n + u')', u"完成 ("_s + n + u')');
}

qreal MediaPickerPage::doneOpacity() const {
    return m_doneFade->value();
}

QString MediaPickerPage::stateText() const {
    return m_body->currentIndex() == 0 ? m_stateText->text() : QString();
}

// Walks _items because the hash has no order of its own. Items without a tile at the moment are
// left out, so the list can be shorter than the album.
QList<MediaThumbnailTile*> MediaPickerPage::tiles() const {
    QList<MediaThumbnailTile*> list;
    for (const PhotoItem& item : _items) {
        if (MediaThumbnailTile* tile = m_tiles.value(item.id)) {
            list << tile;
        }
    }
    return list;
}

// Gives nullptr for an item scrolled too far away to have a tile, as well as for an unknown id.
MediaThumbnailTile* MediaPickerPage::tileFor(const QString& itemId) const {
    return m_tiles.value(itemId);
}

// Reports a single result however often it is called. The flag is set before the sheet is
// dismissed, so a call arriving from there stops at the check, and the signal goes last because
// its listener closes the page.
void MediaPickerPage::finish(const std::optional<QList<SelectedMedia>>& media) {
    if (m_finished) {
        return;
    }
    m_finished = true;
    if (m_sheet) {
        m_sheet->dismiss();
    }
    Q_EMIT finished(media);
}

void MediaPickerPage::dismiss() {
    finish(std::nullopt);
}

void MediaPickerPage::refreshBar() {
    // Must match the font the chip paints with, or the measured width will not fit the name.
    const QFont font = [] {
        QFont f;
        f.setPixelSize(16);
        f.setWeight(QFont::DemiBold);
        return f;
    }();
    // A name 100 wide gives a chip of 146; one of 300 is held at 220 and painted with an ellipsis.
    static_cast<PickerBarButton*>(m_albumChip)
        ->setPreferredSize(
            QSize(std::clamp(QFontMetrics(font).horizontalAdvance(albumChipText()) + 46, 80, 220), 36));
    m_albumChip->update();
    const bool any = !_selectionOrder.isEmpty();
    // With nothing selected the button keeps its last size while it fades out.
    if (any) {
        QFont doneFont;
        doneFont.setPixelSize(14);
        static_cast<PickerBarButton*>(m_done)->setPreferredSize(
            QSize(QFontMetrics(doneFont).horizontalAdvance(doneText()) + 28, 32));
    }
    // Compared with the fade's target, not its present value, so refreshing in the middle of a
    // fade does not start it again.
    if (m_doneFade->target() != (any ? 1.0 : 0.0)) {
        if (any) {
            // The end of the last fade-out hid the button, so it has to be shown before it can
            // fade in.
            m_done->show();
        }
        m_doneFade->animateTo(any ? 1.0 : 0.0);
    }
    m_done->setEnabled(!_isConfirming);
    m_doneSpinner->setVisible(_isConfirming);
    m_done->update();
}

// Chooses between loading, empty and the grid, in that order: while loading, _items may still hold
// the previous album and must not be shown.
void MediaPickerPage::refreshBody() {
    const bool video = requestType() == PhotoRequestType::video;
    const Brightness b = pickerBrightness(m_dark);
    if (_isLoading) {
        m_stateIcon->clear();
        m_stateText->setText(pickText(u"Loading..."_s, u"加载中..."_s, u"載入中..."_s));
        m_body->setCurrentIndex(0);
        return;
    }
    if (_items.isEmpty()) {
        QPixmap icon(64, 64);
        icon.fill(Qt::transparent);
        {
            QPainter p(&icon);
            p.setRenderHint(QPainter::Antialiasing);
            const QColor color = AppColors::textTertiaryFor(b);
            paintMomentIcon(p, QRectF(0, 0, 64, 64),
                            video ? MomentIcon::videoCamera : MomentIcon::photoLibrary, color);
            // The slash across the camera marks the absence of videos; the photo icon is used
            // without one.
            if (video) {
                p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(8, 8), QPointF(56, 56));
            }
        }
        m_stateIcon->setPixmap(icon);
        m_stateText->setText(video ? pickText(u"No videos"_s, u"暂无视频"_s, u"暫無影片"_s)
                                   : pickText(u"No photos"_s, u"暂无照片"_s, u"暫無照片"_s));
        m_body->setCurrentIndex(0);
        return;
    }
    m_body->setCurrentIndex(1);
    // Tiles of items no longer listed go; the others keep their thumbnails.
    QSet<QString> listed;
    for (const PhotoItem& item : std::as_const(_items)) {
        listed.insert(item.id);
    }
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (!listed.contains(it.key())) {
            it.value()->deleteLater();
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
    layoutTiles();
}

// Four columns with a gap of 2 in a width of 406, for instance, would give (406 - 6) / 4 = 100.
// The lower limits keep the result positive before the viewport has a real size.
int MediaPickerPage::tileSide() const {
    const int width = std::max(4, m_scroll->viewport()->width());
    return std::max(1, (width - (kColumns - 1) * kGap) / kColumns);
}

// Keeps tiles just for the rows that lie within kExtent pixels of the visible part, however long
// the album is. It may be called at any time: it reuses the tiles it finds, makes the missing ones
// and drops the rest.
void MediaPickerPage::layoutTiles() {
    if (_items.isEmpty()) {
        return;
    }
    const int side = tileSide();
    const int rows = int((_items.size() + kColumns - 1) / kColumns);
    const int width = m_scroll->viewport()->width();
    // The canvas has the height of the whole album, so the scroll bar covers rows without tiles
    // too. It is resized before the scroll position is read, because a shorter canvas can move
    // that position.
    m_canvas->resize(width, rows * side + std::max(0, rows - 1) * kGap);
    const int top = m_scroll->verticalScrollBar()->value() - kExtent;
    const int bottom = m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() + kExtent;
    QSet<QString> wanted;
    for (int i = 0; i < _items.size(); ++i) {
        const int row = i / kColumns;
        const int y = row * (side + kGap);
        // Skips a row that ends above the upper limit or starts below the lower one; a row cut by
        // a limit still gets its tiles.
        if (y + side < top || y > bottom) {
            continue;
        }
        const PhotoItem& item = _items.at(i);
        wanted.insert(item.id);
        MediaThumbnailTile* tile = m_tiles.value(item.id);
        if (!tile) {
            // The loader is a coroutine whose capture lives in the closure, not in the coroutine's
            // frame. _loadThumbnail() holds the loader by value during its wait, which keeps that
            // capture alive.
            auto loader = [page = QPointer<MediaPickerPage>(this)](
                              PhotoItem one) -> QCoro::Task<std::optional<QByteArray>> {
                if (!page) {
                    co_return std::nullopt;
                }
                co_return co_await page->_getCachedThumbnail(std::move(one));
            };
            tile = new MediaThumbnailTile(item, m_dark, loader, m_canvas);
            // The item is captured by value, since _items is replaced when another album loads.
            connect(tile, &QAbstractButton::clicked, this, [this, item] { _toggleSelect(item); });
            m_tiles.insert(item.id, tile);
        }
        // A tile made while scrolling back must get its number here. The set is asked first to
        // spare the search for unselected items; as the set and the list hold the same ids, the
        // search then finds its item.
        tile->setSelectionIndex(_selectedIds.contains(item.id)
                                    ? int(std::find_if(_selectionOrder.cbegin(), _selectionOrder.cend(),
                                                       [&](const PhotoItem& s) { return s.id == item.id; }) -
                                          _selectionOrder.cbegin())
                                    : -1);
        tile->setGeometry((i % kColumns) * (side + kGap), y, side, side);
        // A child added to a parent that is already visible stays hidden until it is shown.
        tile->show();
    }
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (!wanted.contains(it.key())) {
            // The tile goes, but its picture stays in the page's cache, so scrolling back does not
            // ask the library for it again.
            it.value()->deleteLater();
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
}

// One removal can shift several numbers: with A, B and C chosen, dropping A turns B into 1 and C
// into 2. Items without a tile get their number in layoutTiles().
void MediaPickerPage::refreshTileNumbers() {
    for (MediaThumbnailTile* tile : std::as_const(m_tiles)) {
        int index = -1;
        for (int i = 0; i < _selectionOrder.size(); ++i) {
            if (_selectionOrder.at(i).id == tile->item().id) {
                index = i;
                break;
            }
        }
        tile->setSelectionIndex(index);
    }
}

void MediaPickerPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutTiles();
}

bool MediaPickerPage::eventFilter(QObject* watched, QEvent* event) {
    // The tiles follow the grid's own width, known only once the viewport has its size.
    if (event->type() == QEvent::Resize && m_scroll && watched == m_scroll->viewport()) {
        layoutTiles();
    }
    // The event is only watched: the base class's answer is returned, so the viewport still
    // handles its own resize.
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> MediaPickerPage::_loadAlbums() {
    const QList<PhotoAlbum> albums = co_await whileAlive(this, m_library.albums(requestType()));
    if (!albums.isEmpty()) {
        // Album and list are set before the items load, so the album sheet can already be filled
        // during that wait.
        _currentAlbum = albums.first();
        _albums = albums;
        co_await _loadAssets();
    }
    // Also reached without albums: the list is then empty, loading ends and refreshBody() shows
    // the empty message.
    _albums = albums;
    _isLoading = false;
    refreshBar();
    refreshBody();
}

// Changes _items and nothing else; the caller has to refresh the body afterwards. At most
// kMaxItems items of the album are taken.
QCoro::Task<void> MediaPickerPage::_loadAssets() {
    if (!_currentAlbum) {
        co_return;
    }
    const QList<PhotoItem> items =
        co_await whileAlive(this, PhotoLibrary::items(*_currentAlbum, 0, kMaxItems));
    _items = items;
}

// The item comes by value because a reference might not outlive the wait. A failed load is not
// stored, so the next tile for the same item tries again.
QCoro::Task<std::optional<QByteArray>> MediaPickerPage::_getCachedThumbnail(PhotoItem item) {
    const auto cached = _thumbnailCache.constFind(item.id);
    if (cached != _thumbnailCache.cend()) {
        co_return *cached;
    }
    // Copied before the call below moves the item away, as the id is the key for storing the
    // result.
    const QString id = item.id;
    std::optional<QByteArray> bytes = co_await whileAlive(
        this,
        PhotoLibrary::thumbnail(std::move(item), QSize(kThumbnailSize, kThumbnailSize), kThumbnailQuality));
    if (bytes) {
        _thumbnailCache.insert(id, *bytes);
    }
    co_return bytes;
}

// The selection is not tied to the current album: switchAlbum() leaves it alone, so items from
// several albums can be chosen together and count towards the same limit.
void MediaPickerPage::_toggleSelect(const PhotoItem& item) {
    Haptics::selectionClick();
    // The set answers whether an item is chosen and the list keeps the order of choosing, so a
    // change to one must be made to the other.
    if (_selectedIds.contains(item.id)) {
        _selectedIds.remove(item.id);
        _selectionOrder.removeIf([&](const PhotoItem& one) { return one.id == item.id; });
    } else if (_selectionOrder.size() < m_maxCount) {
        _selectedIds.insert(item.id);
        _selectionOrder.append(item);
    } else {
        const QString n = QString::number(m_maxCount);
        PlainSnackBar::Options options;
        options.duration = 1s;
        PlainSnackBar::show(this,
                            pickText(u"You can select up to "_s + n, u"最多选择 "_s + n + u" 个"_s,
                                     u"最多選擇 "_s + n + u" 個"_s),
                            options);
        // Nothing was changed, so the numbers and the bar need no refresh.
        return;
    }
    refreshTileNumbers();
    refreshBar();
}

QString MediaPickerPage::fallbackRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/picked_media"_s;
}

std::optional<QString> MediaPickerPage::writeFallbackFile(const QString& folder, const PhotoItem& item,
                                                          const QByteArray& bytes) {
    // Item ids may hold characters that do not belong in a file name, so the name is taken from a
    // hash: 32 hexadecimal digits, the same for the same id.
    const QString stem = QString::fromLatin1(
        QCryptographicHash::hash(item.id.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    const QString name = stem + u'.' + fallbackExtension(item, bytes);
    const QDir dir(folder);
    const QString path = dir.filePath(name);
    // The name is ours, but check it stays a plain name inside the folder all the same.
    if (name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.') ||
        QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath()) {
        return std::nullopt;
    }
    QFile file(path);
    // NewOnly makes opening fail if the name exists, so an earlier file in the folder is not
    // overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return std::nullopt;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        file.close();
        // A file that was written only in part is removed, so that a returned path stands for all
        // the bytes.
        file.remove();
        return std::nullopt;
    }
    file.close();
    return path;
}

// Builds the result in the order of choosing. An item that yields no file is logged and skipped,
// so the result can be shorter than the selection.
QCoro::Task<void> MediaPickerPage::_confirm() {
    if (_selectionOrder.isEmpty() || _isConfirming) {
        co_return;
    }
    // Blocks a second run and is not cleared, because finish() follows on every path from here.
    _isConfirming = true;
    refreshBar();
    Haptics::mediumImpact();
    QList<SelectedMedia> result;
    std::optional<QTemporaryDir> folder;
    const QList<PhotoItem> chosen = _selectionOrder;
    for (const PhotoItem& item : chosen) {
        // An item with a file of its own is passed on by that path; only the others are written
        // out.
        if (const std::optional<QString> file = PhotoLibrary::file(item)) {
            result.append(SelectedMedia{*file});
            continue;
        }
        const std::optional<QByteArray> bytes = PhotoLibrary::bytes(item);
        if (!bytes) {
            pickerLog(u"an item has neither file nor bytes"_s);
            continue;
        }
        // Made for the first item that needs it and shared by the later ones. If all items have
        // files, no folder appears.
        if (!folder) {
            QDir().mkpath(fallbackRoot());
            QFile::setPermissions(fallbackRoot(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            folder.emplace(fallbackRoot() + u"/media_XXXXXX"_s);
            // The paths are used after this function has returned, so the folder must outlast the
            // QTemporaryDir object.
            folder->setAutoRemove(false);
            if (!folder->isValid()) {
                pickerLog(u"cannot make a folder for the chosen items"_s);
                // Emptied again, so that the next item without a file tries to make a folder anew.
                folder.reset();
                continue;
            }
            QFile::setPermissions(folder->path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        if (const std::optional<QString> written = writeFallbackFile(folder->path(), item, *bytes)) {
            result.append(SelectedMedia{*written});
        } else {
            pickerLog(u"cannot write a chosen item"_s);
        }
    }
    finish(result);
    co_return;
}

void MediaPickerPage::_showAlbumPicker() {
    // A sheet that is closing counts as gone.
    if (m_sheet && !m_sheet->isDismissed()) {
        return;
    }
    const Brightness b = pickerBrightness(m_dark);
    auto* content = new QWidget;
    content->setObjectName(u"media_picker_album_sheet"_s);
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, m_dark ? QColor(0xFF1C1C1E) : QColor(Qt::white));
    content->setPalette(palette);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 16);
    column->setSpacing(0);
    auto* handle = new QWidget(content);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(
        u"background: %1; border-radius: 2px;"_s.arg(AppColors::dividerFor(b).name(QColor::HexArgb)));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto* title = new QLabel(pickText(u"Choose Album"_s, u"选择相册"_s, u"選擇相簿"_s), content);
    title->setObjectName(u"media_picker_album_title"_s);
    styleMomentLabel(title, 17, 600, AppColors::textPrimaryFor(b));
    title->setContentsMargins(16, 12, 16, 8);
    column->addWidget(title);
    auto* scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const PhotoAlbum& album : std::as_const(_albums)) {
        const bool current = _currentAlbum && _currentAlbum->id == album.id;
        rows->addWidget(buildAlbumRow(album, current, [this, album, current] {
            // The sheet closes first, and tapping the current album does no more than that. The
            // album is captured by value because the row can outlive the entry it was built from.
            if (m_sheet) {
                m_sheet->dismiss();
            }
            if (!current) {
                fireAndForget(switchAlbum(album));
            }
        }));
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    // Room for 72 pixels a row up to 400: three albums ask for 216, six or more for 400.
    scroll->setMinimumHeight(std::min(int(_albums.size()) * 72, 400));
    column->addWidget(scroll, 1);
    ModalBottomSheet::Options options;
    options.maxContentFraction = 0.7;
    m_sheet = new ModalBottomSheet(this, content, options);
    m_sheet->open();
}

QWidget* MediaPickerPage::buildAlbumRow(const PhotoAlbum& album, bool current, std::function<void()> onTap) {
    const Brightness b = pickerBrightness(m_dark);
    // Paints nothing itself: the labels inside are the row's whole look, and the button gives it
    // the click and the cursor.
    auto* row = new PickerBarButton([](QPainter&, const QRect&) {}, QSize(0, 72), nullptr);
    // The constructor fixed both sides, so the width is set free again for the layout to stretch;
    // the height stays 72.
    row->setMinimumWidth(0);
    row->setMaximumWidth(QWIDGETSIZE_MAX);
    row->setObjectName(u"media_picker_album_row"_s);
    row->setProperty("albumId", album.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 8, 16, 8);
    line->setSpacing(12);
    auto* cover = new QLabel(row);
    cover->setObjectName(u"media_picker_album_cover"_s);
    cover->setFixedSize(56, 56);
    cover->setAlignment(Qt::AlignCenter);
    const auto coverIcon = [this, b] {
        QPixmap icon(56, 56);
        icon.fill(m_dark ? QColor(0xFF424242) : QColor(0xFFEEEEEE));
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        paintMomentIcon(p, QRectF(16, 16, 24, 24), MomentIcon::photoLibrary, AppColors::textTertiaryFor(b));
        return icon;
    };
    cover->setPixmap(coverIcon());
    line->addWidget(cover);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(album.name, row);
    name->setObjectName(u"media_picker_album_name"_s);
    styleMomentLabel(name, 15, current ? 700 : 400, AppColors::textPrimaryFor(b));
    texts->addWidget(name);
    // Stands until the real count arrives from the task started below.
    auto* count = new QLabel(u"0"_s + pickText(u" items"_s, u" 项"_s, u" 項"_s), row);
    count->setObjectName(u"media_picker_album_count"_s);
    styleMomentLabel(count, 13, 400, AppColors::textSecondaryFor(b));
    texts->addWidget(count);
    line->addLayout(texts, 1);
    if (current) {
        auto* check = new QLabel(row);
        check->setObjectName(u"media_picker_album_check"_s);
        QPixmap mark(24, 24);
        mark.fill(Qt::transparent);
        QPainter p(&mark);
        p.setRenderHint(QPainter::Antialiasing);
        paintPickerCheck(p, QRectF(0, 0, 24, 24), AppColors::primaryFor(b));
        // Painting must have ended before the pixmap is handed to the label.
        p.end();
        check->setPixmap(mark);
        line->addWidget(check);
    }
    connect(row, &QAbstractButton::clicked, row, [onTap] { onTap(); });
    // The count and the cover come in later.
    auto fill = [](QPointer<QLabel> countLabel, QPointer<QLabel> coverLabel,
                   PhotoAlbum one) -> QCoro::Task<void> {
        // This lambda captures nothing and takes all it needs by value: the closure is gone when
        // buildAlbumRow() returns, while the coroutine may still be waiting.
        const int n = co_await PhotoLibrary::count(one);
        // The sheet may have closed during any of the waits, so the labels are checked again after
        // each one.
        if (countLabel) {
            countLabel->setText(QString::number(n) +
                                pickText(n == 1 ? u" item"_s : u" items"_s, u" 项"_s, u" 項"_s));
        }
        if (n == 0 || !coverLabel) {
            co_return;
        }
        // The album's first item serves as its cover, so one item is enough.
        const QList<PhotoItem> first = co_await PhotoLibrary::items(one, 0, 1);
        if (first.isEmpty() || !coverLabel) {
            co_return;
        }
        const std::optional<QByteArray> bytes =
            co_await PhotoLibrary::thumbnail(first.first(), QSize(kCoverSize, kCoverSize), kThumbnailQuality);
        if (bytes && coverLabel) {
            const QImage image = QImage::fromData(*bytes);
            if (!image.isNull()) {
                // Scaled to cover the label: a 400 by 300 picture becomes about 75 by 56, and the
                // centred label shows its middle. When the bytes cannot be decoded, the icon set
                // earlier stays.
                coverLabel->setPixmap(QPixmap::fromImage(
                    image.scaled(56, 56, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
            }
        }
    };
    fireAndForget(fill(count, cover, album));
    return row;
}

// The chip shows the new name at once and the body the loading text, while the old items stay in
// _items unseen until the new ones replace them.
QCoro::Task<void> MediaPickerPage::switchAlbum(PhotoAlbum album) {
    _currentAlbum = album;
    _isLoading = true;
    refreshBar();
    refreshBody();
    co_await _loadAssets();
    _isLoading = false;
    // Back to the top before the body is refreshed, so that tiles are laid out for the first rows
    // and not for the old position.
    m_scroll->verticalScrollBar()->setValue(0);
    refreshBody();
}

}  // namespace zuvaro::app

#include "moc_media_picker_page.cpp"
