/*
 * Shows an emoji and sticker picker with tabs for the emoji table, the favourites and the
 * installed packs, and reports what is picked through one callback. loadData fetches the stored
 * data, then rebuild discards the old pages and tab icons and placePages builds the pages that
 * come into view. Tabs, icons and pages share one index, with emoji at 0 and favourites at 1, and
 * the slide's value is a fractional form of it. A favourite toggle or a return from the store runs
 * loadData again instead of patching tiles.
 */
#include "app/features/chat/widgets/panel_emoji_picker.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/pages/emoji_store_page.h"
#include "app/features/chat/widgets/busy_ring.h"
#include "app/features/chat/widgets/emoji_panel_glyphs.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/utils/panel_text_edit.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/emoji_animations.h"
#include "app/shared/views/emoji_store_rules.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/sticker_image.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

constexpr QColor kHeartRed{0xE5, 0x39, 0x35};
constexpr int kLongPressMs = 500;

// Only the start of the text is tested, so a leading blank makes it fail; choiceForCustomEmoji
// trims the address before it asks.
bool isHttpAddress(const QString& text) {
    return text.startsWith(u"http://", Qt::CaseInsensitive) ||
           text.startsWith(u"https://", Qt::CaseInsensitive);
}

// A square cell of a grid: a child view (an animation, a sticker, a picture) or an emoji drawn
// as text, the heart mark when it is a favourite, a tap and a long press (a held press, or the
// secondary button on the desktop).
class PanelTile : public QWidget {
public:
    // onTap and onLongPress are assigned after construction, so the lambdas here look them up when
    // they run and do nothing if they are still unset.
    PanelTile(QWidget* parent) : QWidget(parent) {
        setCursor(Qt::PointingHandCursor);
        // A button named by its tooltip or text; a reader's press chooses it as a tap does.
        setAccessibleTap(this, [this] {
            if (const std::function<void()> tap = onTap)
                tap();
        });
        m_hold.setSingleShot(true);
        m_hold.setInterval(kLongPressMs);
        QObject::connect(&m_hold, &QTimer::timeout, this, [this] {
            // Clearing the press here makes the release that follows a long press end without a
            // tap.
            m_pressed = false;
            runLongPress();
        });
    }

    QString text;
    bool favourite = false;
    std::function<void()> onTap;
    std::function<void()> onLongPress;
    // Set through setContent; from then on text is no longer painted. The view should already be a
    // child of this tile, since setContent does not reparent it.
    QWidget* content = nullptr;

    // The view lets mouse events through, otherwise it could take the press and neither a tap nor
    // a hold would reach the tile.
    void setContent(QWidget* view) {
        content = view;
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        placeContent();
    }

protected:
    void resizeEvent(QResizeEvent*) override { placeContent(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!text.isEmpty() && !content) {
            QFont font = painter.font();
            font.setPixelSize(24);
            painter.setFont(font);
            painter.setPen(AppColors::textPrimaryFor(this));
            painter.drawText(rect(), Qt::AlignCenter, text);
        }
        if (favourite) {
            // The heart takes 26% of the tile's width but at least 10 px: a 50 px tile gets 13 px,
            // and a 30 px tile gets 10 instead of 7.8.
            const qreal side = qMax(10.0, width() * 0.26);
            paintEmojiPanelGlyph(painter, QRectF(width() - side - 1, 1, side, side),
                                 EmojiPanelGlyph::heartFilled, kHeartRed);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::RightButton) {
            runLongPress();
            return;
        }
        m_pressed = event->button() == Qt::LeftButton;
        // Without a long press handler the timer stays off, so a left press of any length can
        // still end as a tap.
        if (m_pressed && onLongPress)
            m_hold.start();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        m_hold.stop();
        // A tap needs a left press that began on this tile and did not turn into a long press, and
        // a release inside the tile; sliding off before letting go cancels it.
        const bool tapped =
            m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        m_pressed = false;
        if (tapped && onTap) {
            // Calls a copy: the handler may set off a rebuild or replace onTap, and the copy keeps
            // the closure and what it captured alive until it returns.
            const std::function<void()> tap = onTap;
            tap();
        }
    }

private:
    void placeContent() {
        if (content)
            content->setGeometry(rect().adjusted(2, 2, -2, -2));
    }
    // Shared by the hold timer and the right button. It runs a copy of the handler for the same
    // reason as the tap does.
    void runLongPress() {
        if (onLongPress) {
            const std::function<void()> hold = onLongPress;
            hold();
        }
    }

    QTimer m_hold;
    bool m_pressed = false;
};

// A scrolling grid of square cells that builds only the cells in view (and one row more on
// each side) and drops the others, so only what shows is drawn and animated.
class LazyGrid : public QAbstractScrollArea {
public:
    using Factory = std::function<QWidget*(int index, QWidget* parent)>;

    // The factory is kept and called from layoutCells whenever a cell comes into view, so whatever
    // it captures must stay valid as long as the grid. columns must be at least 1, as it is used
    // as a divisor.
    LazyGrid(int count, int columns, int gap, int padding, Factory factory, QWidget* parent)
        : QAbstractScrollArea(parent)
        , m_count(count)
        , m_columns(columns)
        , m_gap(gap)
        , m_padding(padding)
        , m_factory(std::move(factory)) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(u"QAbstractScrollArea { background: transparent; }"_s);
        verticalScrollBar()->setSingleStep(24);
        QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutCells(); });
    }

    // Splits the width left after padding and gaps and drops the remainder: 360 px with 6 columns,
    // gap 8 and padding 10 leaves 300, so 50 px a cell. The lower bound of 1 keeps the stride in
    // layoutCells above zero while the viewport is too narrow.
    int cellSide() const {
        const int usable = viewport()->width() - 2 * m_padding - (m_columns - 1) * m_gap;
        return qMax(1, usable / m_columns);
    }
    // Null for an index that is out of range or whose cell is not built at the moment.
    QWidget* cell(int index) const { return m_cells.value(index); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        layoutCells();
    }
    // layoutCells makes no cells while the grid is hidden, so a grid that was sized before it was
    // shown gets its first ones here.
    void showEvent(QShowEvent* event) override {
        QAbstractScrollArea::showEvent(event);
        layoutCells();
    }
    // Cells get absolute positions from the scroll bar's value, so the deltas are not needed.
    void scrollContentsBy(int, int) override { layoutCells(); }

private:
    // Sets the scroll range, drops the cells outside the window of rows, and creates or moves
    // those inside. It can run again for the same position without harm to the cells: existing
    // ones are reused and placed anew.
    void layoutCells() {
        const int side = cellSide();
        const int rows = (m_count + m_columns - 1) / m_columns;
        const int contentHeight = rows == 0 ? 0 : 2 * m_padding + rows * side + (rows - 1) * m_gap;
        // The range is set before the value is read, because a shrinking range clamps the value
        // and the rows below are worked out from it.
        verticalScrollBar()->setRange(0, qMax(0, contentHeight - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
        const int offset = verticalScrollBar()->value();
        const int stride = side + m_gap;
        // With a stride of 58, padding 10, offset 200 and a viewport 250 high, rows 3 to 7 are in
        // view and the spare row on each side makes it 2 to 8; at 6 columns that is cells 12 to
        // 53, if there are that many. With no items, lastRow and last are both -1 and nothing is
        // built.
        const int firstRow = qMax(0, (offset - m_padding) / stride - 1);
        const int lastRow = qMin(rows - 1, (offset + viewport()->height() - m_padding) / stride + 1);
        const int first = firstRow * m_columns;
        const int last = qMin(m_count - 1, (lastRow + 1) * m_columns - 1);
        for (auto it = m_cells.begin(); it != m_cells.end();) {
            if (it.key() < first || it.key() > last) {
                // Hidden at once but deleted later, so that a cell which is still handling an
                // event is not destroyed under it.
                it.value()->hide();
                it.value()->deleteLater();
                it = m_cells.erase(it);
            } else {
                ++it;
            }
        }
        // The visibility test sits in this loop and not at the top of the function, so the range
        // is still updated and stale cells are still dropped while the grid is hidden.
        for (int i = first; i <= last && isVisible(); ++i) {
            QWidget* cell = m_cells.value(i);
            if (!cell) {
                cell = m_factory(i, viewport());
                m_cells.insert(i, cell);
            }
            const int row = i / m_columns;
            const int column = i % m_columns;
            cell->setGeometry(m_padding + column * stride, m_padding + row * stride - offset, side, side);
            cell->show();
        }
    }

    int m_count;
    int m_columns;
    int m_gap;
    int m_padding;
    Factory m_factory;
    QHash<int, QWidget*> m_cells;
};

QWidget* animationView(const QString& source, bool repeat, bool animate, QWidget* parent) {
    StickerViewOptions options;
    options.source = source;
    options.fit = BoxFit::contain;
    options.repeat = repeat;
    options.animate = animate;
    options.errorBuilder = [](QWidget*, const QString&) -> QWidget* { return nullptr; };
    return new StickerImage(options, parent);
}

class BrokenTile : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withOpacity(AppColors::textSecondaryFor(this), 0.15));
        painter.drawRoundedRect(rect(), 8, 8);
        const QRectF box(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16);
        paintEmojiPanelGlyph(painter, box, EmojiPanelGlyph::brokenImage, AppColors::textSecondaryFor(this));
    }
};

// An empty path and a failed load both end as a BrokenTile, so the favourites grid keeps a visible
// cell that can still be held to drop the favourite.
QWidget* customPicture(const CustomEmojiItem& item, QWidget* parent) {
    const QString source = item.displayPath();
    if (source.isEmpty())
        return new BrokenTile(parent);
    StickerViewOptions options;
    options.source = source;
    options.fit = BoxFit::cover;
    options.errorBuilder = [](QWidget* host, const QString&) -> QWidget* { return new BrokenTile(host); };
    auto* image = new StickerImage(options, parent);
    image->setObjectName(u"custom_emoji_picture"_s);
    return image;
}

// The heart, smiley or pack icon of one tab.
class TabIcon : public QWidget {
public:
    TabIcon(QWidget* parent) : QWidget(parent) {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
        setAccessibleTap(this, [this] {
            if (const std::function<void()> tap = onTap)
                tap();
        });
    }
    bool current = false;
    // Unset for a pack tab, whose picture is a preview child placed on this widget.
    std::optional<EmojiPanelGlyph> glyph;
    QColor glyphColor;
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (current) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::primaryWithOpacity(this, 0.14));
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
        }
        if (glyph)
            paintEmojiPanelGlyph(painter, QRectF(8, 8, 20, 20), *glyph, glyphColor);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
            // The tap may lead to rebuildTabIcons, which retires this very icon; the copy keeps
            // the closure valid until the call returns.
            const std::function<void()> tap = onTap;
            tap();
        }
    }
};

QToolButton* barButton(EmojiPanelGlyph glyph, const QColor& color, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(emojiPanelIcon(glyph, color, 20));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(36, 36);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// Packs a choice into one string whose prefix tells what the rest is: the value x as a custom file
// becomes __custom_emoji__:x. An emoji goes out as its bare text, without a prefix, and a remote
// sticker also brings its pack and sticker ids into the code. The final nullopt is for a kind that
// no case handles.
std::optional<QString> pickerChoiceCode(const PickerChoice& choice) {
    switch (choice.kind) {
        case PickerChoice::Kind::emoji:
            return choice.value;
        case PickerChoice::Kind::deleteKey:
            return kPanelBackspaceCode.toString();
        case PickerChoice::Kind::builtInSticker:
            return u"__builtin_sticker__:"_s + choice.value;
        case PickerChoice::Kind::remoteSticker:
            return EmojiStoreService::encodeRemoteStickerSend(choice.packId, choice.stickerId, choice.value);
        case PickerChoice::Kind::customEmojiUrl:
            return u"__custom_emoji_url__:"_s + choice.value;
        case PickerChoice::Kind::customEmojiFile:
            return u"__custom_emoji__:"_s + choice.value;
    }
    return std::nullopt;
}

PanelEmojiPicker::PanelEmojiPicker(ProviderContainer& container,
                                   std::function<void(const PickerChoice&)> onSelected, int height,
                                   QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_onSelected(std::move(onSelected))
    , m_catalog(BuiltInStickerPacks::all()) {
    setObjectName(u"panel_emoji_picker"_s);
    if (height > 0)
        setFixedHeight(height);
    m_slide = new ClockAnimation(200ms, QEasingCurve::OutCubic, this);
    // Animation steps, tab changes and resizes all go through placePages, so the position of a
    // page is worked out in one place.
    connect(m_slide, &ClockAnimation::valueChanged, this, [this](qreal offset) { placePages(offset); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 1, 0, 0);  // the hairline top border
    outer->setSpacing(0);
    // Index 0 is the loading ring and index 1 the panel. rebuild switches to 1 by number, so the
    // two addWidget calls must keep this order.
    m_state = new QStackedWidget(this);
    outer->addWidget(m_state);

    auto* loading = new QWidget(m_state);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* ring = new BusyRing(24, loading);
    ring->setObjectName(u"emoji_picker_loading"_s);
    loadingLayout->addWidget(ring, 0, Qt::AlignCenter);
    m_state->addWidget(loading);

    auto* panel = new QWidget(m_state);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* topBar = new QWidget(panel);
    topBar->setObjectName(u"emoji_picker_top_bar"_s);
    topBar->setFixedHeight(kTopBarHeight);
    auto* topRow = new QHBoxLayout(topBar);
    topRow->setContentsMargins(6, 3, 6, 3);
    topRow->setSpacing(2);
    QToolButton* store = barButton(EmojiPanelGlyph::shop, AppColors::textSecondaryFor(this),
                                   pickText(u"Emoji Store"_s, u"表情商店"_s, u"表情商店"_s), topBar);
    store->setObjectName(u"emoji_picker_store"_s);
    connect(store, &QToolButton::clicked, this,
            [this] { fireAndForget(openStore(EmojiStorePage::storeTab)); });
    topRow->addWidget(store);
    auto* tabsScroll = new QScrollArea(topBar);
    tabsScroll->setFrameShape(QFrame::NoFrame);
    tabsScroll->setWidgetResizable(true);
    tabsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabsScroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    m_tabRow = new QWidget(tabsScroll);
    auto* tabsRow = new QHBoxLayout(m_tabRow);
    tabsRow->setContentsMargins(0, 0, 0, 0);
    tabsRow->setSpacing(4);
    tabsScroll->setWidget(m_tabRow);
    topRow->addWidget(tabsScroll, 1);
    QToolButton* deleteKey = barButton(EmojiPanelGlyph::backspace, AppColors::textSecondaryFor(this),
                                       pickText(u"Delete"_s, u"删除"_s, u"刪除"_s), topBar);
    deleteKey->setObjectName(u"emoji_picker_delete"_s);
    // The delete key reports without a tick of its own.
    connect(deleteKey, &QToolButton::clicked, this, [this] {
        if (m_onSelected)
            m_onSelected(PickerChoice{PickerChoice::Kind::deleteKey, {}, false, {}, {}, {}});
    });
    topRow->addWidget(deleteKey);
    column->addWidget(topBar);

    // The search entry is no field: it opens the store.
    auto* searchHolder = new QWidget(panel);
    auto* searchHolderRow = new QHBoxLayout(searchHolder);
    searchHolderRow->setContentsMargins(10, 0, 10, 6);
    auto* search = new QPushButton(searchHolder);
    search->setObjectName(u"emoji_picker_search"_s);
    search->setFixedHeight(kSearchHeight);
    search->setCursor(Qt::PointingHandCursor);
    search->setStyleSheet(u"QPushButton { background: %1; border: none; border-radius: 15px; }"_s.arg(
        AppColors::inputBackgroundFor(this).name(QColor::HexArgb)));
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(10, 0, 4, 0);
    searchRow->setSpacing(6);
    auto* searchIcon = new QLabel(search);
    searchIcon->setPixmap(
        emojiPanelIcon(EmojiPanelGlyph::search, AppColors::textSecondaryFor(this), 16).pixmap(16, 16));
    // Lets clicks on the icon through to the search button around it; the text label does the
    // same.
    searchIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    searchRow->addWidget(searchIcon);
    auto* searchText =
        new QLabel(pickText(u"Search Emoji Store"_s, u"搜索表情商店"_s, u"搜尋表情商店"_s), search);
    searchText->setObjectName(u"emoji_picker_search_text"_s);
    searchText->setAttribute(Qt::WA_TransparentForMouseEvents);
    searchText->setStyleSheet(u"color: %1; background: transparent;"_s.arg(
        AppColors::textSecondaryFor(this).name(QColor::HexArgb)));
    searchRow->addWidget(searchText, 1);
    // This button lies inside the search button but takes its own clicks, so a click on it opens
    // myStickersTab and does not also trigger the search button's storeTab.
    auto* mine = new QPushButton(pickText(u"My Emoji"_s, u"我的表情"_s, u"我的表情"_s), search);
    mine->setObjectName(u"emoji_picker_my_emoji"_s);
    mine->setFlat(true);
    mine->setCursor(Qt::PointingHandCursor);
    mine->setStyleSheet(
        // Its own size and weight: the filled buttons' large bold text is not this link's.
        u"QPushButton { color: %1; border: none; background: transparent; padding: 0 8px; font-size: 13px; "
        u"font-weight: 500; }"_s.arg(AppColors::linkFor(this).name(QColor::HexArgb)));
    connect(mine, &QPushButton::clicked, this,
            [this] { fireAndForget(openStore(EmojiStorePage::myStickersTab)); });
    searchRow->addWidget(mine);
    connect(search, &QPushButton::clicked, this,
            [this] { fireAndForget(openStore(EmojiStorePage::storeTab)); });
    searchHolderRow->addWidget(search);
    column->addWidget(searchHolder);

    auto* divider = new QFrame(panel);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: %1;"_s.arg(AppColors::dividerFor(this).name(QColor::HexArgb)));
    column->addWidget(divider);

    m_pageArea = new QWidget(panel);
    m_pageArea->setObjectName(u"emoji_picker_pages"_s);
    column->addWidget(m_pageArea, 1);
    // The bottom safe-area inset: none on the desktop.
    m_state->addWidget(panel);
    m_state->setCurrentIndex(0);
    // The pages are placed by hand and not by a layout, so a resize of the area has to be caught
    // to place them again.
    m_pageArea->installEventFilter(this);

    // Comes last, because the load ends in rebuild, which needs the tab row, the page area and the
    // slide set up above.
    fireAndForget(loadData());
}

PanelEmojiPicker::~PanelEmojiPicker() = default;

// The layout's 1 px top margin stays in either case, so switching the line on or off moves
// nothing.
void PanelEmojiPicker::setTopHairline(bool shown) {
    if (m_topHairline == shown)
        return;
    m_topHairline = shown;
    update();
}

void PanelEmojiPicker::paintEvent(QPaintEvent*) {
    if (!m_topHairline)
        return;
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), AppColors::dividerFor(this));
}

// Worked out afresh on each call, in the order of the installed ids. An id that the catalogue does
// not know gets no tab: ids a, b and c with only a and c known give four tabs, a at index 2 and c
// at index 3. An index may therefore mean another pack after the next load.
QList<PanelEmojiPicker::Tab> PanelEmojiPicker::tabs() const {
    QList<Tab> list{Tab{TabType::emoji, {}}, Tab{TabType::favorites, {}}};
    for (const QString& id : m_installedPackIds) {
        for (const StickerPack& pack : m_catalog) {
            if (pack.id == id) {
                list.append(Tab{TabType::pack, pack});
                break;
            }
        }
    }
    return list;
}

int PanelEmojiPicker::tabCount() const {
    return int(tabs().size());
}

// Null until the first load has finished, as m_pages is empty up to then.
QWidget* PanelEmojiPicker::currentPage() const {
    return m_pages.value(m_currentTab);
}

QCoro::Task<void> PanelEmojiPicker::loadData() {
    // Both tasks are created before the first await. QCoro tasks start when they are called, so
    // the two loads can overlap instead of running one after the other.
    QCoro::Task<EmojiStoreData> dataTask = EmojiStoreService::loadAll();
    QCoro::Task<QList<StickerPack>> catalogTask = EmojiStoreService::loadPackCatalog();
    const EmojiStoreData data = co_await whileAlive(this, std::move(dataTask));
    QList<StickerPack> catalog = co_await whileAlive(this, std::move(catalogTask));
    // Nothing suspends from here to the signal, so ids, favourites, custom emoji and catalogue
    // change together and no tile is built from a mix of old and new data.
    m_installedPackIds = data.installedPackIds;
    m_favoriteCodes = data.favoriteCodes;
    m_customEmojis = data.customEmojis;
    // An empty catalogue falls back to the built-in packs, so installed packs found among those
    // keep their tabs.
    m_catalog = catalog.isEmpty() ? BuiltInStickerPacks::all() : catalog;
    // Has to be set before rebuild, since placePages returns early without it.
    m_loaded = true;
    // A removed pack can leave the index past the end: with index 4 and four tabs left, the picker
    // goes back to the emoji tab.
    if (m_currentTab >= tabCount())
        m_currentTab = 0;
    rebuild();
    Q_EMIT dataLoaded();
}

// Discards the pages and fills the list with empty slots, one for each tab, for placePages to fill
// as they come into view. The old pages are hidden at once but deleted later, because the reload
// may have been started by a handler of one of their tiles.
void PanelEmojiPicker::rebuild() {
    m_state->setCurrentIndex(1);
    for (const QPointer<QWidget>& page : m_pages) {
        if (page) {
            page->hide();
            page->deleteLater();
        }
    }
    m_pages.clear();
    for (int i = 0; i < tabCount(); ++i)
        m_pages.append(nullptr);
    rebuildTabIcons();
    // The value jumps here without a slide. placePages is called as well, so the page gets built
    // even if the value was already this index and no change is signalled.
    m_slide->setValue(m_currentTab);
    placePages(m_currentTab);
}

// Marks the current tab by making the whole row anew, so m_currentTab must be set before the call.
void PanelEmojiPicker::rebuildTabIcons() {
    // The constructor gives m_tabRow a QHBoxLayout, which is what makes this cast valid.
    auto* row = static_cast<QHBoxLayout*>(m_tabRow->layout());
    while (QLayoutItem* item = row->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so the icon is retired separately,
        // and later, because a tap on it may be what led here. The trailing stretch has no widget
        // and needs just the item deleted.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QList<Tab> list = tabs();
    const AppLanguage language = AppLocalizations::currentLanguage();
    for (int i = 0; i < list.size(); ++i) {
        auto* icon = new TabIcon(m_tabRow);
        icon->setObjectName(u"emoji_picker_tab_%1"_s.arg(i));
        const bool current = i == m_currentTab;
        icon->current = current;
        switch (list[i].type) {
            case TabType::emoji:
                setAccessibleNameTexts(icon, u"Emoji"_s, u"表情"_s, u"表情"_s);
                icon->glyph = EmojiPanelGlyph::smiley;
                icon->glyphColor = current ? AppColors::linkFor(this) : AppColors::textSecondaryFor(this);
                break;
            case TabType::favorites:
                setAccessibleNameTexts(icon, u"Favorites"_s, u"收藏"_s, u"收藏"_s);
                icon->glyph = EmojiPanelGlyph::heart;
                icon->glyphColor = current ? kHeartRed : AppColors::textSecondaryFor(this);
                break;
            case TabType::pack: {
                icon->setToolTip(list[i].pack.localizedName(language));
                // current is passed as repeat, so the preview of the selected pack is asked to
                // loop and the others are not.
                QWidget* preview = animationView(list[i].pack.previewFile, current, true, icon);
                preview->setObjectName(u"emoji_picker_tab_preview"_s);
                preview->setAttribute(Qt::WA_TransparentForMouseEvents);
                preview->setGeometry(7, 7, 22, 22);
                break;
            }
        }
        icon->onTap = [this, i] {
            GlobalHaptics::selection();
            goToTab(i);
        };
        row->addWidget(icon);
    }
    row->addStretch(1);
}

// Ignores an index out of range, so a swipe beyond the first or the last tab has no effect.
// m_currentTab is set before the icons are redone, because they read it.
void PanelEmojiPicker::goToTab(int index) {
    if (index < 0 || index >= tabCount())
        return;
    const bool changed = index != m_currentTab;
    m_currentTab = index;
    if (changed)
        rebuildTabIcons();
    // The page is made before the slide starts, so it is ready when it comes into view. The
    // m_loaded test also guards the slot: m_pages has no entries before the first load.
    if (!m_pages.value(index) && m_loaded) {
        QWidget* page = buildPage(index);
        m_pages[index] = page;
    }
    m_slide->animateTo(index);
    // If no animation is running after animateTo, for example with no distance to cover, no
    // further step will place the pages, so it is done here.
    if (!m_slide->isRunning())
        placePages(m_slide->value());
}

// Shows the one or two pages that the offset covers and hides the rest. At offset 1.25 and a width
// of 400, page 1 sits at x = -100 and page 2 at x = 300; at exactly 1, page 2 stays hidden. A
// slide across several tabs also builds the pages that come into view on the way.
void PanelEmojiPicker::placePages(qreal offset) {
    if (!m_loaded)
        return;
    const int width = m_pageArea->width();
    const int height = m_pageArea->height();
    const int first = int(std::floor(offset));
    for (int i = 0; i < m_pages.size(); ++i) {
        // The pages the slide passes over show while it runs; the others wait unbuilt or hidden.
        const bool inView = i == first || (i == first + 1 && offset > first);
        if (inView && !m_pages[i])
            m_pages[i] = buildPage(i);
        if (!m_pages[i])
            continue;
        if (inView) {
            m_pages[i]->setGeometry(qRound((i - offset) * width), 0, width, height);
            m_pages[i]->show();
        } else {
            m_pages[i]->hide();
        }
    }
}

// Uses the slide's present value and not the current tab, so a resize during a slide does not make
// the pages jump to its end. The event is then handed on and not swallowed.
bool PanelEmojiPicker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == m_pageArea)
        placePages(m_slide->value());
    return QWidget::eventFilter(watched, event);
}

void PanelEmojiPicker::wheelEvent(QWheelEvent* event) {
    // A sideways swipe on a touchpad moves to the next or the previous tab.
    const int dx = event->angleDelta().x();
    // Qt gives angleDelta in eighths of a degree, so 60 is 7.5 degrees, and the sideways part must
    // also exceed the vertical one: (-80, 30) goes to the next tab, while (-80, 90) is left to the
    // base class.
    if (qAbs(dx) >= 60 && qAbs(dx) > qAbs(event->angleDelta().y())) {
        goToTab(m_currentTab + (dx < 0 ? 1 : -1));
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

// Builds the grid for one tab and leaves it hidden; placePages gives it its geometry and shows it,
// and the LazyGrid makes its cells then. The index is not checked here, so it must fit the present
// tabs.
QWidget* PanelEmojiPicker::buildPage(int index) {
    const QList<Tab> list = tabs();
    QWidget* page = nullptr;
    switch (list[index].type) {
        case TabType::emoji:
            page = buildEmojiGrid();
            break;
        case TabType::favorites:
            page = buildFavoritesGrid();
            break;
        case TabType::pack:
            page = buildPackGrid(list[index].pack);
            break;
    }
    page->setObjectName(u"emoji_picker_page_%1"_s.arg(index));
    page->setParent(m_pageArea);
    page->hide();
    return page;
}

// The common end of taps on emoji, stickers and custom pictures. choice refers into the tile's
// closure, which stays alive because the tile calls a copy of its handler. An animated emoji is
// also noted as recent once the callback has returned; the other kinds are not.
void PanelEmojiPicker::choose(const PickerChoice& choice) {
    GlobalHaptics::selection();
    if (m_onSelected)
        m_onSelected(choice);
    if (choice.kind == PickerChoice::Kind::emoji && choice.isAnimated)
        EmojiStoreService::addRecentEmoji(choice.value);
}

QWidget* PanelEmojiPicker::buildEmojiGrid() {
    const QList<AnimatedEmoji>& table = EmojiAnimations::emojis();
    // The factory runs after this function has returned and reads the table by reference, so that
    // list must stay in place as long as the grid does.
    auto factory = [this, &table](int index, QWidget* parent) -> QWidget* {
        const AnimatedEmoji& row = table.at(index);
        auto* tile = new PanelTile(parent);
        tile->setObjectName(u"emoji_tile"_s);
        tile->setProperty("choiceValue", row.emoji);
        tile->setToolTip(row.name);
        tile->setContent(animationView(EmojiAnimations::getPath(row.file), true, true, tile));
        // The heart is fixed when the tile is made; a toggle becomes visible because loadData
        // rebuilds the pages.
        tile->favourite = m_favoriteCodes.contains(EmojiStoreService::favoriteCodeForEmoji(row.emoji));
        const PickerChoice choice{PickerChoice::Kind::emoji, row.emoji, true, {}, {}, {}};
        tile->onTap = [this, choice] { choose(choice); };
        const QString emoji = row.emoji;
        tile->onLongPress = [this, emoji] { fireAndForget(toggleEmojiFavorite(emoji)); };
        return tile;
    };
    return new LazyGrid(int(table.size()), 6, 8, 10, factory, m_pageArea);
}

// Cell 0 is the Create tile, so each code sits one cell further on: three codes make four cells,
// and cell 3 shows codes.at(2). The codes are copied so that the cell count and the list that the
// factory reads stay in step.
QWidget* PanelEmojiPicker::buildFavoritesGrid() {
    const QStringList codes = m_favoriteCodes;
    auto factory = [this, codes](int index, QWidget* parent) -> QWidget* {
        auto* tile = new PanelTile(parent);
        if (index == 0) {
            tile->setObjectName(u"emoji_create_tile"_s);
            auto* body = new QWidget(tile);
            auto* column = new QVBoxLayout(body);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(2);
            auto* icon = new QLabel(body);
            icon->setPixmap(emojiPanelIcon(EmojiPanelGlyph::addPhoto, AppColors::textSecondaryFor(this), 20)
                                .pixmap(20, 20));
            column->addWidget(icon, 0, Qt::AlignHCenter);
            auto* label = new QLabel(pickText(u"Create"_s, u"制作"_s, u"製作"_s), body);
            QFont font = label->font();
            font.setPixelSize(11);
            label->setFont(font);
            label->setStyleSheet(
                u"color: %1;"_s.arg(AppColors::textSecondaryFor(this).name(QColor::HexArgb)));
            column->addWidget(label, 0, Qt::AlignHCenter);
            column->setAlignment(Qt::AlignCenter);
            tile->setContent(body);
            tile->onTap = [this] { fireAndForget(openStore(EmojiStorePage::createTab)); };
            return tile;
        }
        const QString code = codes.at(index - 1);
        tile->setObjectName(u"favorite_tile"_s);
        tile->setProperty("favoriteCode", code);
        if (EmojiStoreService::isEmojiFavoriteCode(code)) {
            const QString emoji = EmojiStoreService::emojiFromFavoriteCode(code);
            // An emoji without an entry in the animation table is drawn as text, and its tap and
            // hold work the same way.
            if (const std::optional<AnimatedEmoji> entry = EmojiAnimations::findByEmoji(emoji))
                tile->setContent(animationView(EmojiAnimations::getPath(entry->file), true, true, tile));
            else
                tile->text = emoji;
            tile->favourite = true;
            const PickerChoice choice{PickerChoice::Kind::emoji, emoji, true, {}, {}, {}};
            tile->onTap = [this, choice] { choose(choice); };
            tile->onLongPress = [this, emoji] { fireAndForget(toggleEmojiFavorite(emoji)); };
        } else if (EmojiStoreService::isCustomFavoriteCode(code)) {
            const QString id = EmojiStoreService::customIdFromFavoriteCode(code);
            // A custom code whose item is not in m_customEmojis leaves a blank tile without a tap
            // or a hold, and the cells after it keep their index.
            const auto found = std::find_if(m_customEmojis.cbegin(), m_customEmojis.cend(),
                                            [&id](const CustomEmojiItem& item) { return item.id == id; });
            if (found != m_customEmojis.cend()) {
                // A copy, since the tap handler is called long after this search and
                // m_customEmojis is replaced on each load.
                const CustomEmojiItem item = *found;
                tile->setContent(customPicture(item, tile));
                tile->favourite = true;
                tile->onTap = [this, item] {
                    // No choice means that the item has neither a web address nor a file inside
                    // the custom emoji folder; the tap then does nothing.
                    if (const std::optional<PickerChoice> choice = choiceForCustomEmoji(item))
                        choose(*choice);
                };
                tile->onLongPress = [this, id] { fireAndForget(toggleCustomFavorite(id)); };
            }
        }
        return tile;
    };
    return new LazyGrid(int(codes.size()) + 1, 5, 10, 10, factory, m_pageArea);
}

// Tries the cases in order: a remote file, a bundled sticker path, then a file named in the emoji
// table, which is sent as its emoji. position serves the remote case alone, where it helps to form
// the sticker id. A file that fits none of them yields the table's first emoji, or an empty value
// when the table is empty.
PickerChoice PanelEmojiPicker::choiceForPackFile(const QString& packId, const QString& file, int position) {
    if (EmojiStoreService::isRemoteStickerFile(file)) {
        return PickerChoice{PickerChoice::Kind::remoteSticker,
                            EmojiStoreService::canonicalRemoteStickerUrl(file),
                            false,
                            packId,
                            EmojiStoreService::stickerIdFromFile(file, position),
                            u"gif"_s};
    }
    if (file.startsWith(u"assets/stickers/")) {
        return PickerChoice{PickerChoice::Kind::builtInSticker,
                            EmojiStoreService::resolveStickerDisplayPath(file),
                            false,
                            {},
                            {},
                            {}};
    }
    const QList<AnimatedEmoji>& table = EmojiAnimations::emojis();
    for (const AnimatedEmoji& row : table) {
        if (row.file == file)
            return PickerChoice{PickerChoice::Kind::emoji, row.emoji, true, {}, {}, {}};
    }
    return PickerChoice{
        PickerChoice::Kind::emoji, table.isEmpty() ? QString() : table.first().emoji, true, {}, {}, {}};
}

// A web address wins over a local file when the item has both, and an item with neither usable
// gives nullopt, which the caller must check for.
std::optional<PickerChoice> PanelEmojiPicker::choiceForCustomEmoji(const CustomEmojiItem& item) {
    const QString url = item.remoteUrl.value_or(QString()).trimmed();
    if (isHttpAddress(url))
        return PickerChoice{PickerChoice::Kind::customEmojiUrl, url, false, {}, {}, {}};
    // A file leaves this machine only from the folder of the user's own custom emoji.
    QString canonical;
    // The choice carries canonical, the path filled in by the folder check, and not item.path, so
    // later steps work with the path that the check produced.
    if (!item.path.isEmpty() &&
        emoji_store_rules::liesInsideFolder(item.path, EmojiStoreService::customEmojiFolder(), &canonical))
        return PickerChoice{PickerChoice::Kind::customEmojiFile, canonical, false, {}, {}, {}};
    return std::nullopt;
}

QWidget* PanelEmojiPicker::buildPackGrid(const StickerPack& pack) {
    // pack is copied into the factory: buildPage passes an entry of a local list, which is gone by
    // the time the first cells are made.
    auto factory = [this, pack](int index, QWidget* parent) -> QWidget* {
        const QString& file = pack.stickerFiles.at(index);
        auto* tile = new PanelTile(parent);
        const PickerChoice choice = choiceForPackFile(pack.id, file, index);
        tile->setProperty("choiceValue", choice.value);
        tile->onTap = [this, choice] { choose(choice); };
        // A sticker reads as its pack and its place in it.
        tile->setAccessibleName(pack.localizedName(AppLocalizations::currentLanguage()) + u' ' +
                                QString::number(index + 1));
        if (choice.kind == PickerChoice::Kind::emoji) {
            // The file is drawn as it is, even when the table does not know it.
            tile->setObjectName(u"emoji_tile"_s);
            tile->setContent(animationView(EmojiAnimations::getPath(file), true, true, tile));
            tile->favourite = m_favoriteCodes.contains(EmojiStoreService::favoriteCodeForEmoji(choice.value));
            const QString emoji = choice.value;
            tile->onLongPress = [this, emoji] { fireAndForget(toggleEmojiFavorite(emoji)); };
        } else {
            tile->setObjectName(u"sticker_tile"_s);
            // A bundled sticker is drawn from its resolved path and a remote one from the entry as
            // the pack lists it, while the remote choice carries the canonical address. Tiles of
            // this branch get no hold handler, so holding them toggles nothing.
            const QString source = choice.kind == PickerChoice::Kind::builtInSticker ? choice.value : file;
            tile->setContent(animationView(source, true, true, tile));
        }
        return tile;
    };
    return new LazyGrid(int(pack.stickerFiles.size()), 6, 8, 10, factory, m_pageArea);
}

// The emoji is taken by value, because the coroutine may go on after the tile that started it is
// gone. The reload waits for the toggle to finish, so that it reads the changed list.
QCoro::Task<void> PanelEmojiPicker::toggleEmojiFavorite(QString emoji) {
    co_await whileAlive(this, EmojiStoreService::toggleFavoriteEmoji(emoji));
    co_await loadData();
}

// Works as toggleEmojiFavorite does, with the item's id in place of the emoji.
QCoro::Task<void> PanelEmojiPicker::toggleCustomFavorite(QString id) {
    co_await whileAlive(this, EmojiStoreService::toggleFavoriteCustom(id));
    co_await loadData();
}

// Opens the store page on the given tab and waits for its result. The shop button, the search
// entry, My Emoji and the Create tile all lead here, so a further click while a page is open is
// dropped, along with the tab it asked for.
QCoro::Task<void> PanelEmojiPicker::openStore(int tab) {
    if (m_storeOpen)
        co_return;
    m_storeOpen = true;
    // A host drawn above the pages (the composer's floating card) steps aside meanwhile.
    Q_EMIT storePageShown(true);
    // The builder captures the container and the tab but not this, so making the page does not
    // depend on the picker itself.
    ProviderContainer* container = &m_container;
    std::function<QWidget*(PageCloser)> builder = [container, tab](PageCloser close) -> QWidget* {
        return new EmojiStorePage(*container, tab, std::move(close));
    };
    QString name = u"/emoji-store"_s;
    router::Router& router = m_container.read(appRouterProvider);
    QCoro::Task<std::optional<QVariant>> push =
        pushPageForResult(router, std::move(name), std::move(builder));
    co_await whileAlive(this, std::move(push));
    // The guard is lifted and the host told before the reload, so neither waits for the data. The
    // reload then picks up packs, favourites and custom emoji that were changed in the store.
    m_storeOpen = false;
    Q_EMIT storePageShown(false);
    co_await loadData();
}

}  // namespace zuvaro::app

#include "moc_panel_emoji_picker.cpp"
