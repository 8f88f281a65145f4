// The moments' full-size picture galleries: the viewer a card opens and the detail screen's
// preview.
#include "app/features/moments/pages/moment_media_viewers.h"

#include "app/core/router/app_router.h"
#include "app/core/services/api/api_config.h"
#include "app/shared/views/zoomable_picture_page.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The barrier under the galleries: black at 87 %.
const QColor kGalleryBarrier(0, 0, 0, 222);

// The ring stands still: a 36-pixel three-quarter arc centred in the box. QPainter counts angles
// in sixteenths of a degree, counter-clockwise from three o'clock, so 90 * 16 starts at the top
// and the negative span runs clockwise to nine o'clock.
void paintGallerySpinner(QPainter& painter, const QRectF& box, const QWidget*) {
    const qreal size = 36;
    const QRectF ring(box.center() - QPointF(size, size) / 2, QSizeF(size, size));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, 90 * 16, -270 * 16);
    painter.restore();
}

void paintGalleryBrokenPicture(QPainter& painter, const QRectF& box, const QWidget*) {
    // A 48 px broken-picture mark in white at 54 %.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The mark is drawn on a 24-unit grid scaled by 2. The shift comes before the scale, so it is
    // in real pixels: half of 48 puts the grid's middle (12, 12) on the centre of the box. The pen
    // scales too, its 2 units giving strokes 4 pixels wide.
    painter.translate(box.center() - QPointF(24, 24));
    painter.scale(2, 2);
    painter.setPen(QPen(QColor(255, 255, 255, 138), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    // The frame is two open halves with a break between them: the upper one ends at 12 on the left
    // and 11 on the right, the lower one runs from 15 to 14. The zigzag added last crosses that
    // break from the upper left end to the lower right one.
    path.moveTo(3, 12);
    path.lineTo(3, 4);
    path.lineTo(21, 4);
    path.lineTo(21, 11);
    path.moveTo(3, 15);
    path.lineTo(3, 20);
    path.lineTo(21, 20);
    path.lineTo(21, 14);
    path.moveTo(3, 12);
    path.lineTo(8, 9);
    path.lineTo(12, 14);
    path.lineTo(16, 10);
    path.lineTo(21, 14);
    painter.drawPath(path);
    painter.restore();
}

CachedImageOptions galleryPictureOptions() {
    CachedImageOptions options;
    options.fit = BoxFit::contain;
    options.fadeInDuration = std::chrono::milliseconds(200);
    options.placeholder = paintGallerySpinner;
    options.error = paintGalleryBrokenPicture;
    return options;
}

// The galleries' buttons: a white cross, a white three-dot mark, or the preview's round close.
class GalleryButton : public QAbstractButton {
public:
    enum class Look { cross, more, roundCross };
    GalleryButton(Look look, const QString& name, QWidget* parent) : QAbstractButton(parent), m_look(look) {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        // Without focus of its own, a clicked button leaves the keyboard with the pager, so the
        // arrow keys go on turning pages.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        // The disc goes first so that the cross drawn below lies on top of it.
        if (m_look == Look::roundCross) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 138));
            painter.drawEllipse(QRectF(rect()));
        }
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        if (m_look == Look::more) {
            painter.setBrush(Qt::white);
            // Filled without an outline, since a 2-pixel pen would make each dot of radius 2
            // larger. The three stand 6 pixels apart around the centre.
            painter.setPen(Qt::NoPen);
            for (int i = -1; i <= 1; ++i) {
                painter.drawEllipse(c + QPointF(0, i * 6), 2, 2);
            }
            return;
        }
        const qreal half = m_look == Look::roundCross ? 6.5 : 7;  // a cross of 20 (24 in the bar)
        painter.drawLine(c + QPointF(-half, -half), c + QPointF(half, half));
        painter.drawLine(c + QPointF(half, -half), c + QPointF(-half, half));
    }

private:
    Look m_look;
};

// The top bar's gradient, black at 54 % at the top to transparent.
class GalleryTopBar : public QWidget {
public:
    using QWidget::QWidget;
    // A plain field that triggers no repaint: whoever sets it calls update() afterwards, as
    // layoutBars does. Empty leaves the gradient alone.
    QString counter;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(0, 0, 0, 138));
        gradient.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(rect(), gradient);
        if (!counter.isEmpty()) {
            QFont font = this->font();
            font.setPixelSize(16);
            font.setWeight(QFont::Medium);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(rect(), Qt::AlignCenter, counter);
        }
    }
};

// The dots and the counter pill float above the pager.
class GalleryOverlay : public QWidget {
public:
    // `paint` runs again at every repaint, so it should read the page's present state and not hold
    // copies of it. The overlay covers the whole page, and being transparent to the mouse it lets
    // taps and drags through to the pager beneath.
    explicit GalleryOverlay(std::function<void(QPainter&)> paint, QWidget* parent)
        : QWidget(parent), m_paint(std::move(paint)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

// The index counts from 0, so index 2 of 5 pictures reads "3 / 5". An empty pager would read "1 /
// 0"; the callers ask showsCounter first.
QString galleryCounter(const MomentPicturePager* pager) {
    return QString::number(pager->currentIndex() + 1) + u" / "_s + QString::number(pager->count());
}

// Both openers come through here. `build` gets the callback that closes the gallery and returns
// the page's widget; the view keeps its own copy of `build`, because the router may call it after
// this function has returned.
void pushGallery(ProviderContainer& container, const QString& name,
                 std::function<QWidget*(std::function<void()> close)> build) {
    router::Router& router = container.read(appRouterProvider);
    // Guarded, because the close callback lives on in the gallery's widget: once the router is
    // gone, closing does nothing.
    QPointer<router::Router> target(&router);
    router::Page page;
    page.kind = router::PageKind::fade;
    page.opaque = false;
    page.view = [target, build](const router::RouterState&) -> QWidget* {
        return build([target] {
            if (target) {
                target->pop();
            }
        });
    };
    router.pushPage(name, std::move(page));
}

}  // namespace

// ---- Pager -------------------------------------------------------------------------------------

MomentPicturePager::MomentPicturePager(const QStringList& urls, int initialIndex, const QString& heroPrefix,
                                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"moment_picture_pager"_s);
    // The pager must accept focus for the setFocus calls of both galleries to work and for the
    // arrow keys to reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    for (qsizetype i = 0; i < urls.size(); ++i) {
        auto* page =
            new ZoomablePicturePage(api::ApiConfig::getMediaUrl(urls.at(i)), galleryPictureOptions(), this);
        // The prefix "media_42_" names the first picture "media_42_0", the next "media_42_1".
        if (!heroPrefix.isEmpty()) {
            page->image()->setObjectName(heroPrefix + QString::number(i));
        }
        connect(page, &ZoomablePicturePage::tapped, this, &MomentPicturePager::tapped);
        // `direction` is added to the index as it comes. A swipe past the first or last picture
        // gives an index out of range, which setCurrentIndex drops, so the gallery doesn't wrap
        // around.
        connect(page, &ZoomablePicturePage::swiped, this,
                [this](int direction) { setCurrentIndex(_currentIndex + direction); });
        m_pages.append(page);
    }
    // An index out of range opens the nearest picture: 7 with three pictures becomes 2. The empty
    // list needs its own case, since std::clamp is undefined when the upper bound (-1 here) is
    // below the lower.
    _currentIndex = m_pages.isEmpty() ? 0 : std::clamp(initialIndex, 0, int(m_pages.size()) - 1);
    layoutPages();
}

// The one way to turn a page after construction, for swipes, arrow keys and outside callers. The
// range check also covers an empty pager, where m_pages.at would have nothing to give. The signal
// comes last, so its listeners already find the new index and layout.
void MomentPicturePager::setCurrentIndex(int index) {
    if (index < 0 || index >= count() || index == _currentIndex) {
        return;
    }
    // The page being left goes back to its unzoomed state, so it isn't still enlarged when the
    // user returns to it.
    m_pages.at(_currentIndex)->resetZoom();
    _currentIndex = index;
    layoutPages();
    Q_EMIT currentIndexChanged(index);
}

void MomentPicturePager::layoutPages() {
    // One page per width; the current one fills the pager, the others wait beside it.
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        ZoomablePicturePage* page = m_pages.at(i);
        // With a width of 400 and index 2 current, page 1 lies at -400, page 2 at 0 and page 3 at
        // 400. Pages further away are hidden by the next line.
        page->setGeometry(int(i - _currentIndex) * width(), 0, width(), height());
        page->setVisible(i == _currentIndex || std::abs(int(i) - _currentIndex) == 1);
    }
}

void MomentPicturePager::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The offsets are multiples of the width, so every resize has to place the pages again.
    layoutPages();
}

void MomentPicturePager::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Right) {
        setCurrentIndex(_currentIndex + 1);
    } else if (event->key() == Qt::Key_Left) {
        setCurrentIndex(_currentIndex - 1);
    } else {
        // The base class ignores keys it has no use for, which lets them travel on to the parent
        // widgets.
        QWidget::keyPressEvent(event);
    }
}

// ---- Viewer ------------------------------------------------------------------------------------

ImageViewerPage::ImageViewerPage(const QStringList& imageUrls, int initialIndex, const QString& momentId,
                                 std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , m_pager(new MomentPicturePager(imageUrls, initialIndex, u"media_"_s + momentId + u'_', this))
    , m_topBar(new GalleryTopBar(this))
    , m_close(new GalleryButton(GalleryButton::Look::cross, u"moment_viewer_close"_s, m_topBar))
    , m_more(new GalleryButton(GalleryButton::Look::more, u"moment_viewer_more"_s, m_topBar))
    , m_onClose(std::move(close)) {
    setObjectName(u"moment_image_viewer"_s);
    const auto closeGallery = [this] {
        // Calling an empty std::function throws, so a page built without a callback simply stays
        // open.
        if (m_onClose) {
            m_onClose();
        }
    };
    connect(m_pager, &MomentPicturePager::tapped, this, closeGallery);
    // m_close is kept as a plain QWidget, which has no clicked signal; the cast holds because the
    // constructor creates it as a GalleryButton.
    connect(static_cast<QAbstractButton*>(m_close), &QAbstractButton::clicked, this, closeGallery);
    // "more" offers nothing.
    auto* dots = new GalleryOverlay(
        [this](QPainter& painter) {
            // Computed at each paint, so the dots follow the page's size and the current index
            // with nothing stored. The rectangles are in page order, which makes `i` the picture's
            // index too.
            const QList<QRect> rects = dotRects();
            painter.setPen(Qt::NoPen);
            for (qsizetype i = 0; i < rects.size(); ++i) {
                painter.setBrush(i == m_pager->currentIndex() ? QColor(Qt::white)
                                                              : QColor(255, 255, 255, 97));
                painter.drawRoundedRect(QRectF(rects.at(i)), kDotHeight / 2.0, kDotHeight / 2.0);
            }
        },
        this);
    // No member holds the overlay: layoutBars finds it by this name, so the two strings must stay
    // the same.
    dots->setObjectName(u"moment_viewer_dots"_s);
    // layoutBars renews the counter, but the overlay keeps its geometry on a page turn and would
    // not repaint by itself, hence the separate update.
    connect(m_pager, &MomentPicturePager::currentIndexChanged, this, [this, dots] {
        layoutBars();
        dots->update();
    });
    // Has to follow the naming of the dots, or this first layout would not find them.
    layoutBars();
    m_pager->setFocus();
}

QString ImageViewerPage::counterText() const {
    return showsCounter() ? galleryCounter(m_pager) : QString();
}

bool ImageViewerPage::showsCounter() const {
    return m_pager->count() >= 2;
}

QList<QRect> ImageViewerPage::dotRects() const {
    QList<QRect> dots;
    if (m_pager->count() < 2) {
        return dots;
    }
    const int n = m_pager->count();
    // One wide dot, the others narrow, so the total is the same whichever is current and the row
    // stays in place. Three pictures give 20 + 16 + 6 = 42; in a page 400 wide with the middle one
    // current, the dots start at 179, 190 and 213 and end at 221.
    const int total = kDotWide + (n - 1) * kDotNarrow + (n - 1) * kDotGap;
    int x = (width() - total) / 2;
    const int y = height() - kDotsBottom - kDotHeight;
    for (int i = 0; i < n; ++i) {
        const int w = i == m_pager->currentIndex() ? kDotWide : kDotNarrow;
        dots.append(QRect(x, y, w, kDotHeight));
        x += w + kDotGap;
    }
    return dots;
}

// Runs at construction, on each resize and on each page turn, the last for the counter's sake.
void ImageViewerPage::layoutBars() {
    m_pager->setGeometry(rect());
    m_topBar->setGeometry(0, 0, width(), 56);
    m_close->setGeometry(4, 4, 48, 48);
    m_more->setGeometry(width() - 52, 4, 48, 48);
    static_cast<GalleryTopBar*>(m_topBar)->counter = counterText();
    m_topBar->update();
    for (QWidget* child : findChildren<QWidget*>(u"moment_viewer_dots"_s, Qt::FindDirectChildrenOnly)) {
        child->setGeometry(rect());
        // The stacking order matters: the dots go above the pager, then the top bar above the
        // dots, which keeps its buttons on top.
        child->raise();
    }
    m_topBar->raise();
}

void ImageViewerPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBars();
}

void ImageViewerPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The fill is translucent and the route is not opaque, so the screen below shows through
    // faintly.
    painter.fillRect(rect(), kGalleryBarrier);
}

// ---- Preview -----------------------------------------------------------------------------------

moments::ImagePreviewPage::ImagePreviewPage(const QStringList& imageUrls, int initialIndex,
                                            std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , m_pager(new MomentPicturePager(imageUrls, initialIndex, QString(), this))
    , m_close(new GalleryButton(GalleryButton::Look::roundCross, u"moment_preview_close"_s, this))
    , m_onClose(std::move(close)) {
    setObjectName(u"moment_image_preview"_s);
    const auto closeGallery = [this] {
        if (m_onClose) {
            m_onClose();
        }
    };
    connect(m_pager, &MomentPicturePager::tapped, this, closeGallery);
    connect(static_cast<QAbstractButton*>(m_close), &QAbstractButton::clicked, this, closeGallery);
    auto* overlay = new GalleryOverlay(
        [this](QPainter& painter) {
            // The overlay exists even for a single picture and then paints nothing.
            if (!showsCounter()) {
                return;
            }
            const QRect pill = pillRect();
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 138));
            painter.drawRoundedRect(QRectF(pill), pill.height() / 2.0, pill.height() / 2.0);
            QFont font = this->font();
            font.setPixelSize(14);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(pill, Qt::AlignCenter, counterText());
        },
        this);
    overlay->setObjectName(u"moment_preview_overlay"_s);
    // The pill's place and text are worked out while painting, so a repaint is enough here.
    // QWidget::update has several overloads; qOverload<> picks the one without arguments.
    connect(m_pager, &MomentPicturePager::currentIndexChanged, overlay, qOverload<>(&QWidget::update));
    m_pager->setFocus();
}

QString moments::ImagePreviewPage::counterText() const {
    return showsCounter() ? galleryCounter(m_pager) : QString();
}

bool moments::ImagePreviewPage::showsCounter() const {
    return m_pager->count() >= 2;
}

QRect moments::ImagePreviewPage::pillRect() const {
    if (!showsCounter()) {
        return {};
    }
    // Must be the same font the overlay paints with, or the pill would not fit its text. The width
    // adds 12 pixels on each side: a text 30 wide gives a pill of 54 x 28, at x 173 in a page 400
    // wide.
    QFont font = this->font();
    font.setPixelSize(14);
    const int textWidth = QFontMetrics(font).horizontalAdvance(galleryCounter(m_pager));
    const QSize size(textWidth + 24, 28);
    return QRect(QPoint((width() - size.width()) / 2, height() - kPillBottom - size.height()), size);
}

// The only place that lays out this page; the constructor leaves it to the resize event Qt
// delivers before a widget is first shown.
void moments::ImagePreviewPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_pager->setGeometry(rect());
    m_close->setGeometry(width() - kCloseInset - kCloseSize, kCloseInset, kCloseSize, kCloseSize);
    for (QWidget* child : findChildren<QWidget*>(u"moment_preview_overlay"_s, Qt::FindDirectChildrenOnly)) {
        child->setGeometry(rect());
        child->raise();
    }
    // Raised after the overlay so that the button is the topmost child.
    m_close->raise();
}

void moments::ImagePreviewPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kGalleryBarrier);
}

// ---- Openers -----------------------------------------------------------------------------------

void openImageViewer(ProviderContainer& container, const QStringList& imageUrls, int initialIndex,
                     const QString& momentId) {
    // Captured by value: the list and the id must outlive this call, since the page is built from
    // them when the router asks for its view.
    pushGallery(container, u"momentImageViewer"_s, [=](std::function<void()> close) -> QWidget* {
        return new ImageViewerPage(imageUrls, initialIndex, momentId, std::move(close));
    });
}

void openImagePreview(ProviderContainer& container, const QStringList& imageUrls, int initialIndex) {
    pushGallery(container, u"momentImagePreview"_s, [=](std::function<void()> close) -> QWidget* {
        return new moments::ImagePreviewPage(imageUrls, initialIndex, std::move(close));
    });
}

}  // namespace zuvaro::app

#include "moc_moment_media_viewers.cpp"
