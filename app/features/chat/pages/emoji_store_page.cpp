/*
 * Shows a three-tab sticker store and edits the user's installed packs, favourites and custom
 * emoji. The constructor builds the frame, shows a spinner and starts loadData, which fills the
 * page's fields from EmojiStoreService and then rebuilds the tabs from them. Handlers that change
 * stored data do so through the service and then await loadData again, so what is on screen comes
 * from what was read back and not from a local edit. Organize mode and the selection live in the
 * page alone and redraw just the Create tab. Rows are thrown away and built anew on each rebuild,
 * so their handlers capture ids or packs by value, and old widgets are deleted later because a
 * rebuild can start inside one of their own signals.
 */
#include "app/features/chat/pages/emoji_store_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/widgets/busy_ring.h"
#include "app/features/chat/widgets/emoji_panel_glyphs.h"
#include "app/features/chat/widgets/reorder_column.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/sticker_image.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr QColor kStoreRed{0xE5, 0x39, 0x35};
constexpr int kSheetHeight = 420;

QString packCountText(int n) {
    return pickText(u"%1 stickers"_s, u"%1 个表情"_s, u"%1 個表情"_s).arg(n);
}

// A sticker file drawn fitted in a square, animated and repeating; a failure draws nothing.
QWidget* stickerPreview(const QString& file, int side, QWidget* parent) {
    StickerViewOptions options;
    options.source = file;
    options.width = side;
    options.height = side;
    options.fit = BoxFit::contain;
    options.repeat = true;
    options.animate = true;
    // Without a widget from the builder the square stays blank but keeps its fixed size, so the
    // row or grid around it does not shift.
    options.errorBuilder = [](QWidget*, const QString&) -> QWidget* { return nullptr; };
    auto* image = new StickerImage(options, parent);
    image->setFixedSize(side, side);
    // Presses fall through to the parent, so a tap on the picture inside a TapCard still counts as
    // a tap on the card.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    return image;
}

// A broken-image sign on a tinted square.
class BrokenPicture : public QWidget {
public:
    BrokenPicture(int side, int glyph, QWidget* parent) : QWidget(parent), m_glyph(glyph) {
        setObjectName(u"broken_picture"_s);
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withOpacity(AppColors::textSecondaryFor(this), 0.15));
        painter.drawRoundedRect(rect(), 8, 8);
        // Centres the glyph with equal space on both sides: a side of 42 with a glyph of 16 starts
        // at (42 - 16) / 2.0 = 13. Dividing by 2.0 keeps the half pixel when the difference is
        // odd.
        const QRectF box((width() - m_glyph) / 2.0, (height() - m_glyph) / 2.0, m_glyph, m_glyph);
        paintEmojiPanelGlyph(painter, box, EmojiPanelGlyph::brokenImage, AppColors::textSecondaryFor(this));
    }

private:
    int m_glyph;
};

// A custom emoji's picture, cropped to fill with rounded corners, from the folder of our own
// copies or an http(s) address only; a broken-image sign otherwise and on failure.
QWidget* customEmojiPicture(const CustomEmojiItem& item, int side, int radius, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setFixedSize(side, side);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An empty path means there is nothing to show, so the sign is placed directly and no
    // StickerImage is made. That early return also skips the mask below, as BrokenPicture paints
    // its own rounded corners.
    const QString source = item.displayPath();
    if (source.isEmpty()) {
        (new BrokenPicture(side, 16, box))->move(0, 0);
        return box;
    }
    StickerViewOptions options;
    options.source = source;
    options.width = side;
    options.height = side;
    options.fit = BoxFit::cover;
    // The side is captured by value because the builder can run after this function has returned.
    options.errorBuilder = [side](QWidget* host, const QString&) -> QWidget* {
        return new BrokenPicture(side, 16, host);
    };
    auto* image = new StickerImage(options, box);
    image->setObjectName(u"custom_emoji_picture"_s);
    image->setGeometry(0, 0, side, side);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    // The mask clips the whole box, so the picture and also a sign put in its place on failure get
    // the rounded corners. A region mask either keeps or drops a pixel, so the corner edge is not
    // smoothed.
    box->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    return box;
}

QToolButton* iconButton(EmojiPanelGlyph glyph, const QColor& color, int size, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(emojiPanelIcon(glyph, color, size));
    button->setIconSize(QSize(size, size));
    // Leaves 8 pixels around the icon on each side as a larger target: an icon of 20 gives a
    // button of 36. The colour is drawn into the icon, so a change of state needs a new icon.
    button->setFixedSize(size + 16, size + 16);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A card that reports a tap anywhere outside its own buttons.
class TapCard : public QWidget {
public:
    explicit TapCard(QWidget* parent) : QWidget(parent) {
        // A plain QWidget subclass does not paint a style sheet background without this attribute.
        // The selector names the object, so the rule does not reach the children; giving a card
        // another object name would lose its background.
        setAttribute(Qt::WA_StyledBackground);
        setObjectName(u"store_card"_s);
        setStyleSheet(u"#store_card { background: %1; border-radius: 14px; }"_s.arg(
            AppColors::cardFor(parent).name(QColor::HexArgb)));
    }
    std::function<void()> onTap;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        m_pressed = event->button() == Qt::LeftButton;
        // Accepting the press makes this card the receiver of the matching release and keeps the
        // event from going on to its parent.
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A tap needs a left press on the card and a release still inside it, so sliding off
        // before letting go cancels it.
        const bool tapped = m_pressed && rect().contains(event->position().toPoint());
        m_pressed = false;
        event->accept();
        if (tapped && onTap) {
            // The handler may replace onTap or rebuild the list that holds this card. Calling a
            // copy keeps the running function alive, and no member is touched after the call.
            const std::function<void()> tap = onTap;
            tap();
        }
    }

private:
    bool m_pressed = false;
};

QLabel* textLabel(const QString& text, int pixelSize, const QColor& color, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    // HexArgb writes the alpha too, which a plain colour name would drop. The transparent
    // background lets the card's own colour show behind the text.
    label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(color.name(QColor::HexArgb)));
    return label;
}

// A hint that wraps in a narrow window instead of widening its card past the list's edge.
QLabel* wrappingHint(QLabel* label) {
    label->setWordWrap(true);
    return label;
}

QScrollArea* scrollingPage(QWidget* body, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport, so labels wrap and nothing needs to scroll
    // sideways; that is why the horizontal bar can be off. The scroll area takes ownership of the
    // body, so callers may pass a widget without a parent.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    return scroll;
}

// Empties a layout before it is filled again. It handles widgets and stretches, which is what the
// page puts in these layouts directly; widgets inside a nested layout item would not be deleted
// here.
void clearLayout(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop because the caller may be a click handler of a
            // button inside this very widget, as with Organize. Hiding at once keeps the old row
            // from showing beside the new one until then.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// Tonal buttons with text of their own size: the filled buttons' large bold text made the Create
// tab's row of three wider than the window in English. The radius stays within half the height,
// past which a style sheet draws square corners.
QString tonal(const QWidget* context) {
    // The colours are turned into text here, so a button keeps the ones it was built with until it
    // gets a new style sheet. HexArgb is needed for the faint background, whose opacity a plain
    // colour name would lose.
    return u"QPushButton { background: %1; color: %2; border: none; border-radius: 12px; padding: 6px 10px; "
           u"font-size: 12px; font-weight: 600; }"
           u"QPushButton:disabled { color: %3; }"_s.arg(
               AppColors::primaryWithOpacity(context, 0.14).name(QColor::HexArgb),
               AppColors::primaryFor(context).name(QColor::HexArgb),
               AppColors::textTertiaryFor(context).name(QColor::HexArgb));
}

}  // namespace

// The catalogue starts with the built-in packs, so it is usable before the first load has
// finished. An empty close callback is allowed: closePage then goes through the router.
EmojiStorePage::EmojiStorePage(ProviderContainer& container, int initialTab, PageCloser close,
                               QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_close(std::move(close))
    , m_catalog(BuiltInStickerPacks::all()) {
    setObjectName(u"EmojiStorePage"_s);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 12, 0);
    QToolButton* back = iconButton(EmojiPanelGlyph::back, AppColors::textPrimaryFor(this), 22, bar);
    back->setObjectName(u"store_back"_s);
    connect(back, &QToolButton::clicked, this, &EmojiStorePage::closePage);
    barRow->addWidget(back);
    QLabel* title = textLabel(pickText(u"Sticker Store"_s, u"表情商店"_s, u"表情商店"_s), 17,
                              AppColors::textPrimaryFor(this), true, bar);
    title->setObjectName(u"store_title"_s);
    barRow->addWidget(title, 1, Qt::AlignCenter);
    // Balances the back button, which is 22 + 16 = 38 pixels wide, so the title stays near the
    // middle of the bar and not of the space left over.
    barRow->addSpacing(back->width());
    column->addWidget(bar);

    m_tabBar = new QTabBar(this);
    m_tabBar->setObjectName(u"store_tabs"_s);
    m_tabBar->setExpanding(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->addTab(pickText(u"Store"_s, u"商店"_s, u"商店"_s));
    m_tabBar->addTab(pickText(u"My Stickers"_s, u"我的表情"_s, u"我的表情"_s));
    m_tabBar->addTab(pickText(u"Create"_s, u"制作表情"_s, u"製作表情"_s));
    column->addWidget(m_tabBar);

    // Page 0 is the spinner and page 1 the tabs. loadData switches by these numbers, so the order
    // of the two addWidget calls matters.
    m_body = new QStackedWidget(this);
    auto* spinnerBox = new QWidget(m_body);
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    auto* ring = new BusyRing(28, spinnerBox);
    ring->setObjectName(u"store_loading"_s);
    spinnerLayout->addWidget(ring, 0, Qt::AlignCenter);
    m_body->addWidget(spinnerBox);

    // The pages must be added in the order of the tab bar's entries, because the bar's index is
    // passed straight on as the page index.
    m_tabs = new QStackedWidget(m_body);
    // Store tab: the search field over the pack cards.
    auto* storePage = new QWidget(m_tabs);
    auto* storeColumn = new QVBoxLayout(storePage);
    storeColumn->setContentsMargins(12, 12, 12, 0);
    storeColumn->setSpacing(10);
    m_search = new QLineEdit(storePage);
    m_search->setObjectName(u"store_search"_s);
    m_search->setPlaceholderText(pickText(u"Search sticker packs"_s, u"搜索表情包"_s, u"搜尋表情包"_s));
    m_search->setAccessibleName(m_search->placeholderText());
    m_search->addAction(emojiPanelIcon(EmojiPanelGlyph::search, AppColors::textSecondaryFor(this), 18),
                        QLineEdit::LeadingPosition);
    m_search->setFixedHeight(38);
    m_search->setStyleSheet(
        u"QLineEdit { background: %1; border: none; border-radius: 10px; padding: 0 8px; }"_s.arg(
            AppColors::inputBackgroundFor(this).name(QColor::HexArgb)));
    // Each edit of the search text rebuilds the pack cards from the catalogue in memory, without a
    // new load.
    connect(m_search, &QLineEdit::textChanged, this, &EmojiStorePage::rebuildStoreList);
    storeColumn->addWidget(m_search);
    auto* storeBody = new QWidget;
    m_storeList = new QVBoxLayout(storeBody);
    m_storeList->setContentsMargins(0, 0, 0, 12);
    m_storeList->setSpacing(8);
    storeColumn->addWidget(scrollingPage(storeBody, storePage), 1);
    m_tabs->addWidget(storePage);

    auto* myPacksPage = new QWidget(m_tabs);
    m_myPacksHolder = new QVBoxLayout(myPacksPage);
    m_myPacksHolder->setContentsMargins(0, 0, 0, 0);
    m_tabs->addWidget(myPacksPage);

    auto* customPage = new QWidget(m_tabs);
    m_customHolder = new QVBoxLayout(customPage);
    m_customHolder->setContentsMargins(0, 0, 0, 0);
    m_tabs->addWidget(customPage);

    m_body->addWidget(m_tabs);
    column->addWidget(m_body, 1);

    // Connected after the tabs exist, so the change of current tab that the first addTab causes
    // does not reach the stack.
    connect(m_tabBar, &QTabBar::currentChanged, m_tabs, &QStackedWidget::setCurrentIndex);
    // An index outside 0 to 2 opens the store tab.
    setCurrentTab(initialTab >= 0 && initialTab <= 2 ? initialTab : storeTab);
    // The spinner is chosen before the load starts, because loadData ends by switching to page 1
    // and must have the last word.
    m_body->setCurrentIndex(0);
    fireAndForget(loadData());
}

// The sheet's buttons act on this page, so a sheet that is still open is dismissed together with
// it.
EmojiStorePage::~EmojiStorePage() {
    if (m_packSheet)
        m_packSheet->dismiss();
}

ModalBottomSheet* EmojiStorePage::packSheet() const {
    return m_packSheet.data();
}

int EmojiStorePage::currentTab() const {
    return m_tabBar->currentIndex();
}

// Sets both widgets directly: the tab bar sends no signal when the index is already current, so
// the stack cannot rely on the connection alone.
void EmojiStorePage::setCurrentTab(int index) {
    m_tabBar->setCurrentIndex(index);
    m_tabs->setCurrentIndex(index);
}

void EmojiStorePage::closePage() {
    if (m_close) {
        // The callback may destroy this page and m_close with it, so a local copy is what runs.
        // The nullopt says that the page closes without a result.
        const PageCloser close = m_close;
        close(std::nullopt);
        return;
    }
    // Without a callback the page was opened as a route; it pops only if the router has something
    // to return to.
    router::Router& router = m_container.read(appRouterProvider);
    if (router.canPop())
        router.pop();
}

// Looks up each stored id in the catalogue and keeps the stored order, which is the user's own. An
// id that the catalogue does not know is left out here but stays in m_installedPackIds, so this
// list can be shorter than the stored one.
QList<StickerPack> EmojiStorePage::installedPacks() const {
    QList<StickerPack> packs;
    for (const QString& id : m_installedPackIds) {
        for (const StickerPack& pack : m_catalog) {
            if (pack.id == id) {
                packs.append(pack);
                break;
            }
        }
    }
    return packs;
}

bool EmojiStorePage::packMatches(const StickerPack& pack, const QString& query) {
    // Trimming and lower case make " Cat " find "cat", and a query of spaces alone counts as empty
    // and matches each pack.
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    return pack.name.toLower().contains(needle) || pack.description.toLower().contains(needle);
}

QList<StickerPack> EmojiStorePage::shownStorePacks() const {
    QList<StickerPack> packs;
    for (const StickerPack& pack : m_catalog) {
        if (packMatches(pack, m_search->text()))
            packs.append(pack);
    }
    return packs;
}

// Applies a move made in the visible list to the stored list, which may hold ids that are not
// shown. The hidden ids keep their places and the visible ones are dealt into the remaining slots
// in their new order.
QStringList EmojiStorePage::reorderedInstalledIds(const QStringList& storedIds, const QStringList& visibleIds,
                                                  int oldIndex, int newIndex) {
    // newIndex is a gap between rows, so it may equal the size, meaning after the last row;
    // oldIndex must be a real row. Anything else returns the stored order unchanged.
    if (oldIndex < 0 || oldIndex >= visibleIds.size() || newIndex < 0 || newIndex > visibleIds.size())
        return storedIds;
    QStringList visible = visibleIds;
    const QString moved = visible.takeAt(oldIndex);
    // The gap was counted with the moved row still in place, so a move downwards is one less after
    // takeAt. With a, b, c and a move from 0 to 3, the rest is b, c and a goes in at 2, giving b,
    // c, a.
    visible.insert(newIndex > oldIndex ? newIndex - 1 : newIndex, moved);
    const QSet<QString> shown(visibleIds.cbegin(), visibleIds.cend());
    QStringList result = storedIds;
    int next = 0;
    // Walks the stored ids and overwrites only those that were visible. Stored a, x, b, c with x
    // hidden and the new order b, c, a becomes b, x, c, a. The check on next keeps the index in
    // range if a shown id is stored more than once.
    for (QString& id : result) {
        if (shown.contains(id) && next < visible.size())
            id = visible[next++];
    }
    return result;
}

// Reads the stored state and the catalogue again and redraws everything that depends on them.
// Handlers await it after a change in the service, and the constructor starts it once.
QCoro::Task<void> EmojiStorePage::loadData() {
    QCoro::Task<EmojiStoreData> dataTask = EmojiStoreService::loadAll();
    QCoro::Task<QList<StickerPack>> catalogTask = EmojiStoreService::loadPackCatalog();
    // Both run from here on; each is awaited in turn.
    const EmojiStoreData data = co_await whileAlive(this, std::move(dataTask));
    QList<StickerPack> catalog = co_await whileAlive(this, std::move(catalogTask));
    // The fields are written only after both awaits, so a rebuild in between, such as one from the
    // search field, does not see new ids with an old catalogue.
    m_installedPackIds = data.installedPackIds;
    m_favoriteCodes = data.favoriteCodes;
    m_customEmojis = data.customEmojis;
    // An empty catalogue falls back to the built-in packs, so the store is not blank when the load
    // brings nothing.
    m_catalog = catalog.isEmpty() ? BuiltInStickerPacks::all() : catalog;
    // Drops selected ids whose emoji no longer exist, so the delete button does not stay enabled
    // for rows that are gone. erase returns the next position, which is why the loop header does
    // not advance the iterator.
    for (auto it = m_selected.begin(); it != m_selected.end();) {
        const QString id = *it;
        const bool exists = std::any_of(m_customEmojis.cbegin(), m_customEmojis.cend(),
                                        [&id](const CustomEmojiItem& item) { return item.id == id; });
        it = exists ? std::next(it) : m_selected.erase(it);
    }
    m_loading = false;
    m_body->setCurrentIndex(1);
    rebuildTabs();
    // A pack sheet can be open during a reload. Its heart is not part of the tabs, so it is
    // updated on its own.
    refreshSheetHeart();
    Q_EMIT dataLoaded();
}

void EmojiStorePage::rebuildTabs() {
    rebuildStoreList();
    clearLayout(m_myPacksHolder);
    QWidget* myPacks = buildMyPacksTab();
    m_myPacksHolder->addWidget(myPacks);
    // A child added to a parent that is already visible stays hidden until it is shown.
    myPacks->show();
    rebuildCustomTab();
}

// Kept apart from rebuildTabs so that Organize and the check boxes can redraw this tab without
// touching the other two.
void EmojiStorePage::rebuildCustomTab() {
    clearLayout(m_customHolder);
    QWidget* custom = buildCustomTab();
    m_customHolder->addWidget(custom);
    custom->show();
}

void EmojiStorePage::rebuildStoreList() {
    clearLayout(m_storeList);
    const AppLanguage language = AppLocalizations::currentLanguage();
    QWidget* body = m_storeList->parentWidget();
    for (const StickerPack& pack : shownStorePacks()) {
        auto* card = new TapCard(body);
        card->setObjectName(u"store_card"_s);
        card->setProperty("packId", pack.id);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        row->addWidget(stickerPreview(pack.previewFile, 40, card));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* name =
            textLabel(pack.localizedName(language), 15, AppColors::textPrimaryFor(this), true, card);
        name->setObjectName(u"store_pack_name"_s);
        texts->addWidget(name);
        texts->addWidget(
            textLabel(packCountText(pack.count()), 12, AppColors::textSecondaryFor(this), false, card));
        row->addLayout(texts, 1);
        // The label shows the state, but both forms of the button call togglePack, so pressing
        // "Added" removes the pack.
        const bool installed = m_installedPackIds.contains(pack.id);
        auto* button = new QPushButton(installed ? pickText(u"Added"_s, u"已添加"_s, u"已新增"_s)
                                                 : pickText(u"Add"_s, u"添加"_s, u"新增"_s),
                                       card);
        button->setObjectName(u"store_pack_toggle"_s);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(tonal(this));
        // The loop runs over a temporary list, so the handlers need their own copies of the id and
        // the pack. The button takes its own click, so it does not open the detail sheet as well.
        const QString id = pack.id;
        connect(button, &QPushButton::clicked, this, [this, id] {
            GlobalHaptics::selection();
            fireAndForget(togglePack(id));
        });
        row->addWidget(button);
        card->onTap = [this, pack] { openPackDetail(pack); };
        m_storeList->addWidget(card);
        card->show();
    }
    // Keeps a few search hits at the top instead of spreading them over the height. clearLayout
    // removes the stretch too, so they do not pile up.
    m_storeList->addStretch(1);
}

// Chooses between remove and add by the ids of the last load. The id is taken by value because the
// coroutine goes on after its caller has returned, when the button that started it may be gone.
QCoro::Task<void> EmojiStorePage::togglePack(QString packId) {
    if (m_installedPackIds.contains(packId))
        co_await whileAlive(this, EmojiStoreService::removePack(packId));
    else
        co_await whileAlive(this, EmojiStoreService::addPack(packId));
    co_await loadData();
}

// Returns a widget without a parent; the layout that rebuildTabs adds it to takes it over. The
// hint appears when nothing is installed and also when none of the installed ids is in the
// catalogue.
QWidget* EmojiStorePage::buildMyPacksTab() {
    const QList<StickerPack> packs = installedPacks();
    if (packs.isEmpty()) {
        QLabel* empty =
            textLabel(pickText(u"No sticker packs added yet. Open the store to add one."_s,
                               u"还没有添加表情包，请到商店添加"_s, u"還沒有新增表情包，請到商店新增"_s),
                      14, AppColors::textSecondaryFor(this), false, nullptr);
        empty->setObjectName(u"my_packs_empty"_s);
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        return empty;
    }
    auto* body = new QWidget;
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(12, 12, 12, 12);
    auto* list = new ReorderColumn(8, body);
    list->setObjectName(u"my_packs_list"_s);
    const AppLanguage language = AppLocalizations::currentLanguage();
    for (const StickerPack& pack : packs) {
        auto* card = new TapCard(list);
        card->setProperty("packId", pack.id);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 4, 10);
        row->setSpacing(12);
        row->addWidget(stickerPreview(pack.previewFile, 40, card));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(
            textLabel(pack.localizedName(language), 15, AppColors::textPrimaryFor(this), true, card));
        texts->addWidget(wrappingHint(textLabel(pickText(u"Long press and drag on the right to reorder"_s,
                                                         u"长按右侧拖动可排序"_s, u"長按右側拖動可排序"_s),
                                                12, AppColors::textSecondaryFor(this), false, card)));
        row->addLayout(texts, 1);
        QToolButton* remove = iconButton(EmojiPanelGlyph::trash, kStoreRed, 20, card);
        remove->setObjectName(u"my_pack_remove"_s);
        const QString id = pack.id;
        // The packs listed here are installed, so togglePack acts as a removal.
        connect(remove, &QToolButton::clicked, this, [this, id] { fireAndForget(togglePack(id)); });
        row->addWidget(remove);
        QToolButton* handle =
            iconButton(EmojiPanelGlyph::dragHandle, AppColors::textSecondaryFor(this), 20, card);
        handle->setObjectName(u"drag_handle"_s);
        row->addWidget(handle);
        list->addRow(card, handle);
    }
    // Row numbers count the packs shown here, not the stored ids, and reorderInstalled maps one to
    // the other.
    connect(list, &ReorderColumn::moved, this,
            [this](int from, int to) { fireAndForget(reorderInstalled(from, to)); });
    outer->addWidget(list);
    outer->addStretch(1);
    return scrollingPage(body, nullptr);
}

QCoro::Task<void> EmojiStorePage::reorderInstalled(int oldIndex, int newIndex) {
    // Collects the ids in the order of the rows on screen, since the two indexes refer to that
    // list and not to m_installedPackIds.
    QStringList visible;
    for (const StickerPack& pack : installedPacks())
        visible.append(pack.id);
    const QStringList ids = reorderedInstalledIds(m_installedPackIds, visible, oldIndex, newIndex);
    co_await whileAlive(this, EmojiStoreService::setInstalledPackIds(ids));
    co_await loadData();
}

// Builds the whole tab from m_customEmojis, m_organizing and m_selected. Since a change of any of
// them is followed by a rebuild, the button texts, the check marks and the enabled state are set
// just once here.
QWidget* EmojiStorePage::buildCustomTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 0);
    column->setSpacing(10);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* create = new QPushButton(emojiPanelIcon(EmojiPanelGlyph::addPhoto, AppColors::primaryFor(this), 18),
                                   pickText(u"Create from Album"_s, u"从相册制作"_s, u"從相簿製作"_s), page);
    create->setObjectName(u"custom_create"_s);
    create->setIconSize(QSize(16, 16));
    create->setStyleSheet(tonal(this));
    connect(create, &QPushButton::clicked, this, [this] { fireAndForget(pickCustomEmoji()); });
    buttons->addWidget(create);
    auto* organize = new QPushButton(m_organizing ? pickText(u"Done"_s, u"完成"_s, u"完成"_s)
                                                  : pickText(u"Organize"_s, u"整理"_s, u"整理"_s),
                                     page);
    organize->setObjectName(u"custom_organize"_s);
    organize->setStyleSheet(tonal(this));
    connect(organize, &QPushButton::clicked, this, &EmojiStorePage::toggleOrganize);
    buttons->addWidget(organize);
    if (m_organizing) {
        auto* remove = new QPushButton(emojiPanelIcon(EmojiPanelGlyph::trash, kStoreRed, 18),
                                       pickText(u"Delete Selected"_s, u"删除选中"_s, u"刪除選取"_s), page);
        remove->setObjectName(u"custom_delete_selected"_s);
        remove->setIconSize(QSize(16, 16));
        remove->setStyleSheet(tonal(this));
        // toggleSelected rebuilds the tab, so this follows the selection without a signal of its
        // own.
        remove->setEnabled(!m_selected.isEmpty());
        connect(remove, &QPushButton::clicked, this, [this] { fireAndForget(deleteSelectedCustom()); });
        buttons->addWidget(remove);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    if (m_customEmojis.isEmpty()) {
        QLabel* empty = textLabel(pickText(u"No custom emoji yet"_s, u"暂无自定义表情"_s, u"暫無自訂表情"_s),
                                  14, AppColors::textSecondaryFor(this), false, page);
        empty->setObjectName(u"custom_empty"_s);
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty, 1);
        return page;
    }
    auto* body = new QWidget;
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 12);
    auto* list = new ReorderColumn(8, body);
    list->setObjectName(u"custom_list"_s);
    for (int i = 0; i < m_customEmojis.size(); ++i) {
        const CustomEmojiItem& item = m_customEmojis[i];
        auto* card = new TapCard(list);
        card->setProperty("customId", item.id);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 4, 10);
        row->setSpacing(12);
        row->addWidget(customEmojiPicture(item, 42, 8, card));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // The number is the position in the list and not part of the emoji: after a move the
        // titles are counted from 1 again.
        QLabel* title =
            textLabel(pickText(u"Custom Emoji %1"_s, u"自定义表情 %1"_s, u"自訂表情 %1"_s).arg(i + 1), 15,
                      AppColors::textPrimaryFor(this), true, card);
        title->setObjectName(u"custom_title"_s);
        texts->addWidget(title);
        texts->addWidget(wrappingHint(textLabel(pickText(u"Long press and drag on the right to reorder"_s,
                                                         u"长按右侧拖动排序"_s, u"長按右側拖動排序"_s),
                                                11, AppColors::textSecondaryFor(this), false, card)));
        row->addLayout(texts, 1);
        // Copied because item refers into m_customEmojis, which the next loadData replaces while
        // this handler may still be connected.
        const QString id = item.id;
        if (m_organizing) {
            auto* check = new QCheckBox(card);
            check->setObjectName(u"custom_check"_s);
            check->setChecked(m_selected.contains(id));
            connect(check, &QCheckBox::clicked, this, [this, id] { toggleSelected(id); });
            row->addWidget(check);
            // While organizing, the whole card works as the check box. The box takes its own
            // click, so a press on it does not toggle a second time through the card.
            card->onTap = [this, id] { toggleSelected(id); };
        } else {
            const bool favourite = m_favoriteCodes.contains(EmojiStoreService::favoriteCodeForCustom(id));
            // Outside organize mode the heart takes the place of the check box, and the card
            // itself has no tap action.
            QToolButton* heart =
                iconButton(favourite ? EmojiPanelGlyph::heartFilled : EmojiPanelGlyph::heart,
                           favourite ? kStoreRed : AppColors::textSecondaryFor(this), 20, card);
            heart->setObjectName(u"custom_heart"_s);
            heart->setProperty("favorite", favourite);
            connect(heart, &QToolButton::clicked, this,
                    [this, id] { fireAndForget(toggleFavoriteCustom(id)); });
            row->addWidget(heart);
        }
        QToolButton* handle =
            iconButton(EmojiPanelGlyph::dragHandle, AppColors::textSecondaryFor(this), 20, card);
        handle->setObjectName(u"drag_handle"_s);
        row->addWidget(handle);
        list->addRow(card, handle);
    }
    connect(list, &ReorderColumn::moved, this,
            [this](int from, int to) { fireAndForget(reorderCustom(from, to)); });
    outer->addWidget(list);
    outer->addStretch(1);
    column->addWidget(scrollingPage(body, page), 1);
    return page;
}

// Entering and leaving both start with an empty selection, so a choice made earlier cannot be
// deleted by a later visit to this mode.
void EmojiStorePage::toggleOrganize() {
    m_organizing = !m_organizing;
    m_selected.clear();
    rebuildCustomTab();
}

void EmojiStorePage::toggleSelected(const QString& id) {
    // remove returns false when the id was not in the set, and only then is it inserted.
    if (!m_selected.remove(id))
        m_selected.insert(id);
    rebuildCustomTab();
}

QCoro::Task<void> EmojiStorePage::reorderCustom(int oldIndex, int newIndex) {
    // Uses the same gap counting as reorderedInstalledIds, so newIndex may equal the size. A bad
    // index ends here without a save or a reload.
    if (oldIndex < 0 || oldIndex >= m_customEmojis.size() || newIndex < 0 || newIndex > m_customEmojis.size())
        co_return;
    // Works on a copy, so the page keeps showing the old order until the save is done and loadData
    // has read the list back.
    QList<CustomEmojiItem> items = m_customEmojis;
    const CustomEmojiItem moved = items.takeAt(oldIndex);
    // Moving row 0 of a, b, c to gap 2 takes a out first, leaving b, c, and inserts it at 2 - 1 =
    // 1, which gives b, a, c.
    items.insert(newIndex > oldIndex ? newIndex - 1 : newIndex, moved);
    co_await whileAlive(this, EmojiStoreService::saveCustomEmojis(items));
    co_await loadData();
}

QCoro::Task<void> EmojiStorePage::toggleFavoriteCustom(QString id) {
    co_await whileAlive(this, EmojiStoreService::toggleFavoriteCustom(id));
    co_await loadData();
}

// The heart of a pack stands for its preview emoji, which is what gets stored as the favourite,
// not the pack itself. refreshSheetHeart looks it up by the same emoji.
QCoro::Task<void> EmojiStorePage::toggleFavoritePackPreview(StickerPack pack) {
    co_await whileAlive(this, EmojiStoreService::toggleFavoriteEmoji(pack.previewEmoji));
    co_await loadData();
}

// Runs from the picker to the saved copy. customEmojiPickFinished is sent on each way out that the
// code spells out: when the picker was cancelled, when no item came back and after a success.
QCoro::Task<void> EmojiStorePage::pickCustomEmoji() {
    ImagePickOptions options;
    options.imageQuality = 85;
    options.maxWidth = 1024;
    options.maxHeight = 1024;
    const std::optional<QString> picked = co_await whileAlive(this, ImagePicker::pickImage(options));
    if (!picked) {
        Q_EMIT customEmojiPickFinished();
        co_return;
    }
    const std::optional<CustomEmojiItem> item =
        co_await whileAlive(this, EmojiStoreService::addCustomEmojiFromPath(*picked));
    // Without an item nothing was added, so there is no reload and no message, just the final
    // signal.
    if (item) {
        // The list is reloaded before the message, so the new emoji is already in place when the
        // text appears.
        co_await loadData();
        // The copy is kept even when the upload failed; say that it stays on this device.
        const bool uploaded = item->remoteUrl && !item->remoteUrl->isEmpty();
        if (uploaded)
            PlainSnackBar::show(
                this, pickText(u"Custom emoji saved"_s, u"自定义表情已保存"_s, u"自訂表情已儲存"_s));
        else
            AppSnackBar::warning(this, pickText(u"Saved on this device only; upload failed"_s,
                                                u"已保存到本机，上传失败"_s, u"已儲存到本機，上傳失敗"_s));
    }
    Q_EMIT customEmojiPickFinished();
}

QCoro::Task<void> EmojiStorePage::deleteSelectedCustom() {
    if (m_selected.isEmpty())
        co_return;
    // The selection is cleared only after the delete has finished, and before loadData, so the
    // rebuilt tab comes up with nothing selected. Organize mode stays on.
    co_await whileAlive(this, EmojiStoreService::deleteCustomEmojis(m_selected));
    m_selected.clear();
    co_await loadData();
}

// Shows one pack in a bottom sheet with a heart, the stickers and one button to add or remove it.
// A sheet that is still open is dismissed first, because m_packSheet and m_sheetHeart can follow
// only one.
void EmojiStorePage::openPackDetail(const StickerPack& pack) {
    if (m_packSheet)
        m_packSheet->dismiss();
    // Fixed when the sheet opens. The button's text and its action both use this value, so it does
    // what it says even if the installed ids are reloaded meanwhile.
    const bool installed = m_installedPackIds.contains(pack.id);
    const AppLanguage language = AppLocalizations::currentLanguage();
    auto* content = new QWidget;
    content->setObjectName(u"pack_sheet"_s);
    content->setFixedHeight(kSheetHeight);
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(
        u"#pack_sheet { background: %1; border-top-left-radius: 16px; "
        u"border-top-right-radius: 16px; }"_s.arg(AppColors::surfaceFor(this).name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(10);
    auto* handle = new QWidget(content);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(
        u"background: %1; border-radius: 2px;"_s.arg(AppColors::textTertiaryFor(this).name(QColor::HexArgb)));
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(stickerPreview(pack.previewFile, 42, content));
    auto* texts = new QVBoxLayout;
    texts->addWidget(
        textLabel(pack.localizedName(language), 16, AppColors::textPrimaryFor(this), true, content));
    texts->addWidget(
        textLabel(packCountText(pack.count()), 12, AppColors::textSecondaryFor(this), false, content));
    header->addLayout(texts, 1);
    auto* heart = new QPushButton(content);
    heart->setObjectName(u"pack_sheet_heart"_s);
    heart->setFlat(true);
    heart->setIconSize(QSize(24, 24));
    heart->setFixedSize(40, 40);
    heart->setCursor(Qt::PointingHandCursor);
    connect(heart, &QPushButton::clicked, this,
            [this, pack] { fireAndForget(toggleFavoritePackPreview(pack)); });
    header->addWidget(heart);
    column->addLayout(header);
    // The heart and its emoji are set together before the refresh, which needs both to choose the
    // first icon.
    m_sheetHeart = heart;
    m_sheetPreviewEmoji = pack.previewEmoji;
    refreshSheetHeart();

    QLabel* description =
        textLabel(pack.localizedDescription(language), 13, AppColors::textSecondaryFor(this), false, content);
    description->setWordWrap(true);
    column->addWidget(description);

    auto* gridBody = new QWidget;
    auto* grid = new QGridLayout(gridBody);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    constexpr int kColumns = 6;
    // Six to a row beside the grid's scroll bar, so the last column is not cut off.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Takes 420 as the width and removes the side margins (16 + 16), five gaps of 8, the scroll
    // bar and 4 spare pixels. With a scroll bar of 14 that is 420 - 32 - 40 - 14 - 4 = 330, so
    // each cell is 55 wide.
    const int cell = (420 - 32 - 8 * (kColumns - 1) - bar - 4) / kColumns;
    for (int i = 0; i < pack.stickerFiles.size(); ++i)
        grid->addWidget(stickerPreview(pack.stickerFiles[i], cell, gridBody), i / kColumns, i % kColumns);
    // Gives the free height to the first row after the stickers, so the rows stay packed at the
    // top. With 13 stickers, rows 0 to 2 are used and (13 + 5) / 6 = 3 is the empty row that
    // stretches.
    grid->setRowStretch(int((pack.stickerFiles.size() + kColumns - 1) / kColumns), 1);
    column->addWidget(scrollingPage(gridBody, content), 1);

    auto* action = new QPushButton(
        installed ? pickText(u"Remove"_s, u"移除"_s, u"移除"_s) : pickText(u"Add"_s, u"添加"_s, u"新增"_s),
        content);
    action->setObjectName(u"pack_sheet_action"_s);
    action->setFixedHeight(44);
    action->setStyleSheet(
        u"QPushButton { background: %1; color: %2; border: none; border-radius: 12px; }"_s.arg(
            AppColors::primaryFor(this).name(QColor::HexArgb),
            AppColors::onPrimaryFor(this).name(QColor::HexArgb)));
    column->addWidget(action);

    auto* sheet = new ModalBottomSheet(this, content);
    m_packSheet = sheet;
    const QString id = pack.id;
    connect(action, &QPushButton::clicked, this, [this, id, installed, action] {
        // Disabled on the first press, so a second one cannot start another request while the
        // first is running.
        action->setEnabled(false);
        const QPointer<EmojiStorePage> self(this);
        // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
        // into the coroutine's frame, while captures would live in run, which is gone as soon as
        // this handler returns.
        auto run = [](QPointer<EmojiStorePage> page, QString packId, bool remove) -> QCoro::Task<void> {
            if (remove)
                co_await whileAlive(page.data(), EmojiStoreService::removePack(packId));
            else
                co_await whileAlive(page.data(), EmojiStoreService::addPack(packId));
            co_await page->loadData();
            // The user may have closed the sheet while the load was running, so it is looked up
            // again here and not captured.
            if (page && page->m_packSheet)
                page->m_packSheet->dismiss();
        };
        fireAndForget(run(self, id, installed));
    });
    sheet->open();
}

// Runs when a sheet opens and after each load, so a press on the heart shows its new state once
// the favourites have been read back. With no heart to update it does nothing.
void EmojiStorePage::refreshSheetHeart() {
    if (!m_sheetHeart)
        return;
    const bool favourite =
        m_favoriteCodes.contains(EmojiStoreService::favoriteCodeForEmoji(m_sheetPreviewEmoji));
    m_sheetHeart->setProperty("favorite", favourite);
    m_sheetHeart->setIcon(emojiPanelIcon(favourite ? EmojiPanelGlyph::heartFilled : EmojiPanelGlyph::heart,
                                         favourite ? kStoreRed : AppColors::textSecondaryFor(this), 24));
}

}  // namespace zuvaro::app

#include "moc_emoji_store_page.cpp"
