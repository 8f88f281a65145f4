/*
 * Draws a file message as a chat bubble and carries out a tap on it: download the file, or open it
 * once it is on disk. FileBubbleContent computes the geometry in layout, while attachViews
 * acquires the FileDownloadState and creates the FileBubbleView, a child widget whose paint event
 * calls back into paintView. Signals from the download state reach onStateChanged, which starts
 * the icon crossfade and the pulse and repaints the view. placeViews takes its size from the last
 * layout, and a tap has no effect before attachViews has run. Opening goes to the image preview,
 * the folder or the launcher, with an options sheet when nothing can launch the file.
 */
#include "app/features/chat/widgets/message_bubble/message_bubble_file.h"
#include "app/features/chat/widgets/message_bubble/message_card_text.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/endpoints.h"
#include "app/core/theme/app_colors.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_image_preview.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_media.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_state.h"
#include "app/shared/utils/platform_actions.h"
#include "app/shared/utils/share_service.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// ---- the bubble ----

namespace {

constexpr qreal kFileMaxWidth = 260;
constexpr qreal kFilePadding = 12;
constexpr qreal kFileIconBlock = 48;
constexpr qreal kFileIconGap = 12;
constexpr qreal kFileNameSize = 15;
constexpr qreal kFileMetaSize = 12;
// Length of one half of the pulse: the icon tile grows for 1500 ms and shrinks for 1500 ms, so a
// full cycle takes 3000 ms.
constexpr int kFilePulseMs = 1500;
constexpr int kFileFadeMs = 200;
// About 60 repaints a second while the view animates.
constexpr int kFileTickMs = 16;

// Scales the alpha the colour already has instead of replacing it, so a translucent colour stays
// in proportion: alpha 0.5 with factor 0.6 gives 0.3.
QColor fileFaded(const QColor& color, qreal factor) {
    QColor faded = color;
    faded.setAlphaF(float(color.alphaF() * factor));
    return faded;
}

// Cubic easing for t from 0 to 1, slow at both ends. The halves meet at 0.5: t = 0.25 gives
// 0.0625, t = 0.5 gives 0.5 and t = 0.75 gives 0.9375.
qreal fileEaseInOut(qreal t) {
    return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

// The rounded icons of the file kinds, drawn in `box`.
void paintFileIcon(QPainter& painter, const QRectF& box, file_rules::FileIcon icon, const QColor& color) {
    using file_rules::FileIcon;
    // The cases below change the pen, brush and font. Saving here keeps those changes from the
    // caller, while an opacity set by the caller still applies, which the crossfade in paintView
    // relies on.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Every coordinate is a fraction of the box width, so the box is expected to be square.
    const qreal s = box.width();
    // The stroke grows with the icon but never drops below 1.4: a 24 px box gives 2 px, and the
    // lower limit takes over under 16.8 px.
    QPen pen(color, qMax(1.4, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A sheet with a folded corner, the base of most kinds.
    const QRectF sheet(box.left() + s * 0.2, box.top() + s * 0.08, s * 0.6, s * 0.84);
    // The outline runs clockwise from the top left, cuts the top right corner diagonally for the
    // fold and rounds the other three. It ends where it began, so it needs no closing line. Only
    // the default case draws it.
    QPainterPath page;
    page.moveTo(sheet.left() + s * 0.06, sheet.top());
    page.lineTo(sheet.right() - s * 0.2, sheet.top());
    page.lineTo(sheet.right(), sheet.top() + s * 0.2);
    page.lineTo(sheet.right(), sheet.bottom() - s * 0.06);
    page.quadTo(sheet.right(), sheet.bottom(), sheet.right() - s * 0.06, sheet.bottom());
    page.lineTo(sheet.left() + s * 0.06, sheet.bottom());
    page.quadTo(sheet.left(), sheet.bottom(), sheet.left(), sheet.bottom() - s * 0.06);
    page.lineTo(sheet.left(), sheet.top() + s * 0.06);
    page.quadTo(sheet.left(), sheet.top(), sheet.left() + s * 0.06, sheet.top());
    const qreal cx = sheet.center().x();
    // The centre for the inner marks sits a little below the middle of the sheet, which keeps them
    // clear of the folded corner.
    const qreal cy = sheet.center().y() + s * 0.06;
    switch (icon) {
        case FileIcon::folderZip: {
            const QRectF folder(box.left() + s * 0.1, box.top() + s * 0.22, s * 0.8, s * 0.6);
            painter.drawRoundedRect(folder, s * 0.08, s * 0.08);
            // Four short slanted strokes down the middle form the zip, each a tenth of the box
            // below the one before.
            for (int i = 0; i < 4; ++i)
                painter.drawLine(QPointF(box.center().x(), folder.top() + s * 0.08 + i * s * 0.1),
                                 QPointF(box.center().x() + s * 0.06, folder.top() + s * 0.12 + i * s * 0.1));
            break;
        }
        case FileIcon::slideshow: {
            painter.drawRoundedRect(box.adjusted(s * 0.1, s * 0.16, -s * 0.1, -s * 0.16), s * 0.08, s * 0.08);
            painter.setBrush(color);
            painter.drawPolygon(QPolygonF{{box.center().x() - s * 0.1, box.center().y() - s * 0.14},
                                          {box.center().x() + s * 0.16, box.center().y()},
                                          {box.center().x() - s * 0.1, box.center().y() + s * 0.14}});
            break;
        }
        case FileIcon::tableChart: {
            const QRectF grid = box.adjusted(s * 0.14, s * 0.16, -s * 0.14, -s * 0.16);
            painter.drawRoundedRect(grid, s * 0.06, s * 0.06);
            painter.drawLine(QPointF(grid.left(), grid.top() + grid.height() / 3),
                             QPointF(grid.right(), grid.top() + grid.height() / 3));
            painter.drawLine(QPointF(grid.left(), grid.top() + grid.height() * 2 / 3),
                             QPointF(grid.right(), grid.top() + grid.height() * 2 / 3));
            painter.drawLine(QPointF(grid.left() + grid.width() / 3, grid.top()),
                             QPointF(grid.left() + grid.width() / 3, grid.bottom()));
            break;
        }
        case FileIcon::android: {
            QPainterPath head;
            head.moveTo(box.left() + s * 0.18, box.top() + s * 0.66);
            // The arc starts at 180 degrees, the left end, and sweeps clockwise over the top to
            // the right end. Its rectangle is centred on the height of the moveTo point, so no
            // extra joining line appears, and closing the path adds the flat lower edge.
            head.arcTo(QRectF(box.left() + s * 0.18, box.top() + s * 0.3, s * 0.64, s * 0.72), 180, -180);
            head.closeSubpath();
            painter.setBrush(color);
            painter.drawPath(head);
            painter.drawLine(QPointF(box.left() + s * 0.32, box.top() + s * 0.34),
                             QPointF(box.left() + s * 0.24, box.top() + s * 0.2));
            painter.drawLine(QPointF(box.right() - s * 0.32, box.top() + s * 0.34),
                             QPointF(box.right() - s * 0.24, box.top() + s * 0.2));
            break;
        }
        case FileIcon::image: {
            painter.drawRoundedRect(box.adjusted(s * 0.12, s * 0.12, -s * 0.12, -s * 0.12), s * 0.1, s * 0.1);
            painter.drawPolyline(QList<QPointF>{{box.left() + s * 0.14, box.bottom() - s * 0.26},
                                                {box.left() + s * 0.4, box.center().y()},
                                                {box.left() + s * 0.58, box.bottom() - s * 0.32},
                                                {box.left() + s * 0.7, box.center().y() + s * 0.06},
                                                {box.right() - s * 0.14, box.bottom() - s * 0.24}});
            painter.drawEllipse(QPointF(box.left() + s * 0.66, box.top() + s * 0.34), s * 0.07, s * 0.07);
            break;
        }
        // The kinds based on a sheet share this case. The page and its fold are drawn first and
        // the mark of the kind goes on top; a kind without a branch below stays a plain sheet.
        default: {
            painter.drawPath(page);
            painter.drawLine(QPointF(sheet.right() - s * 0.2, sheet.top()),
                             QPointF(sheet.right() - s * 0.2, sheet.top() + s * 0.2));
            painter.drawLine(QPointF(sheet.right() - s * 0.2, sheet.top() + s * 0.2),
                             QPointF(sheet.right(), sheet.top() + s * 0.2));
            if (icon == FileIcon::pictureAsPdf) {
                QFont font = painter.font();
                // The lower limit matters at the size used in the bubble: 24 * 0.22 is 5.28, which
                // truncates to 5 and is raised to 6.
                font.setPixelSize(qMax(6, int(s * 0.22)));
                font.setBold(true);
                painter.setFont(font);
                painter.drawText(QRectF(sheet.left(), cy - s * 0.14, sheet.width(), s * 0.28),
                                 Qt::AlignCenter, u"PDF"_s);
            } else if (icon == FileIcon::description || icon == FileIcon::textSnippet) {
                // Three lines of text, the last one shorter: in a 24 px box the first two are 8.64
                // px long and the third 5.76 px.
                for (int i = 0; i < 3; ++i)
                    painter.drawLine(
                        QPointF(sheet.left() + s * 0.12, cy - s * 0.1 + i * s * 0.14),
                        QPointF(sheet.right() - s * (i == 2 ? 0.24 : 0.12), cy - s * 0.1 + i * s * 0.14));
            } else if (icon == FileIcon::audioFile) {
                painter.drawEllipse(QPointF(cx - s * 0.06, cy + s * 0.12), s * 0.07, s * 0.07);
                painter.drawLine(QPointF(cx + s * 0.01, cy + s * 0.12),
                                 QPointF(cx + s * 0.01, cy - s * 0.16));
                painter.drawLine(QPointF(cx + s * 0.01, cy - s * 0.16), QPointF(cx + s * 0.12, cy - s * 0.1));
            } else if (icon == FileIcon::videoFile) {
                painter.setBrush(color);
                painter.drawPolygon(QPolygonF{
                    {cx - s * 0.08, cy - s * 0.12}, {cx + s * 0.12, cy}, {cx - s * 0.08, cy + s * 0.12}});
            }
            break;
        }
    }
    painter.restore();
}

// A downward arrow above an open arc. The stroke is a tenth of the box, so the 20 px box used in
// the bubble gets the same 2 px line as the 24 px file icon it fades into.
void paintDownloadingIcon(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = box.width();
    painter.setPen(QPen(color, qMax(1.4, s / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal cx = box.center().x();
    painter.drawLine(QPointF(cx, box.top() + s * 0.16), QPointF(cx, box.top() + s * 0.6));
    painter.drawPolyline(QList<QPointF>{{cx - s * 0.18, box.top() + s * 0.42},
                                        {cx, box.top() + s * 0.6},
                                        {cx + s * 0.18, box.top() + s * 0.42}});
    // Qt counts arc angles in sixteenths of a degree, with positive values running
    // counter-clockwise. This arc starts 30 degrees below the right-hand point and runs 120
    // degrees clockwise through the bottom.
    painter.drawArc(box.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08), -30 * 16, -120 * 16);
    painter.restore();
}

// The hosted view of a file message: it paints the whole bubble and animates its icon block.
class FileBubbleView : public QWidget {
public:
    using Painter = std::function<void(QPainter&)>;
    // The painter callback holds a pointer to the content that created this view, so the view must
    // not outlive that content.
    FileBubbleView(Painter painter, QWidget* parent)
        : QWidget(parent), m_painter(std::move(painter)), m_ticks(new ClockTimer(this)) {
        // Presses pass through to the row below, which finds the action with hitTest and starts it
        // with runAction.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(u"file_bubble"_s);
        m_ticks->setInterval(kFileTickMs);
        // Each tick only asks for a repaint. The animation phase is worked out from the clock in
        // paintView, so a late or skipped tick changes the smoothness and not the speed.
        connect(m_ticks, &ClockTimer::timeout, this, qOverload<>(&QWidget::update));
    }

    // Can be called repeatedly with the same value, as onStateChanged does: a timer that is
    // already running is left alone.
    void setAnimating(bool animating) {
        if (animating && !m_ticks->isActive())
            m_ticks->start();
        else if (!animating)
            m_ticks->stop();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_painter(painter);
    }

private:
    Painter m_painter;
    ClockTimer* m_ticks;
};

// The options sheet's entry.
class FileOptionEntry : public QAbstractButton {
public:
    FileOptionEntry(bool folder, QString title, QString subtitle, bool dark, QWidget* parent)
        : QAbstractButton(parent), m_folder(folder), m_subtitle(std::move(subtitle)), m_dark(dark) {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        // An entry with a subtitle is taller to hold the extra text. The paint event uses the same
        // test to choose between a centred title and a title at the top.
        setMinimumHeight(m_subtitle.isEmpty() ? 56 : 72);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor text = m_dark ? QColor(Qt::white) : QColor(0x21, 0x21, 0x21);
        const QRectF icon(20, (height() - 24) / 2.0, 24, 24);
        painter.setPen(QPen(text, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (m_folder) {
            painter.drawRoundedRect(icon.adjusted(1, 5, -1, -3), 2, 2);
            painter.drawLine(QPointF(icon.left() + 1, icon.top() + 9),
                             QPointF(icon.right() - 1, icon.top() + 9));
        } else {
            // The share symbol: a is the upper right dot, b the left one and c the lower right,
            // joined through b.
            const QPointF a(icon.right() - 4, icon.top() + 4), b(icon.left() + 5, icon.center().y()),
                c(icon.right() - 4, icon.bottom() - 4);
            painter.drawLine(a, b);
            painter.drawLine(b, c);
            for (const QPointF& p : {a, b, c})
                painter.drawEllipse(p, 2.5, 2.5);
        }
        QFont font = this->font();
        font.setPixelSize(16);
        painter.setFont(font);
        painter.setPen(text);
        const qreal left = icon.right() + 20;
        const QFontMetricsF metrics(font);
        if (m_subtitle.isEmpty()) {
            // drawText with a point expects the baseline, so the ascent is added to the top of the
            // centred line.
            painter.drawText(QPointF(left, (height() - metrics.height()) / 2 + metrics.ascent()),
                             this->text());
            return;
        }
        painter.drawText(QPointF(left, 12 + metrics.ascent()), this->text());
        QFont small = font;
        small.setPixelSize(13);
        painter.setFont(small);
        painter.setPen(QColor(0x9E, 0x9E, 0x9E));
        // The subtitle gets the width that remains after the icon column and a 16 px right margin,
        // in at most two lines. The text starts at 20 + 24 + 20 = 64, so a 360 px wide entry
        // leaves 280 px.
        const QStringList lines = media_rules::wrappedLines(m_subtitle, small, width() - left - 16, 2);
        media_rules::paintLines(painter, lines, QPointF(left, 12 + metrics.height() + 2),
                                QFontMetricsF(small).height());
    }

private:
    bool m_folder;
    QString m_subtitle;
    bool m_dark;
};

// The background of the options sheet. It fills the whole panel because the entries paint only
// their icon and text.
class FileOptionsPanel : public QWidget {
public:
    FileOptionsPanel(bool dark, QWidget* parent = nullptr) : QWidget(parent), m_dark(dark) {
        setObjectName(u"file_options_panel"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const BubbleRadii top{16, 16, 0, 0};
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_dark ? QColor(0x1C, 0x1C, 0x1E) : QColor(Qt::white));
        painter.drawPath(bubble_rules::roundedPath(QRectF(rect()), top));
        painter.setBrush(m_dark ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 40));
        // The grab handle, 36 by 4 px and centred, occupies y from 8 to 12. It fits in the 24 px
        // top margin that showFileOptions gives the layout, so it never overlaps the first entry.
        painter.drawRoundedRect(QRectF(width() / 2.0 - 18, 8, 36, 4), 2, 2);
    }

private:
    bool m_dark;
};

// A file message: the icon of its kind, the name, the size and the time; a tap downloads the
// file, once on disk a tap opens it.
class FileBubbleContent : public BubbleContent {
public:
    // Works out everything that does not depend on the width, so layout can run again without
    // repeating it. The time row is measured without the edited label.
    explicit FileBubbleContent(const BubbleContext& context) : BubbleContent(context) {
        m_extension = file_rules::fileExtension(item().fileName);
        m_icon = file_rules::fileIconAndColor(m_extension);
        m_name = card_text::fileName(item());
        m_size = file_rules::formatFileSize(item().mediaSize);
        m_timeRow = measureTimeRow(false);
    }

    // Deletes the view before the members go, because its paint callback and signal connections
    // use this object. If the host widget has already deleted its child, the QPointer is null and
    // the delete does nothing.
    ~FileBubbleContent() override { delete m_view.data(); }

    MessageContentView view() const override { return MessageContentView::file; }

    // Places the icon block on the left and a text column beside it, each centred vertically
    // against the taller one. At the full 260 px the column starts at 12 + 48 + 12 = 72 and is 260
    // - 72 - 12 = 176 px wide.
    QSizeF layout(qreal maxWidth) override {
        const qreal width = std::floor(qMin(kFileMaxWidth, maxWidth));
        const qreal columnLeft = kFilePadding + kFileIconBlock + kFileIconGap;
        // A very narrow row would make this negative, so the column width stops at zero.
        const qreal columnWidth = qMax<qreal>(0, width - columnLeft - kFilePadding);
        const QFont nameFont = bubble_rules::fontOf(context().widget, kFileNameSize, QFont::Medium);
        m_nameLines = media_rules::wrappedLines(m_name, nameFont, columnWidth, 2);
        // Room for one line is kept even when wrapping returns none, so the size and time row
        // holds its place.
        const qreal nameHeight = QFontMetricsF(nameFont).height() * qMax<qsizetype>(1, m_nameLines.size());
        const qreal metaHeight =
            qMax(QFontMetricsF(bubble_rules::fontOf(context().widget, kFileMetaSize)).height(),
                 m_timeRow.size.height());
        const qreal columnHeight = nameHeight + 4 + metaHeight;
        // With a column 40 px high the icon block decides: the inner height is 48, the name starts
        // at 12 + 4 = 16 and the box is 72 high. With 60 px the column decides: the icon moves
        // down to 18 and the box is 84 high.
        const qreal inner = qMax(kFileIconBlock, columnHeight);
        m_iconRect =
            QRectF(kFilePadding, kFilePadding + (inner - kFileIconBlock) / 2, kFileIconBlock, kFileIconBlock);
        m_nameTop = kFilePadding + (inner - columnHeight) / 2;
        m_columnLeft = columnLeft;
        m_metaTop = m_nameTop + nameHeight + 4;
        m_metaHeight = metaHeight;
        m_box = QSizeF(width, std::ceil(inner + 2 * kFilePadding));
        return m_box;
    }

    // The row's painter is not used, as the child view does the drawing. This call keeps the
    // spinner angle for paintView and schedules a repaint of the view.
    void paint(QPainter&, qreal spinnerTurn) const override {
        m_spinnerTurn = spinnerTurn;
        if (m_view)
            m_view->update();
    }

    // The whole box is one target, so a tap on the name, the icon or the time leads to the same
    // action. The index keeps its default of -1 because there are no separate parts.
    std::optional<BubbleHit> hitTest(const QPointF& point) const override {
        if (!QRectF(QPointF(0, 0), m_box).contains(point))
            return std::nullopt;
        BubbleHit hit;
        hit.kind = BubbleHit::Kind::action;
        return hit;
    }

    // Only the downloaded state opens the file. Every other state goes to downloadFile, which
    // ignores the tap while a download is running.
    void runAction(const BubbleHit&, MessageBubble& host) override {
        FileDownloadState* state = downloadState();
        if (!state)
            return;
        if (state->state() == FileDownloadState::State::downloaded)
            openFile(host);
        else
            downloadFile();
    }

    std::optional<QRectF> statusMarkRect() const override {
        if (!m_timeRow.showStatus)
            return std::nullopt;
        // The measured rectangle is relative to the time row, so it is moved by the origin that
        // paintView also uses. It therefore shifts with the percent text during a download.
        return m_timeRow.statusRect.translated(timeOrigin());
    }

    // Reports only the needs of the status mark. The pulse and the crossfade run on the view's own
    // timer and do not need the shared ticks.
    bool animates() const override { return statusAnimates(); }

    void attachViews(MessageBubble& host) override {
        ProviderContainer& container = host.container();
        // Preferences are passed as null when their provider does not exist in this container.
        Preferences* preferences =
            container.exists(preferencesProvider) ? &container.read(preferencesProvider) : nullptr;
        const QString account = bubbleAccountId(container);
        const QString messageId = item().id;
        // The state is looked up by account, chat, message and kind. The factory captures copies
        // and not this object, so it does not depend on the lifetime of the content.
        m_handle =
            container.read(bubbleStateRegistryProvider)
                .acquire(account, item().chatId, messageId, u"file"_s, [preferences, account, messageId] {
                    return std::make_unique<FileDownloadState>(preferences, account, messageId);
                });
        m_view = new FileBubbleView([this](QPainter& painter) { paintView(painter); }, &host);
        m_view->show();
        FileDownloadState* state = downloadState();
        // Recorded before the first onStateChanged call, so a state that is already downloading
        // does not look like a change and starts no crossfade.
        m_lastState = state->state();
        // The view is the context object of both connections, so Qt drops them when the view is
        // destroyed and neither lambda runs with a dead view.
        QObject::connect(state, &FileDownloadState::changed, m_view, [this] { onStateChanged(); });
        QObject::connect(state, &FileDownloadState::downloadFinished, m_view,
                         [view = m_view.data()](bool ok) {
                             // Only while the bubble is shown.
                             if (!ok)
                                 PlainSnackBar::show(view, file_texts::downloadFailed(),
                                                     {.background = PlainSnackBar::failureBackground(),
                                                      .mark = PlainSnackBar::Mark::error});
                         });
        m_host = &host;
        // Runs after the connections are made, so a change it causes reaches the bubble. The
        // direct call that follows sets the timer and repaints even if no signal was sent.
        state->checkIfDownloaded();
        onStateChanged();
    }

    void placeViews(const QRectF& contentRect) override {
        // Only the position comes from the row; the size is the box from the last layout. The
        // rectangle is rounded outwards so that fractions cut nothing off: x = 10.5 with a width
        // of 260 covers 10 to 271.
        if (m_view)
            m_view->setGeometry(QRectF(contentRect.topLeft(), m_box).toAlignedRect());
    }

    // A snapshot of what the bubble shows. The download fields keep their defaults while there is
    // no state, and the view pointer is borrowed from this content.
    FileBubbleFacts facts() const {
        FileBubbleFacts facts;
        facts.isFile = true;
        facts.name = m_name;
        facts.sizeText = m_size;
        if (const FileDownloadState* state = downloadState()) {
            facts.state = state->state();
            facts.progress = state->progress();
            facts.localPath = state->localPath();
            facts.showsRing = state->state() == FileDownloadState::State::downloading;
            if (facts.showsRing)
                facts.percentText = QString::number(int(std::floor(state->progress() * 100))) + u"%  "_s;
        }
        facts.view = m_view.data();
        return facts;
    }

private:
    // Nothing is acquired before attachViews, so code that can run earlier has to check the result
    // for null.
    FileDownloadState* downloadState() const { return m_handle.as<FileDownloadState>(); }

    // A kind without a colour of its own takes the primary colour of the theme.
    QColor iconColor() const { return m_icon.color.value_or(AppColors::primaryFor(context().widget)); }

    // The time follows the percent and size texts with a gap of 8 and is centred in the meta row.
    // The percent is part of the measured text, so the time moves right when a download starts and
    // again when the number gains a digit.
    QPointF timeOrigin() const {
        const QFontMetricsF meta(bubble_rules::fontOf(context().widget, kFileMetaSize));
        qreal x = m_columnLeft + meta.horizontalAdvance(percentText() + m_size) + 8;
        return QPointF(x, m_metaTop + (m_metaHeight - m_timeRow.size.height()) / 2);
    }

    // Rounds down, so 0.426 shows 42% and 0.999 still shows 99%. The two trailing spaces separate
    // it from the size, and outside a download the empty text takes no width.
    QString percentText() const {
        const FileDownloadState* state = downloadState();
        if (!state || state->state() != FileDownloadState::State::downloading)
            return {};
        return QString::number(int(std::floor(state->progress() * 100))) + u"%  "_s;
    }

    void onStateChanged() {
        const FileDownloadState* state = downloadState();
        if (!state || !m_view)
            return;
        const bool downloading = state->state() == FileDownloadState::State::downloading;
        // The icon changes only on entering or leaving the downloading state. A move from idle to
        // downloaded keeps the file icon and needs no crossfade.
        if ((state->state() == FileDownloadState::State::downloading) !=
            (m_lastState == FileDownloadState::State::downloading))
            m_iconSwitchMs = Clock::current().elapsedMs();
        if (downloading && m_lastState != FileDownloadState::State::downloading)
            m_pulseStartMs = Clock::current().elapsedMs();
        // Must follow both comparisons above, which need the previous state.
        m_lastState = state->state();
        // At the moment a download ends, 0 ms have passed since the switch, so the timer runs on
        // and the fade back to the file icon gets its frames.
        m_view->setAnimating(downloading || Clock::current().elapsedMs() - m_iconSwitchMs < kFileFadeMs);
        m_view->update();
    }

    // Does nothing without a state, without a media address or while a download is running, so
    // repeated taps do not start a second one. The address is built from the endpoints in force at
    // the time of the tap.
    void downloadFile() {
        FileDownloadState* state = downloadState();
        const QString mediaUrl = item().mediaUrl.value_or(QString());
        if (!state || state->state() == FileDownloadState::State::downloading || mediaUrl.isEmpty())
            return;
        const QString address = file_rules::downloadAddress(mediaUrl, api::currentEndpoints().apiUrl);
        state->download(address, item().fileName.value_or(QString()));
    }

    void openFile(MessageBubble& host) {
        FileDownloadState* state = downloadState();
        const QString path = state ? state->localPath() : QString();
        if (path.isEmpty())
            return;
        // A file that went away is fetched again.
        if (!QFileInfo(path).isFile()) {
            // Leaves the downloaded state first, so the bubble no longer presents the missing file
            // as present while it is fetched.
            state->resetToIdle();
            downloadFile();
            return;
        }
        const QString name = item().fileName.value_or(QString());
        switch (file_rules::openWayFor(path, item().fileName)) {
            case file_rules::OpenWay::viewer:
                // The preview needs a title, so a message without a file name uses a plain word.
                openLocalImagePreview(host.container(), path, name.isEmpty() ? u"image"_s : name);
                return;
            case file_rules::OpenWay::reveal:
                // The task can outlast this content, so it gets a guarded pointer to the view and
                // its own copy of the path.
                fireAndForget(revealInFolder(QPointer<QWidget>(m_view.data()), path));
                return;
            case file_rules::OpenWay::launcher:
                fireAndForget(
                    launchFile(QPointer<QWidget>(m_view.data()), path, QPointer<MessageBubble>(&host)));
                return;
        }
    }

    // Static and with parameters taken by value, because the coroutine continues after its caller
    // has returned. The row may be gone by the time sharing ends, and then no message is shown.
    static QCoro::Task<void> revealInFolder(QPointer<QWidget> view, QString path) {
        co_await ShareService::shareFile(path);
        if (view)
            PlainSnackBar::show(view, file_texts::revealedInstead());
    }

    // Tries the launcher first and falls back to the options sheet only when nothing can handle
    // the file. A launch that was possible but failed shows an error message instead. The guarded
    // pointers are checked again after each wait, since the row may have been removed meanwhile.
    static QCoro::Task<void> launchFile(QPointer<QWidget> view, QString path, QPointer<MessageBubble> host) {
        const QString url = UrlLauncher::fileUrl(path);
        const bool can = co_await UrlLauncher::canLaunch(url);
        if (can) {
            const bool opened = co_await UrlLauncher::launch(url);
            if (!opened && view)
                PlainSnackBar::show(
                    view, file_texts::unableToOpen(),
                    {.background = PlainSnackBar::failureBackground(), .mark = PlainSnackBar::Mark::error});
            co_return;
        }
        if (view && host)
            showFileOptions(view, path);
    }

    // Builds the sheet on the window rather than on the bubble, so it does not depend on the row
    // staying in place. The view supplies only the window and the theme brightness.
    static void showFileOptions(QWidget* view, const QString& path) {
        QWidget* window = view->window();
        const bool dark = AppColors::brightnessOf(view) == Brightness::dark;
        auto* panel = new FileOptionsPanel(dark);
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 24, 0, 16);
        layout->setSpacing(0);
        auto* share = new FileOptionEntry(false, file_texts::shareFile(), {}, dark, panel);
        share->setObjectName(u"file_option_share"_s);
        auto* location = new FileOptionEntry(true, file_texts::fileLocation(), path, dark, panel);
        location->setObjectName(u"file_option_location"_s);
        layout->addWidget(share);
        layout->addWidget(location);
        auto* sheet = new ModalBottomSheet(window, panel);
        sheet->setObjectName(u"file_options_sheet"_s);
        // The window may close before the entry is tapped. The path is still copied to the
        // clipboard then, and only the notice is left out.
        const QPointer<QWidget> anchor(window);
        QObject::connect(share, &QAbstractButton::clicked, sheet, [sheet, path] {
            sheet->dismiss();
            if (!path.isEmpty())
                fireAndForget(ShareService::shareFile(path));
        });
        QObject::connect(location, &QAbstractButton::clicked, sheet, [sheet, path, anchor] {
            sheet->dismiss();
            QApplication::clipboard()->setText(path);
            if (anchor)
                PlainSnackBar::show(anchor, file_texts::pathCopied(),
                                    {.background = PlainSnackBar::defaultBackground(),
                                     .duration = std::chrono::milliseconds(1000)});
        });
        sheet->open();
    }

    // Draws the complete bubble in the view's own coordinates, where the box starts at 0, 0. Back
    // to front: the bubble, the pulsing tile, the progress ring, the fading icons, the downloaded
    // mark and the texts.
    void paintView(QPainter& painter) const {
        painter.setRenderHint(QPainter::Antialiasing);
        const FileDownloadState* state = downloadState();
        const FileDownloadState::State shown = state ? state->state() : FileDownloadState::State::idle;
        // True only when a state exists, so the progress can be read below without another null
        // check.
        const bool downloading = shown == FileDownloadState::State::downloading;
        const QColor color = iconColor();
        painter.setPen(Qt::NoPen);
        painter.setBrush(context().colors.bubble);
        painter.drawPath(bubble_rules::roundedPath(QRectF(QPointF(0, 0), m_box), context().radii));

        // The icon block.
        const qint64 now = Clock::current().elapsedMs();
        qreal scale = 1;
        if (downloading) {
            // The phase runs from 0 up to 2 over 3000 ms and is mirrored above 1. After 750 ms the
            // scale is 1.05, after 1500 ms it peaks at 1.1 and after 2250 ms it is back at 1.05.
            const qreal phase = qreal((now - m_pulseStartMs) % (2 * kFilePulseMs)) / kFilePulseMs;
            scale = 1 + 0.1 * fileEaseInOut(phase <= 1 ? phase : 2 - phase);
        }
        const QPointF centre = m_iconRect.center();
        const QSizeF tile = m_iconRect.size() * scale;
        painter.setBrush(fileFaded(color, 0.15));
        // Only the tile and its corner radius grow, around a fixed centre: 48 px becomes 52.8 px
        // at the peak. The ring and the icons keep their size.
        painter.drawRoundedRect(QRectF(centre - QPointF(tile.width() / 2, tile.height() / 2), tile),
                                12 * scale, 12 * scale);
        if (downloading) {
            media_rules::paintRing(painter, QRectF(centre - QPointF(20, 20), QSizeF(40, 40)), color, 3,
                                   state->progress(), fileFaded(color, 0.2));
        }
        // The share of the new icon. 50 ms after a switch it is 0.25, so the old icon is still
        // drawn at 0.75; from 200 ms on it is 1 and the old icon is skipped.
        const qreal fade = qBound<qreal>(0, qreal(now - m_iconSwitchMs) / kFileFadeMs, 1);
        painter.save();
        painter.setOpacity(fade);
        if (downloading)
            paintDownloadingIcon(painter, QRectF(centre - QPointF(10, 10), QSizeF(20, 20)), color);
        else
            paintFileIcon(painter, QRectF(centre - QPointF(12, 12), QSizeF(24, 24)), m_icon.icon, color);
        painter.setOpacity(1 - fade);
        if (1 - fade > 0) {
            if (downloading)
                paintFileIcon(painter, QRectF(centre - QPointF(12, 12), QSizeF(24, 24)), m_icon.icon, color);
            else
                paintDownloadingIcon(painter, QRectF(centre - QPointF(10, 10), QSizeF(20, 20)), color);
        }
        painter.restore();
        if (shown == FileDownloadState::State::downloaded) {
            // The 18 px disc extends 4 px past the lower right corner of the icon block. It ends
            // at x = 64, which leaves 8 px before the text column at 72.
            const QRectF disc(m_iconRect.right() - 18 + 4, m_iconRect.bottom() - 18 + 4, 18, 18);
            painter.setPen(QPen(Qt::white, 2));
            painter.setBrush(QColor(0x4C, 0xAF, 0x50));
            // A 2 px pen is centred on the outline, so the circle is drawn 1 px smaller on each
            // side to keep the white rim within the 18 px.
            painter.drawEllipse(disc.adjusted(1, 1, -1, -1));
            painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            const QRectF check = QRectF(disc.center() - QPointF(6, 6), QSizeF(12, 12));
            painter.drawPolyline(QList<QPointF>{{check.left() + 2, check.center().y()},
                                                {check.left() + 5, check.bottom() - 3},
                                                {check.right() - 2, check.top() + 3}});
        }

        // The name and the row below it.
        const QFont nameFont = bubble_rules::fontOf(context().widget, kFileNameSize, QFont::Medium);
        painter.setFont(nameFont);
        painter.setPen(context().colors.text);
        media_rules::paintLines(painter, m_nameLines, QPointF(m_columnLeft, m_nameTop),
                                QFontMetricsF(nameFont).height());
        const QFont metaFont = bubble_rules::fontOf(context().widget, kFileMetaSize);
        const QFontMetricsF meta(metaFont);
        painter.setFont(metaFont);
        qreal x = m_columnLeft;
        // Centres the 12 px text in the meta row, which may be taller because of the time row.
        const qreal baseline = m_metaTop + (m_metaHeight - meta.height()) / 2 + meta.ascent();
        const QString percent = percentText();
        if (!percent.isEmpty()) {
            painter.setPen(color);
            painter.drawText(QPointF(x, baseline), percent);
            x += meta.horizontalAdvance(percent);
        }
        painter.setPen(fileFaded(context().colors.text, 0.6));
        painter.drawText(QPointF(x, baseline), m_size);
        // timeOrigin measures the percent and the size with the same font as the two texts above,
        // which keeps the time to the right of them.
        paintTimeRow(painter, m_timeRow, timeOrigin(), m_spinnerTurn);
    }

    QString m_extension;
    file_rules::IconAndColor m_icon;
    QString m_name;
    QString m_size;
    TimeRow m_timeRow;
    QSizeF m_box;
    QRectF m_iconRect;
    QStringList m_nameLines;
    qreal m_nameTop = 0;
    qreal m_columnLeft = 0;
    qreal m_metaTop = 0;
    qreal m_metaHeight = 0;
    // Mutable because the const paint call stores the angle here for the view's later paint event.
    mutable qreal m_spinnerTurn = 0;
    // Starts one fade length before clock zero, so the first paint finds the crossfade finished
    // and shows a single icon.
    qint64 m_iconSwitchMs = -kFileFadeMs;
    qint64 m_pulseStartMs = 0;
    FileDownloadState::State m_lastState = FileDownloadState::State::idle;
    BubbleStateHandle m_handle;
    // The view is a child of the host widget, which may delete it first. The guarded pointer then
    // becomes null, and the methods that use it check for that.
    QPointer<FileBubbleView> m_view;
    QPointer<MessageBubble> m_host;
};

}  // namespace

// The concrete class is local to this source file, so other code reads the facts through this
// function. Content of another kind gives default facts.
FileBubbleFacts fileBubbleFacts(const BubbleContent& content) {
    if (const auto* file = dynamic_cast<const FileBubbleContent*>(&content))
        return file->facts();
    return {};
}

// The new content has no view and no download state yet; both come with attachViews.
std::unique_ptr<BubbleContent> buildFileContent(const BubbleContext& context) {
    return std::make_unique<FileBubbleContent>(context);
}

}  // namespace zuvaro::app

#include "moc_message_bubble_file.cpp"
