/*
 * Shows one chat's shared media of a single kind as a paged list: a three-column grid for pictures
 * and videos, cards for files, voice clips and links. _loadData() fetches page 1 and _loadMore()
 * the ones after it. _buildBody() then picks the spinner, list, empty or error view, and
 * rebuildRows() turns _items into rows with builders for the lazy list. Scrolling, resizing and a
 * finished page can each ask for the next page, with _isLoading keeping the requests from
 * overlapping. Voice playback shares one player and one marked row, and a generation counter
 * decides which tap may still change them. Code that resumes after a wait checks that the page
 * still exists before it touches a member.
 */
#include "app/features/profile/common/media_list_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/services/audio/audio_player.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/services/voice_playback_audio.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/profile/common/profile_media_glyphs.h"
#include "app/features/profile/common/profile_media_openers.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/utils/media_duration.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/state/provider_container.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr std::chrono::milliseconds kNoticeTime{1000};
constexpr int kCardMarginX = 16;
// Also counted twice in the height of a link row, which has to agree with the margins of that
// card's layout.
constexpr int kCardMarginY = 4;
constexpr int kCardRadius = 10;
constexpr int kLeadSize = 44;

// Called while painting, so a tile takes the grey of the brightness in force at that moment. The
// card colours, by contrast, are read when the rows are built.
QColor tileGrey(const QWidget* context) {
    return AppColors::brightnessOf(context) == Brightness::dark ? QColor(0xFF424242) : QColor(0xFFEEEEEE);
}

QColor fixedDetailGrey() {
    return QColor(0xFF9E9E9E);
}

void showNotice(QWidget* context, const QString& text) {
    PlainSnackBar::Options options;
    options.duration = kNoticeTime;
    PlainSnackBar::show(context, text, options);
}

// Both times are converted to local time before they are compared. The text is worked out when a
// row is built, so a row that stays on screen keeps the date it was built with.
QString nowListDate(const ChatMediaItem& item) {
    return profile_media::formatListDate(item.createdAt.toLocalDateTime(),
                                         Clock::current().now().toLocalDateTime());
}

// A row that reports a press and release without a drag as a tap.
class TapArea : public QWidget {
public:
    // An empty `onTap` makes an inert row: no hand cursor, and a release does nothing. MediaTile
    // passes null here and fills m_onTap in its own constructor, so it has to set the cursor
    // itself.
    explicit TapArea(std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), m_onTap(std::move(onTap)) {
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        m_pressAt = event->position();
        // Accepting the press makes this row the receiver of the release; an ignored press would
        // travel on to the parent widget.
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release must lie inside the row and less than 8 pixels from the press, counted as
        // horizontal plus vertical distance. From (10, 10) to (14, 13) is 7 and counts as a tap;
        // to (14, 14) is 8 and does not.
        if (m_onTap && rect().contains(event->position().toPoint()) &&
            (event->position() - m_pressAt).manhattanLength() < 8) {
            // The handler may rebuild the list and dispose of this row.
            const std::function<void()> tap = m_onTap;
            tap();
        }
        event->accept();
    }

    // Protected rather than private because MediaTile sets it after the base is built and both
    // subclasses test it to choose their accessible role.
    std::function<void()> m_onTap;
    // Where the last press fell, in this widget's own coordinates, the same system as the release
    // it is compared with.
    QPointF m_pressAt;
};

// One square of the media grid: the picture through the cached loader over the grid's grey, and
// for a video the badge with the play mark and the length.
class MediaTile : public TapArea, public PaintedAccessible {
public:
    // A picture or a video with its length; a press opens it where a tap would.
    PaintedAccessibleFace accessibleFace() const override {
        // A tile without a tap handler is announced as a graphic, not a button, so assistive tools
        // do not offer a press that would do nothing.
        return {m_onTap ? QAccessible::Button : QAccessible::Graphic,
                m_isVideo ? pickText(u"Video"_s, u"视频"_s, u"影片"_s)
                          : pickText(u"Photo"_s, u"图片"_s, u"圖片"_s),
                m_duration, bool(m_onTap)};
    }
    void accessiblePress() override {
        if (m_onTap) {
            // Copied before the call as in mouseReleaseEvent(): the handler may dispose of this
            // tile, and the function being run must outlive it.
            const std::function<void()> tap = m_onTap;
            tap();
        }
    }

    // Two addresses are checked apart: the one drawn (a video's thumbnail or the picture itself)
    // and the one opened by a tap. A video without a usable thumbnail can thus still be opened,
    // and one with a thumbnail but no usable media address is drawn yet ignores taps.
    MediaTile(const ChatMediaItem& item, std::function<void()> onTap, QWidget* parent)
        : TapArea(nullptr, parent), m_isVideo(item.type == 3) {
        m_address = m_isVideo ? item.thumbnailUrl() : item.mediaUrl();
        // Without a length m_duration stays empty, and the badge shrinks to the play mark alone.
        if (item.duration())
            m_duration = formatMediaDuration(std::chrono::seconds(*item.duration()));
        setObjectName(u"mediaTile_"_s + item.id);
        m_loadable = profile_media::isLoadableMediaAddress(m_address, true);
        // m_image stays null for an address that may not be loaded; paintEvent() takes that as the
        // sign to draw a glyph itself.
        if (m_loadable) {
            CachedImageOptions options;
            options.fit = BoxFit::cover;
            options.placeholder = [](QPainter& painter, const QRectF& box, const QWidget* context) {
                painter.fillRect(box, tileGrey(context));
            };
            options.error = [](QPainter& painter, const QRectF& box, const QWidget* context) {
                painter.fillRect(box, tileGrey(context));
                // The glyph takes 30 percent of the shorter side, centred: in a tile of 120 by 120
                // it is 36 wide and starts at 42. paintEvent() uses the same share, so a failed
                // load and a refused address look alike.
                const qreal s = qMin(box.width(), box.height()) * 0.3;
                paintMediaGlyph(painter, QRectF(box.center() - QPointF(s / 2, s / 2), QSizeF(s, s)),
                                MediaGlyph::brokenImage, profileGrey());
            };
            m_image = new CachedNetworkImage(*m_address, options, this);
            m_image->setObjectName(u"tileImage"_s);
            // The image covers the whole tile, so without this it would be the widget under the
            // pointer and take the presses meant for the tile.
            m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // A tile whose address may not be loaded ignores taps, as one without an address does.
        if (profile_media::isLoadableMediaAddress(item.mediaUrl(), !m_isVideo))
            m_onTap = std::move(onTap);
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
        if (m_isVideo) {
            m_badge = new QWidget(this);
            m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The badge is a plain QWidget; its paint events are caught in eventFilter() and drawn
            // there, which spares a class of its own.
            m_badge->installEventFilter(this);
        }
    }

    CachedNetworkImage* image() const { return m_image; }
    // Tells an address that exists but may not be loaded (broken picture) from no address at all
    // (neutral picture glyph).
    bool showsBroken() const { return m_address && !m_loadable; }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (m_image)
            m_image->setGeometry(rect());
        if (m_badge) {
            QFont font = this->font();
            font.setPixelSize(11);
            // The 4 is the slack that goes with the length. A text 26 wide gives 30 and a badge of
            // 6 + 12 + 30 + 6 = 54; eventFilter() then draws it from x = 20 in a box of 54 - 24 =
            // 30. With no length the badge is 24 wide. Change these numbers together with those in
            // eventFilter().
            const int text = m_duration.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(m_duration) + 4;
            const QSize size(6 + 12 + text + 6, 20);
            // Anchored 4 pixels from the right and bottom edges, so it has to be placed again at
            // each resize.
            m_badge->setGeometry(width() - 4 - size.width(), height() - 4 - size.height(), size.width(),
                                 size.height());
            m_badge->raise();
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The loaded picture is a child covering the tile, so nothing beneath it needs drawing.
        // Until then the grey is painted, and the child draws its placeholder or error on top.
        if (m_image && m_image->status() == CachedNetworkImage::Status::loaded)
            return;
        painter.fillRect(rect(), tileGrey(this));
        if (!m_image) {
            const qreal s = qMin(width(), height()) * 0.3;
            paintMediaGlyph(painter, QRectF(QRectF(rect()).center() - QPointF(s / 2, s / 2), QSizeF(s, s)),
                            showsBroken() ? MediaGlyph::brokenImage : MediaGlyph::image, profileGrey());
        }
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == m_badge) {
            QPainter painter(m_badge);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 138));
            painter.drawRoundedRect(QRectF(m_badge->rect()), 4, 4);
            // The play mark fills x = 4 to 18, which leaves 2 pixels before the text at 20.
            paintMediaGlyph(painter, QRectF(4, 3, 14, 14), MediaGlyph::playTriangle, Qt::white);
            if (!m_duration.isEmpty()) {
                QFont font = painter.font();
                font.setPixelSize(11);
                painter.setFont(font);
                painter.setPen(Qt::white);
                painter.drawText(QRectF(20, 0, m_badge->width() - 24, m_badge->height()), Qt::AlignVCenter,
                                 m_duration);
            }
            // Reports the paint event as handled, so the badge's own paintEvent() does not run
            // after this drawing.
            return true;
        }
        return TapArea::eventFilter(watched, event);
    }

private:
    bool m_isVideo;
    bool m_loadable = false;
    // Empty when the item carries no such address; for a video this is the thumbnail's address,
    // not the one that is played.
    std::optional<QString> m_address;
    QString m_duration;
    CachedNetworkImage* m_image = nullptr;
    QWidget* m_badge = nullptr;
};

// The two lines and the lead of a file or voice card, painted.
struct CardLook {
    QString first;
    QString second;
    QColor secondColor;
    // How many lines the first text may take. With 1 it is simply cut with an ellipsis; links use
    // 2.
    int firstLines = 1;
    QColor firstColor;
    // Draws into the 44 by 44 box at the left edge. When empty, no room is kept for it and the
    // text moves left.
    std::function<void(QPainter&, const QRectF&)> lead;
    // Draws into a box of 36 by 36 at the right edge; when empty, the text runs to the edge of the
    // content.
    std::function<void(QPainter&, const QRectF&)> trail;
    bool inset = true;  // inside a card of its own
};

class CardRow : public TapArea, public PaintedAccessible {
public:
    // The look is fixed for the life of the row. A change, such as a clip starting to play,
    // reaches the screen through a new row built by rebuildRows().
    CardRow(CardLook look, std::function<void()> onTap, QWidget* parent)
        : TapArea(std::move(onTap), parent), m_look(std::move(look)) {}

    // Its two lines as drawn (a file's name, then its size and date).
    PaintedAccessibleFace accessibleFace() const override {
        return {m_onTap ? QAccessible::Button : QAccessible::ListItem, m_look.first, m_look.second,
                bool(m_onTap)};
    }
    void accessiblePress() override {
        if (m_onTap) {
            const std::function<void()> tap = m_onTap;
            tap();
        }
    }

    const CardLook& look() const { return m_look; }

protected:
    // Lays out from the outside in: card, lead, trail, then the text in the width that remains,
    // centred vertically as one block. An inset card starts at x = 16 and its content at 28, so
    // the lead covers 28 to 72 and the text starts at 84.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF card = QRectF(rect());
        if (m_look.inset) {
            card = card.adjusted(kCardMarginX, kCardMarginY, -kCardMarginX, -kCardMarginY);
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::cardFor(this));
            painter.drawRoundedRect(card, kCardRadius, kCardRadius);
        }
        const QRectF content = card.adjusted(12, 0, -12, 0);
        const QRectF lead(content.left(), content.center().y() - kLeadSize / 2.0, kLeadSize, kLeadSize);
        if (m_look.lead)
            m_look.lead(painter, lead);
        qreal right = content.right();
        if (m_look.trail) {
            const QRectF trail(right - 36, content.center().y() - 18, 36, 36);
            m_look.trail(painter, trail);
            // The trail takes 36 plus a gap of 8, so the text ends 44 pixels earlier than on a
            // card without one.
            right = trail.left() - 8;
        }
        const qreal left = (m_look.lead ? lead.right() : content.left()) + 12;
        QFont first = font();
        first.setPixelSize(15);
        first.setWeight(QFont::Medium);
        QFont second = font();
        second.setPixelSize(12);
        const QFontMetricsF firstMetrics(first);
        const QFontMetricsF secondMetrics(second);
        // Held at zero or more, since a very narrow row could otherwise give a negative width to
        // the measuring and drawing below.
        const qreal width = qMax<qreal>(0, right - left);
        // The first line, with at most `firstLines` lines cut at the end with an ellipsis.
        QStringList lines;
        QString rest = m_look.first;
        // Lines before the last allowed one are cut wherever the width ends, not at a word, which
        // suits addresses that have no spaces. With two lines allowed, the first takes what fits
        // and the second shows the rest, elided if it is still too long.
        for (int i = 0; i < m_look.firstLines && !rest.isEmpty(); ++i) {
            if (i == m_look.firstLines - 1) {
                lines.append(firstMetrics.elidedText(rest, Qt::ElideRight, width));
                break;
            }
            int take = rest.size();
            // Shortens by one character at a time until the piece fits. It stops at one character
            // even if that is too wide, so `rest` shrinks on each pass.
            while (take > 1 && firstMetrics.horizontalAdvance(rest.left(take)) > width)
                --take;
            lines.append(rest.left(take));
            rest = rest.mid(take);
        }
        // Uses the number of lines really produced: a link that fits on one line is centred as a
        // two-line card, not with a blank line in the middle.
        const qreal blockHeight = lines.size() * firstMetrics.height() + 4 + secondMetrics.height();
        qreal y = content.center().y() - blockHeight / 2;
        painter.setFont(first);
        painter.setPen(m_look.firstColor);
        for (const QString& line : lines) {
            painter.drawText(QRectF(left, y, width, firstMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             line);
            y += firstMetrics.height();
        }
        y += 4;
        painter.setFont(second);
        painter.setPen(m_look.secondColor);
        painter.drawText(QRectF(left, y, width, secondMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         secondMetrics.elidedText(m_look.second, Qt::ElideRight, width));
    }

private:
    CardLook m_look;
};

// The trailing cell while more pages exist: a small spinner.
QWidget* buildMoreCell(QWidget* parent) {
    auto* cell = new QWidget(parent);
    cell->setObjectName(u"moreSpinner"_s);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->addStretch(1);
    layout->addWidget(new PanelSpinner(20, 2, AppColors::primaryFor(parent), cell));
    layout->addStretch(1);
    return cell;
}

}  // namespace

// Creates the bar and the four body views once; from then on _buildBody() only switches between
// them. The views and the list must exist before the first load starts, because _loadData()
// switches the stack before it waits for anything.
MediaListPage::MediaListPage(ProviderContainer& container, MediaListCopy copy, QString chatId, QString title,
                             QString kind, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_copy(std::move(copy))
    , m_chatId(std::move(chatId))
    , m_title(std::move(title))
    , m_kind(std::move(kind))
    , _audioPlayer(std::make_shared<AudioPlayer>()) {
    setObjectName(u"mediaListPage"_s);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::backgroundFor(this));
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The app bar: the back arrow and the centred title.
    m_appBar = new QWidget(this);
    m_appBar->setObjectName(u"mediaListBar"_s);
    m_appBar->setFixedHeight(56);
    m_appBar->setAutoFillBackground(true);
    QPalette barPalette = m_appBar->palette();
    barPalette.setColor(QPalette::Window, AppColors::surfaceFor(this));
    m_appBar->setPalette(barPalette);
    auto* bar = new QGridLayout(m_appBar);
    bar->setContentsMargins(8, 0, 8, 0);
    auto* back = new QPushButton(m_appBar);
    back->setObjectName(u"mediaListBack"_s);
    back->setFlat(true);
    // Only the arrow: no button face under the application's style sheet.
    back->setStyleSheet(u"QPushButton { background: transparent; border: none; }"_s);
    back->setFixedSize(40, 40);
    back->setCursor(Qt::PointingHandCursor);
    back->setAccessibleName(pickText(u"Back"_s, u"返回"_s, u"返回"_s));
    {
        // The pixmap is made in device pixels and drawn in logical ones: at a ratio of 2 it holds
        // 44 by 44 pixels while the painter still works in 22 by 22. The painter is ended before
        // the pixmap is handed to the icon.
        QPixmap arrow(QSize(22, 22) * devicePixelRatioF());
        arrow.setDevicePixelRatio(devicePixelRatioF());
        arrow.fill(Qt::transparent);
        QPainter painter(&arrow);
        paintMediaGlyph(painter, QRectF(0, 0, 22, 22), MediaGlyph::back, AppColors::textPrimaryFor(this));
        painter.end();
        back->setIcon(QIcon(arrow));
        back->setIconSize(QSize(22, 22));
    }
    connect(back, &QPushButton::clicked, this, &MediaListPage::closeRequested);
    auto* titleLabel = new QLabel(m_title, m_appBar);
    titleLabel->setObjectName(u"mediaListTitle"_s);
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);
    titleLabel->setAlignment(Qt::AlignCenter);
    setProfileTextColor(titleLabel, AppColors::textPrimaryFor(this));
    // The title spans the three columns while the arrow shares the first cell with it, so the
    // title is centred on the whole bar and not on the space right of the arrow.
    bar->addWidget(titleLabel, 0, 0, 1, 3, Qt::AlignCenter);
    bar->addWidget(back, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(m_appBar);

    auto* body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    column->addWidget(body, 1);

    m_spinnerView = buildPanelSpinnerView(AppColors::primaryFor(this), body);
    m_spinnerView->setObjectName(u"mediaListSpinner"_s);
    m_stack->addWidget(m_spinnerView);

    m_list = new LazyListView(600, body);
    m_list->setObjectName(u"mediaList"_s);
    setAccessibleNameTexts(m_list, u"Media"_s, u"媒体"_s, u"媒體"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_list);
    // Connected without arguments: _onScroll() reads the offset from the list itself through
    // nearEnd().
    connect(m_list, &LazyListView::offsetChanged, this, [this] { _onScroll(); });

    // The empty state: the kind's icon over "No " and the title.
    m_emptyView = new QWidget(body);
    m_emptyView->setObjectName(u"mediaListEmpty"_s);
    auto* emptyLayout = new QVBoxLayout(m_emptyView);
    emptyLayout->addStretch(1);
    auto* emptyIcon = new QLabel(m_emptyView);
    emptyIcon->setObjectName(u"mediaListEmptyIcon"_s);
    {
        // The folder stands for files and for a kind that matches none of the cases below.
        MediaGlyph glyph = MediaGlyph::folder;
        if (m_kind == media_kind::media)
            glyph = MediaGlyph::photoLibrary;
        else if (m_kind == media_kind::link)
            glyph = MediaGlyph::link;
        else if (m_kind == media_kind::voice)
            glyph = MediaGlyph::mic;
        QPixmap icon(QSize(64, 64) * devicePixelRatioF());
        icon.setDevicePixelRatio(devicePixelRatioF());
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        paintMediaGlyph(painter, QRectF(0, 0, 64, 64), glyph, profileGrey());
        painter.end();
        emptyIcon->setPixmap(icon);
    }
    emptyLayout->addWidget(emptyIcon, 0, Qt::AlignCenter);
    m_emptyText = new QLabel(emptyMediaText(m_title), m_emptyView);
    m_emptyText->setObjectName(u"mediaListEmptyText"_s);
    QFont emptyFont = m_emptyText->font();
    emptyFont.setPixelSize(16);
    m_emptyText->setFont(emptyFont);
    setProfileTextColor(m_emptyText, profileGrey());
    emptyLayout->addSpacing(16);
    emptyLayout->addWidget(m_emptyText, 0, Qt::AlignCenter);
    emptyLayout->addStretch(1);
    m_stack->addWidget(m_emptyView);

    // A first page that failed: the error and its Retry.
    m_errorView = new QWidget(body);
    m_errorView->setObjectName(u"mediaListError"_s);
    auto* errorLayout = new QVBoxLayout(m_errorView);
    errorLayout->addStretch(1);
    auto* errorText = new QLabel(AppLocalizations::current().get(u"loading_failed"), m_errorView);
    errorText->setObjectName(u"mediaListErrorText"_s);
    errorText->setFont(emptyFont);
    setProfileTextColor(errorText, profileGrey());
    errorLayout->addWidget(errorText, 0, Qt::AlignCenter);
    errorLayout->addSpacing(12);
    auto* retryButton = new QPushButton(AppLocalizations::current().get(u"retry"), m_errorView);
    retryButton->setObjectName(u"mediaListRetry"_s);
    retryButton->setCursor(Qt::PointingHandCursor);
    connect(retryButton, &QPushButton::clicked, this, &MediaListPage::retry);
    errorLayout->addWidget(retryButton, 0, Qt::AlignCenter);
    errorLayout->addStretch(1);
    m_stack->addWidget(m_errorView);

    // The end of a clip clears its mark; a stop or a new start is not an end.
    connect(_audioPlayer.get(), &AudioPlayer::stateChanged, this, [this](AudioPlayerState state) {
        // The mark is cleared only if one is set; this also avoids rebuilding the rows for a clip
        // that had none.
        if (state == AudioPlayerState::completed && !m_closing && _isPlaying)
            clearVoiceMark();
    });

    _buildBody();
    fireAndForget(_loadData());
}

MediaListPage::~MediaListPage() {
    // Set first, because a coroutine resumed during the teardown would still find its QPointer
    // valid: Qt clears that only after this body has run.
    m_closing = true;
    // Releasing the player ends any clip; a start still running keeps the handle until it ends.
    disconnect(_audioPlayer.get(), nullptr, this, nullptr);
    // Comes after the disconnect, so a state change raised by the disposal cannot call back into a
    // page that is being destroyed.
    _audioPlayer->dispose();
}

// Does nothing while a load is running, so repeated clicks on Retry send one request.
void MediaListPage::retry() {
    if (_isLoading)
        return;
    fireAndForget(_loadData());
}

// Fetches page 1 and replaces _items with it. A refused answer, an answer without data and an
// exception end the same way: `ok` stays false, and the error view shows if there are no items.
QCoro::Task<void> MediaListPage::_loadData() {
    const QPointer<MediaListPage> self(this);
    _isLoading = true;
    m_firstLoadFailed = false;
    m_lastPageFailed = false;
    // Called after the flags are reset, so a retry swaps the error view for the spinner at once.
    // With items already present the list stays up instead.
    _buildBody();
    bool ok = false;
    ChatMediaResult result;
    try {
        QCoro::Task<api::ApiResponse<ChatMediaResult>> request =
            m_container.read(chatServiceProvider).getChatMedia(m_chatId, m_kind, 1);
        const api::ApiResponse<ChatMediaResult> response = co_await std::move(request);
        // The page may have gone during the wait. `self` is a local of the coroutine and can be
        // tested even then; from here on members may be used only if this check passed. The catch
        // branch needs the same test, as a failure can arrive just as late.
        if (!self || m_closing)
            co_return;
        if (response.isSuccess() && response.data()) {
            ok = true;
            result = *response.data();
        }
    } catch (const std::exception&) {
        if (!self || m_closing)
            co_return;
    }
    // Dropped before _buildBody(), which would otherwise choose the spinner again for an empty
    // result, and before fillView(), which does nothing while it is set.
    _isLoading = false;
    if (ok) {
        _items = result.items;
        _page = 1;
        // Compares what is held with the total the server reports: 30 items of 45 means more to
        // come, and once a second page adds 15, 45 < 45 ends the paging.
        _hasMore = _items.size() < result.total;
    } else {
        m_firstLoadFailed = true;
    }
    _buildBody();
    if (ok)
        fillView();
}

bool MediaListPage::nearEnd() const {
    // If the list can scroll no further than kLoadMoreDistance, this holds even at offset 0.
    // fillView() relies on that to go on loading while the rows do not yet fill the view.
    return m_list->offset() >= m_list->maxOffset() - kLoadMoreDistance;
}

// Unlike fillView(), this ignores m_lastPageFailed: scrolling near the end is how the user asks
// again for a page that failed.
void MediaListPage::_onScroll() {
    if (nearEnd() && !_isLoading && _hasMore)
        fireAndForget(_loadMore());
}

// Loads on without a scroll while the end of the list is near, for example when the first page is
// shorter than the window. After a failed page it stops, so that resizing the window does not send
// the failing request again and again.
void MediaListPage::fillView() {
    if (m_closing || m_lastPageFailed || m_firstLoadFailed || _isLoading || !_hasMore)
        return;
    if (m_stack->currentWidget() == m_list && nearEnd())
        fireAndForget(_loadMore());
}

QCoro::Task<void> MediaListPage::_loadMore() {
    if (_isLoading || !_hasMore)
        co_return;
    const QPointer<MediaListPage> self(this);
    // Set before the first wait, so further scroll signals that arrive meanwhile are turned away
    // by the check above.
    _isLoading = true;
    // _page itself moves only on success, so after a failure the next attempt asks for the same
    // page and none is skipped.
    const qint64 next = _page + 1;
    bool ok = false;
    ChatMediaResult result;
    try {
        QCoro::Task<api::ApiResponse<ChatMediaResult>> request =
            m_container.read(chatServiceProvider).getChatMedia(m_chatId, m_kind, int(next));
        const api::ApiResponse<ChatMediaResult> response = co_await std::move(request);
        if (!self || m_closing)
            co_return;
        if (response.isSuccess() && response.data()) {
            ok = true;
            result = *response.data();
        }
    } catch (const std::exception&) {
        if (!self || m_closing)
            co_return;
    }
    _isLoading = false;
    // On failure the items and _hasMore are left alone: the rows stay, and so does the spinner row
    // at the end.
    m_lastPageFailed = !ok;
    if (!ok)
        co_return;
    _items.append(result.items);
    _page = next;
    _hasMore = _items.size() < result.total;
    // The rows go in before fillView(), which judges by the list's new extent. If the end is still
    // near, that starts the next page, and so on until the view is filled or no page is left.
    rebuildRows();
    fillView();
}

// Items win over the other states: once there are some, the list is shown even during a load or
// after a failed one. The error view is for a failed first page, the empty view for one that
// succeeded without items.
void MediaListPage::_buildBody() {
    if (_isLoading && _items.isEmpty()) {
        m_stack->setCurrentWidget(m_spinnerView);
        return;
    }
    if (!_items.isEmpty()) {
        // The switch must come first, as rebuildRows() returns at once when the list is not the
        // current view.
        m_stack->setCurrentWidget(m_list);
        rebuildRows();
        return;
    }
    m_stack->setCurrentWidget(m_firstLoadFailed ? m_errorView : m_emptyView);
}

// Three tiles share the width left after four gaps: one at each side and two between. Were the gap
// 2, a width of 390 would give (390 - 8) / 3 = 127, with the odd pixel left at the right. The
// lower bound of 1 covers a viewport that has no width yet.
int MediaListPage::tileSize() const {
    const int width = m_list->viewport()->width();
    return qMax(1, (width - 2 * kGridGap - 2 * kGridGap) / 3);
}

// Holds one entry per item, in the order of _items, so the two can be walked with the same index;
// an item without links keeps its place with an empty list.
QList<QStringList> MediaListPage::linkRowsOf() const {
    QList<QStringList> links;
    for (const ChatMediaItem& item : _items)
        links.append(profile_media::extractUrls(item.text().value_or(QString())));
    return links;
}

// Makes the rows anew from _items, the playing mark and the width. Each row has a key built from
// its item's id, or its position in the grid, and a revision that changes when a row with the same
// key must look different.
void MediaListPage::rebuildRows() {
    if (m_stack->currentWidget() != m_list)
        return;
    QList<LazyListView::Row> rows;
    const QPointer<MediaListPage> self(this);
    const QColor detailColor = m_copy.fixedGreyDetail ? fixedDetailGrey() : AppColors::textTertiaryFor(this);
    const QColor primary = AppColors::primaryFor(this);
    const QColor textColor = AppColors::textPrimaryFor(this);
    if (m_kind == media_kind::file) {
        for (const ChatMediaItem& item : std::as_const(_items)) {
            LazyListView::Row row;
            row.key = u"f_"_s + item.id;
            row.estimatedHeight = kCardHeight;
            row.fixedHeight = true;
            // The item is captured by value: the builder may run after _items has grown or been
            // replaced, when a reference into it would dangle.
            row.build = [this, item, detailColor, primary, textColor](QWidget* parent) -> QWidget* {
                CardLook look;
                // A missing name and an empty one both fall back to the text for an unknown file.
                look.first = item.fileName() && !item.fileName()->isEmpty() ? *item.fileName()
                                                                            : m_copy.unknownFileText();
                look.firstColor = textColor;
                look.second =
                    profile_media::fileDetailLine(item.fileSize(), item.senderName, nowListDate(item));
                look.secondColor = detailColor;
                const profile_media::FileIcon icon = profile_media::fileIconFor(item.fileName());
                look.lead = [primary, icon](QPainter& painter, const QRectF& box) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(AppColors::withOpacity(primary, 0.12));
                    painter.drawRoundedRect(box, 10, 10);
                    paintFileGlyph(painter, box.adjusted(10, 10, -10, -10), icon, primary);
                };
                // Left empty unless the copy texts ask for link copying; the card then shows no
                // hand cursor and is announced as a list item.
                std::function<void()> tap;
                if (m_copy.fileTapCopiesLink)
                    tap = [this, item] { downloadFile(item); };
                auto* card = new CardRow(look, tap, parent);
                card->setObjectName(u"fileRow_"_s + item.id);
                return card;
            };
            rows.append(row);
        }
    } else if (m_kind == media_kind::voice) {
        for (const ChatMediaItem& item : std::as_const(_items)) {
            const bool playing = _isPlaying && _playingId == item.id;
            LazyListView::Row row;
            row.key = u"v_"_s + item.id;
            // Flips between 0 and 1 when the mark comes or goes, so starting a clip rebuilds its
            // row and the one that lost the mark, while the others keep their revision.
            row.revision = playing ? 1 : 0;
            row.estimatedHeight = kCardHeight;
            row.fixedHeight = true;
            row.build = [this, item, playing, detailColor, primary, textColor](QWidget* parent) -> QWidget* {
                CardLook look;
                look.first =
                    m_copy.voiceTitle(formatMediaDuration(std::chrono::seconds(item.duration().value_or(0))));
                look.firstColor = textColor;
                look.second = profile_media::senderDetailLine(item.senderName, nowListDate(item));
                look.secondColor = detailColor;
                const QColor onPrimary = AppColors::onPrimaryFor(parent);
                look.lead = [primary, onPrimary, playing](QPainter& painter, const QRectF& box) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(playing ? primary : AppColors::withOpacity(primary, 0.12));
                    painter.drawEllipse(box);
                    paintMediaGlyph(painter, box.adjusted(11, 11, -11, -11),
                                    playing ? MediaGlyph::equaliser : MediaGlyph::mic,
                                    playing ? onPrimary : primary);
                };
                look.trail = [primary, playing](QPainter& painter, const QRectF& box) {
                    paintMediaGlyph(painter, box, playing ? MediaGlyph::stopCircle : MediaGlyph::playCircle,
                                    primary);
                };
                auto* card = new CardRow(
                    look, [this, item] { playVoice(item); }, parent);
                card->setObjectName(u"voiceRow_"_s + item.id);
                card->setProperty("playing", playing);
                return card;
            };
            rows.append(row);
        }
    } else if (m_kind == media_kind::link) {
        const QList<QStringList> links = linkRowsOf();
        for (qsizetype i = 0; i < _items.size(); ++i) {
            const ChatMediaItem& item = _items.at(i);
            const QStringList urls = links.at(i);
            // An item without a link takes no room.
            if (urls.isEmpty())
                continue;
            LazyListView::Row row;
            row.key = u"l_"_s + item.id;
            // Must equal what the builder lays out: fixed rows of kLinkRowHeight plus the margin
            // of 4 above and below. Three links take 3 * kLinkRowHeight + 8.
            row.estimatedHeight = int(urls.size()) * kLinkRowHeight + 2 * kCardMarginY;
            row.fixedHeight = true;
            row.build = [this, item, urls, detailColor](QWidget* parent) -> QWidget* {
                auto* outer = new QWidget(parent);
                outer->setObjectName(u"linkCard_"_s + item.id);
                auto* layout = new QVBoxLayout(outer);
                layout->setContentsMargins(kCardMarginX, kCardMarginY, kCardMarginX, kCardMarginY);
                layout->setSpacing(0);
                auto* card = new QWidget(outer);
                card->setObjectName(u"linkCardBody"_s);
                card->setAttribute(Qt::WA_StyledBackground);
                // The selector names this one widget, so the background and the rounded corners do
                // not pass on to the link rows inside it. The rows are not inset and draw no card
                // of their own.
                card->setStyleSheet(u"#linkCardBody { background: %1; border-radius: %2px; }"_s.arg(
                    AppColors::cardFor(parent).name(QColor::HexArgb), QString::number(kCardRadius)));
                auto* cardLayout = new QVBoxLayout(card);
                cardLayout->setContentsMargins(0, 0, 0, 0);
                cardLayout->setSpacing(0);
                const QColor link = AppColors::linkFor(parent);
                for (qsizetype n = 0; n < urls.size(); ++n) {
                    CardLook look;
                    look.inset = false;
                    look.first = urls.at(n);
                    look.firstLines = 2;
                    look.firstColor = link;
                    look.second = profile_media::senderDetailLine(item.senderName, nowListDate(item));
                    look.secondColor = detailColor;
                    look.lead = [link](QPainter& painter, const QRectF& box) {
                        paintMediaGlyph(painter, box.adjusted(10, 10, -10, -10), MediaGlyph::link, link);
                    };
                    const QString url = urls.at(n);
                    auto* linkRow = new CardRow(
                        look, [this, url] { openUrl(url); }, card);
                    linkRow->setObjectName(u"linkRow_%1_%2"_s.arg(item.id).arg(n));
                    linkRow->setFixedHeight(kLinkRowHeight);
                    cardLayout->addWidget(linkRow);
                }
                layout->addWidget(card);
                return outer;
            };
            rows.append(row);
        }
    } else {
        const int tile = tileSize();
        // Three items to a row: seven items give rows starting at 0, 3 and 6, the last with one
        // tile.
        for (qsizetype start = 0; start < _items.size(); start += 3) {
            LazyListView::Row row;
            QStringList ids;
            for (qsizetype i = start; i < qMin(start + 3, _items.size()); ++i)
                ids.append(_items.at(i).id);
            // The key is the position, not an id, so the ids go into the revision. When a new page
            // completes a last row that held one tile, "g_6" keeps its key but gets another hash
            // and is built again with three.
            row.key = u"g_"_s + QString::number(start);
            // A new width or another set of items builds the row again.
            row.revision = quint64(qHash(ids.join(u'\n'))) ^ (quint64(tile) << 40);
            const bool first = start == 0;
            // Each row carries the gap below its tiles; the first also has one above, which is why
            // its tiles start at kGridGap and the others at 0.
            row.estimatedHeight = tile + kGridGap + (first ? kGridGap : 0);
            row.fixedHeight = true;
            const QList<ChatMediaItem> chunk = _items.mid(start, 3);
            row.build = [this, chunk, tile, first](QWidget* parent) -> QWidget* {
                auto* line = new QWidget(parent);
                line->setObjectName(u"gridRow"_s);
                for (qsizetype i = 0; i < chunk.size(); ++i) {
                    const ChatMediaItem item = chunk.at(i);
                    auto* cell = new MediaTile(
                        item, [this, item] { openMediaPreview(item); }, line);
                    cell->setGeometry(kGridGap + int(i) * (tile + kGridGap), first ? kGridGap : 0, tile,
                                      tile);
                }
                return line;
            };
            rows.append(row);
        }
    }
    if (_hasMore) {
        LazyListView::Row more;
        more.key = u"more"_s;
        // The spinner of 20 with the margins of 12 above and below it in buildMoreCell().
        more.estimatedHeight = 44;
        more.fixedHeight = true;
        more.build = [](QWidget* parent) { return buildMoreCell(parent); };
        rows.append(more);
    }
    m_list->setRows(std::move(rows));
}

void MediaListPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_stack->currentWidget() == m_list) {
        // The tile size is fixed inside the grid's builders, so a new width needs new rows. A
        // larger window may also uncover the end of the list, hence fillView() after it.
        rebuildRows();
        fillView();
    }
}

// ---- actions ----

void MediaListPage::playVoice(const ChatMediaItem& item) {
    fireAndForget(_playVoice(item));
}

// Both fields are reset before the rebuild, because rebuildRows() reads them to decide which row
// is marked.
void MediaListPage::clearVoiceMark() {
    _playingId.reset();
    _isPlaying = false;
    rebuildRows();
}

// Toggles or starts a clip. The item comes by value because the row whose handler passed it may be
// rebuilt during the waits. The mark moves to the new row only once its clip has started; until
// then a clip that was playing before may keep it. An address that may not be loaded ends the call
// without a notice.
QCoro::Task<void> MediaListPage::_playVoice(ChatMediaItem item) {
    const std::optional<QString> url = item.voiceUrl();
    if (!profile_media::isLoadableMediaAddress(url, false))
        co_return;
    const QPointer<MediaListPage> self(this);
    // The handle stays while this start runs, even when the page closes meanwhile.
    const std::shared_ptr<AudioPlayer> player = _audioPlayer;
    // The latest tap wins: a start that a newer tap overtook goes no further.
    const quint64 generation = ++m_voiceGeneration;
    // Tested after each wait. `self` comes first, since the other two read members of the page. If
    // A is tapped and then B, A holds 1 while the counter is 2, so A returns when it resumes and
    // leaves the mark to B.
    const auto superseded = [&] { return !self || m_closing || generation != m_voiceGeneration; };
    // A tap on the marked row is a stop. A clip still being started has no mark yet, so tapping it
    // again starts it over.
    if (_isPlaying && _playingId == item.id) {
        QCoro::Task<engine::MethodResult> stopping = player->stop();
        co_await std::move(stopping);
        if (superseded())
            co_return;
        clearVoiceMark();
        co_return;
    }
    bool failed = false;
    try {
        // Whatever was playing is stopped before the audio setup and the new start, so the shared
        // player does not carry the old clip into the new one.
        QCoro::Task<engine::MethodResult> stopping = player->stop();
        co_await std::move(stopping);
        if (superseded())
            co_return;
        QCoro::Task<void> configuring = configureVoicePlaybackAudio(*player);
        co_await std::move(configuring);
        if (superseded())
            co_return;
        QCoro::Task<engine::MethodResult> playing = player->playUrl(*url);
        const engine::MethodResult started = co_await std::move(playing);
        if (superseded())
            co_return;
        // A start can fail by its result or by an exception; both lead to the same notice below.
        failed = !started.isSuccess();
    } catch (const std::exception&) {
        if (superseded())
            co_return;
        failed = true;
    }
    if (failed) {
        // The player may already have stopped the clip before: no row stays marked.
        clearVoiceMark();
        showNotice(this, playbackFailedText());
        co_return;
    }
    // Set only after the start succeeded, and before the rebuild that reads them, so a clip that
    // could not be started is not shown as playing.
    _playingId = item.id;
    _isPlaying = true;
    rebuildRows();
}

// Saves no file: the address goes to the clipboard and a notice says so. Without an address
// nothing happens and the clipboard keeps its content.
void MediaListPage::downloadFile(const ChatMediaItem& item) {
    const std::optional<QString> url = item.fileUrl();
    if (!url || url->isEmpty())
        return;
    QGuiApplication::clipboard()->setText(*url);
    showNotice(this, pickText(u"File link copied"_s, u"文件链接已复制"_s, u"檔案連結已複製"_s));
}

// Copies the link instead of opening it. Called with one address of an item, as an item with
// several links has a row for each.
void MediaListPage::openUrl(const QString& url) {
    QGuiApplication::clipboard()->setText(url);
    showNotice(this, pickText(u"Link copied"_s, u"链接已复制"_s, u"連結已複製"_s));
}

void MediaListPage::openMediaPreview(const ChatMediaItem& item) {
    if (!item.mediaUrl())
        return;
    openProfileMediaPreview(m_container, m_copy, item);
}

}  // namespace zuvaro::app

#include "moc_media_list_page.cpp"
