/*
 * Builds the settings page for stickers and emoji: one tab with the recent emoji, the installed
 * packs and three switches, the other with the built-in catalogue and an entry that opens the
 * emoji store. What the page shows is held in members, and rebuild() makes both tab columns anew
 * from them. A tap therefore sets the member first, rebuilds, and then writes the value to the
 * preferences. The id lists live under keys from EmojiStoreService and can be changed by the store
 * page too, so list edits start from the stored value and the lists are read again when that page
 * closes. Pack details and pack options open as bottom sheets on the window, and the page closes
 * the last one it opened when it is destroyed.
 */
#include "app/features/settings/pages/stickers_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/theme/app_colors.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/pages/emoji_store_page.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/features/settings/widgets/page_glyphs.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/views/emoji_animations.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/haptics.h"
#include "app/shared/views/sticker_image.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/theme_follower.h"
#include "framework/async.h"
#include "framework/preferences.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The order matters: readLists() appends the missing ids in this order. The list is static, so the
// reference handed out stays valid.
const QStringList& defaultPackIds() {
    static const QStringList ids{u"cubigator"_s, u"duck"_s, u"premium_gifts"_s};
    return ids;
}

// Duplicates collapse; the first keeps its place.
QStringList orderedSet(const QStringList& list) {
    QStringList set;
    for (const QString& id : list) {
        if (!set.contains(id))
            set.append(id);
    }
    return set;
}

// A sticker file fitted in its square, animating and looping; nothing when it cannot be shown.
QWidget* stickerAssetPreview(const QString& path, int side, QWidget* parent) {
    StickerViewOptions options;
    options.source = path;
    options.width = side;
    options.height = side;
    options.fit = BoxFit::contain;
    options.repeat = true;
    options.animate = true;
    // With a null replacement widget the square stays blank, but the fixed size below still holds
    // its place, so the rows and grids around it keep their shape.
    options.errorBuilder = [](QWidget*, const QString&) -> QWidget* { return nullptr; };
    auto* image = new StickerImage(options, parent);
    image->setFixedSize(side, side);
    // Clicks fall through to the cell, card or row underneath, which does the tap handling itself.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    return image;
}

QString stickerCountText(int count) {
    return QString::number(count) + pickText(u" stickers"_s, u" 个贴纸"_s, u" 個貼圖"_s);
}

// Lays its items out in rows, wrapping at the width: the recent emoji's cells.
class WrapLayout : public QLayout {
public:
    // The gap is kept in m_gap and used both between items of a row and between rows.
    WrapLayout(QWidget* parent, int spacing) : QLayout(parent), m_gap(spacing) {
        setContentsMargins(0, 0, 0, 0);
    }
    // The layout owns its items, and the base destructor can no longer reach this class's
    // takeAt(), so they are deleted here. takeAt(0) gives null once the list is empty, which ends
    // the loop. Deleting an item leaves its widget alone; that belongs to its parent widget.
    ~WrapLayout() override {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // QLayout walks its items until it gets null, so an index outside the list must give null
    // rather than assert; value() does that.
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of arrange(): the height of 0 in the rectangle doesn't matter, as only its left,
    // top and right edges are read.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    // The size of the largest single item, not of a whole row: this lets the box shrink to one
    // column. The real height comes from heightForWidth(). Without items the size stays invalid.
    QSize minimumSize() const override {
        QSize size;
        for (const QLayoutItem* item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    // Walks the items once, left to right, and returns the height used. Measuring and placing
    // share this walk, so the height promised by heightForWidth() matches what setGeometry() does
    // at the same width; apply decides whether items are moved. An empty list gives 0.
    int arrange(const QRect& rect, bool apply) const {
        int x = rect.x();
        int y = rect.y();
        int lineHeight = 0;
        for (QLayoutItem* item : m_items) {
            const QSize hint = item->sizeHint();
            // QRect::right() is one less than left plus width, hence the + 1. With a width of 100,
            // cells of 44 and a gap of 4, the cells start at 0 and 48; the third would end at 96 +
            // 44 = 140, so it moves to y = 48, and the total height is 92. The lineHeight test
            // keeps an item wider than the whole row from wrapping before anything is placed,
            // which would leave a blank row.
            if (x + hint.width() > rect.right() + 1 && lineHeight > 0) {
                x = rect.x();
                y += lineHeight + m_gap;
                lineHeight = 0;
            }
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + m_gap;
            // Rows are as high as their tallest item. The next row starts below that, so items of
            // unequal height don't overlap.
            lineHeight = std::max(lineHeight, hint.height());
        }
        return y + lineHeight - rect.y();
    }

    QList<QLayoutItem*> m_items;
    int m_gap;
};

// One recent emoji: its built-in animation looping, or the emoji as text.
class EmojiCell : public QWidget {
public:
    EmojiCell(const QString& emoji, const QColor& textColor, QWidget* parent)
        : QWidget(parent), m_emoji(emoji) {
        setObjectName(u"recentEmojiCell"_s);
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        // Emoji with an entry in EmojiAnimations get the animation, others a text label. Both let
        // the mouse through, so the tap lands on the cell either way.
        if (const std::optional<AnimatedEmoji> animated = EmojiAnimations::findByEmoji(emoji)) {
            QWidget* view = stickerAssetPreview(EmojiAnimations::getPath(animated->file), 36, this);
            view->setObjectName(u"recentEmojiAnimation"_s);
            // Centres the picture by hand, as the cell has no layout: (44 - 36) / 2 = 4 on each
            // side. Change the three numbers together.
            view->move(4, 4);
        } else {
            auto* label = new QLabel(emoji, this);
            label->setObjectName(u"recentEmojiText"_s);
            QFont font = label->font();
            font.setPixelSize(28);
            label->setFont(font);
            label->setAlignment(Qt::AlignCenter);
            label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(textColor.name()));
            // The fixed size set above has already resized the cell, so rect() is 44 by 44 here
            // and the label covers it whole.
            label->setGeometry(rect());
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    const QString& emoji() const { return m_emoji; }
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release outside the cell doesn't count, so the user can still cancel a press by
        // dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }

private:
    QString m_emoji;
};

// A row that takes a tap: the sheets' entries and the create entry.
class TapRow : public QWidget {
public:
    using QWidget::QWidget;
    // Left empty, the row ignores taps. It is a plain callback rather than a signal, so nothing
    // disconnects it when an object it captured goes away; callbacks that can outlive the page
    // must guard themselves.
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

// A radius above half the button's height draws square corners: the buttons are kept this tall.
constexpr int kPillButtonHeight = 30;

// The colours are written with their alpha (#AARRGGBB), so a translucent background such as the
// 0.15 grey of an added pack stays translucent. The radius of 14 has to stay within half of
// kPillButtonHeight, which is 15.
QString buttonStyle(const QColor& background, const QColor& text) {
    return u"QPushButton { background: %1; color: %2; border: none; border-radius: 14px; padding: 4px 14px;"
           " font-size: 13px; font-weight: 600; }"_s.arg(background.name(QColor::HexArgb),
                                                         text.name(QColor::HexArgb));
}

// The rows of a tab's column.
QVBoxLayout* tabRows(QWidget* column) {
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(16, 4, 16, 32);
    rows->setSpacing(8);
    return rows;
}

// A section title in a tab's column.
SettingsSectionTitle* tabTitle(const QString& text, const QString& name, QWidget* column) {
    auto* label =
        new SettingsSectionTitle(text, {false, SettingsSectionTitle::Tone::secondary, true}, column);
    label->setObjectName(name);
    label->setContentsMargins(4, 8, 4, 0);
    return label;
}

}  // namespace

// ---- the pack card ----

AnimatedStickerPackCard::AnimatedStickerPackCard(const StickerPack& pack, bool dark, bool installed,
                                                 AppLanguage language, QWidget* parent)
    : QWidget(parent), m_pack(pack), m_dark(dark), m_installed(installed) {
    // The name holds the pack id, for example stickerPackCard_duck. An installed pack has a card
    // of that name in each tab, so a lookup by name has to start from the tab's column.
    setObjectName(u"stickerPackCard_"_s + pack.id);
    setCursor(Qt::PointingHandCursor);
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(12);
    line->addWidget(stickerAssetPreview(pack.previewPath(), 52, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto* name = settingsColorLabel(pack.localizedName(language), 15, AppColors::textPrimaryFor(brightness),
                                    this, true);
    name->setObjectName(u"packName"_s);
    nameLine->addWidget(name);
    if (pack.isBuiltIn) {
        auto* badge = settingsColorLabel(pickText(language, u"Built-in"_s, u"内置"_s, u"內建"_s), 10,
                                         AppColors::primaryFor(brightness), this, true);
        badge->setObjectName(u"packBuiltInBadge"_s);
        badge->setStyleSheet(u"color: %1; background: %2; border-radius: 4px; padding: 1px 5px;"_s.arg(
            AppColors::primaryFor(brightness).name(QColor::HexArgb),
            AppColors::primaryWithOpacity(brightness, 0.12).name(QColor::HexArgb)));
        nameLine->addWidget(badge);
    }
    nameLine->addStretch();
    texts->addLayout(nameLine);
    auto* count =
        settingsColorLabel(stickerCountText(pack.count()), 13, AppColors::textSecondaryFor(brightness), this);
    count->setObjectName(u"packCount"_s);
    texts->addWidget(count);
    line->addLayout(texts, 1);
    // Text and style depend on the installed flag given at construction and aren't updated
    // afterwards. A card changes its state by being replaced in StickersPage::rebuild().
    m_button = new QPushButton(installed ? pickText(language, u"Added"_s, u"已添加"_s, u"已加入"_s)
                                         : pickText(language, u"Install"_s, u"安装"_s, u"安裝"_s),
                               this);
    m_button->setObjectName(u"packActionButton"_s);
    m_button->setMinimumHeight(kPillButtonHeight);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(
        installed ? buttonStyle(AppColors::withOpacity(AppColors::textSecondaryFor(brightness), 0.15),
                                AppColors::textSecondaryFor(brightness))
                  : buttonStyle(AppColors::primaryFor(brightness), AppColors::onPrimaryFor(brightness)));
    // The button consumes its own left click, so the card's mouseReleaseEvent() doesn't see it:
    // one click gives either actionTriggered or tapped, not both.
    connect(m_button, &QPushButton::clicked, this, &AnimatedStickerPackCard::actionTriggered);
    line->addWidget(m_button);
}

void AnimatedStickerPackCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void AnimatedStickerPackCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Uses the brightness passed in, like the labels made in the constructor, so background and
    // text can't belong to different themes. A theme change brings new cards.
    painter.setBrush(AppColors::cardFor(m_dark ? Brightness::dark : Brightness::light));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

// ---- the page ----

struct StickersPage::Ui {
    // Gives the current language to the builders and calls rebuild() when it changes. It must
    // exist before the first rebuild(), which reads it.
    std::unique_ptr<NotifierWatch<LanguageNotifier>> language;
    SettingsScreenFrame* frame = nullptr;
    QWidget* segments = nullptr;
    QPushButton* tabs[2] = {nullptr, nullptr};
    QStackedWidget* stack = nullptr;
    QScrollArea* pages[2] = {nullptr, nullptr};
    // Refers to the sheet opened last and turns null when that sheet is deleted. It doesn't own
    // the sheet.
    QPointer<ModalBottomSheet> sheet;
};

const QStringList& StickersPage::defaultRecentEmojis() {
    static const QStringList emojis{
        u"👋"_s, u"😂"_s, u"❤️"_s, u"😎"_s, u"🤔"_s, u"👍"_s,
        u"🔥"_s, u"🎉"_s, u"😍"_s,      u"✨"_s, u"👏"_s,    u"🙏"_s,
    };
    return emojis;
}

StickersPage::StickersPage(ProviderContainer& container, bool inDesktopPanel, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_preferences(container.read(preferencesProvider))
    , m_desktopPanel(inDesktopPanel)
    , ui_(std::make_unique<Ui>()) {
    setObjectName(u"StickersPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    body->setObjectName(u"stickersBody"_s);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 12, 0, 0);
    bodyLayout->setSpacing(12);
    auto* segments = new QWidget(body);
    segments->setObjectName(u"stickersTabBar"_s);
    segments->setAttribute(Qt::WA_StyledBackground);
    ui_->segments = segments;
    auto* segmentLine = new QHBoxLayout(segments);
    segmentLine->setContentsMargins(3, 3, 3, 3);
    segmentLine->setSpacing(3);
    for (int i = 0; i < 2; ++i) {
        auto* tab = new QPushButton(segments);
        tab->setObjectName(i == 0 ? u"installedTab"_s : u"discoverTab"_s);
        // A checkable button flips its state on each click, so clicking the tab already shown
        // would uncheck it. setCurrentTab() sets both checked states again right after and thereby
        // keeps exactly one tab marked.
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setMinimumHeight(32);
        // The index is captured by value, as the loop variable is gone by the time of a click.
        connect(tab, &QPushButton::clicked, this, [this, i] { setCurrentTab(i); });
        segmentLine->addWidget(tab, 1);
        ui_->tabs[i] = tab;
    }
    auto* segmentRow = new QHBoxLayout;
    segmentRow->setContentsMargins(16, 0, 16, 0);
    segmentRow->addWidget(segments);
    bodyLayout->addLayout(segmentRow);
    ui_->stack = new QStackedWidget(body);
    for (int i = 0; i < 2; ++i) {
        // The two scroll areas live as long as the page; rebuild() swaps only the column inside
        // them. That is what makes it possible to keep the scroll position.
        ui_->pages[i] = settingsScrollArea(i == 0 ? u"installedTabList"_s : u"discoverTabList"_s);
        ui_->stack->addWidget(ui_->pages[i]);
    }
    bodyLayout->addWidget(ui_->stack, 1);
    SettingsScreenFrame::Options options;
    options.inDesktopPanel = inDesktopPanel;
    ui_->frame = new SettingsScreenFrame(options, body, this);
    connect(ui_->frame, &SettingsScreenFrame::backRequested, this, [this] {
        // The router is asked for only if the container has one, so the back button does nothing
        // where there is no router.
        if (m_container.exists(appRouterProvider))
            m_container.read(appRouterProvider).pop();
    });
    layout->addWidget(ui_->frame);
    ui_->language = std::make_unique<NotifierWatch<LanguageNotifier>>(container, languageProvider, this,
                                                                      [this] { rebuild(); });
    // Built in the colours of a theme: built again in those of a new one.
    new ThemeFollower(this, [this] { rebuild(); });
    // Runs after the frame, the tabs, the scroll areas and the language watch are set, since it
    // dereferences all of them.
    rebuild();
    // Posted: until the load has run the page shows no packs, no emoji and the switches on.
    QMetaObject::invokeMethod(
        this, [this] { _loadSettings(); }, Qt::QueuedConnection);
}

StickersPage::~StickersPage() {
    // Sheets are opened on window(), not on this page, so the page has to close its own. The
    // pointer is null if none was opened or the last one is already gone.
    if (ui_->sheet)
        ui_->sheet->dismiss();
}

// Turns a base name into the key used in the preferences. The result may be empty; the callers
// then neither read nor write and the page works from its members alone.
QString StickersPage::listKey(const QString& base) const {
    return EmojiStoreService::storageKey(base);
}

// The base for installing and uninstalling. Starting from the stored list instead of m_installed
// keeps ids that were written elsewhere since the last readLists(). If there is no key or nothing
// is stored under it, the list on show is used.
QStringList StickersPage::storedInstalled() const {
    const QString key = listKey(EmojiStoreService::kInstalledPacksKey);
    if (key.isEmpty() || !m_preferences.contains(key))
        return m_installed;
    return orderedSet(m_preferences.getStringList(key));
}

// As long as nothing is stored this returns the list on show, which after loading is the default
// one. The first tap therefore saves the defaults with the tapped emoji moved to the front, not a
// list of one. Unlike the installed ids, duplicates are left in.
QStringList StickersPage::storedRecent() const {
    const QString key = listKey(EmojiStoreService::kRecentEmojisKey);
    if (key.isEmpty() || !m_preferences.contains(key))
        return m_recent;
    return m_preferences.getStringList(key);
}

void StickersPage::writeList(const QString& base, const QStringList& value) {
    const QString key = listKey(base);
    if (!key.isEmpty())
        m_preferences.setStringList(key, value);
}

// Fills m_installed and m_recent from the preferences without redrawing; callers rebuild
// afterwards. It can also write, because missing default packs are added to the stored list.
void StickersPage::readLists() {
    const QString installedKey = listKey(EmojiStoreService::kInstalledPacksKey);
    QStringList installed =
        installedKey.isEmpty() ? QStringList() : orderedSet(m_preferences.getStringList(installedKey));
    const bool lacksDefault =
        installed.isEmpty() ||
        std::any_of(defaultPackIds().cbegin(), defaultPackIds().cend(),
                    [&installed](const QString& id) { return !installed.contains(id); });
    // Missing defaults go to the end, so stored ids keep their places: [duck, x] becomes [duck, x,
    // cubigator, premium_gifts]. The list is written back only when something was added. The same
    // step brings a default pack back if its id is missing from the stored list.
    if (lacksDefault) {
        for (const QString& id : defaultPackIds()) {
            if (!installed.contains(id))
                installed.append(id);
        }
        writeList(EmojiStoreService::kInstalledPacksKey, installed);
    }
    m_installed = installed;
    const QString recentKey = listKey(EmojiStoreService::kRecentEmojisKey);
    // The contains() test tells an empty stored list from none at all: the first stays empty, the
    // second shows the defaults. The defaults are not written here.
    m_recent = !recentKey.isEmpty() && m_preferences.contains(recentKey)
                   ? m_preferences.getStringList(recentKey)
                   : defaultRecentEmojis();
}

// Runs from the event loop after construction. The queued call has the page as its context, so it
// is dropped if the page is destroyed first. All members are set before rebuild() reads them, and
// loaded() goes out once the widgets show them.
void StickersPage::_loadSettings() {
    readLists();
    m_showAnimationOnSend = m_preferences.getBool(showAnimationOnSendKey(), true);
    m_autoPlayStickers = m_preferences.getBool(autoPlayStickersKey(), true);
    m_emojiSuggestions = m_preferences.getBool(emojiSuggestionsKey(), true);
    m_loaded = true;
    rebuild();
    Q_EMIT loaded();
}

// Walks the catalogue, so the cards come in catalogue order, not in the order of installation. Ids
// without a built-in pack are skipped, which means the count in the section title can be lower
// than the size of m_installed.
QList<StickerPack> StickersPage::installedCatalogPacks() const {
    QList<StickerPack> packs;
    for (const StickerPack& pack : BuiltInStickerPacks::all()) {
        if (m_installed.contains(pack.id))
            packs.append(pack);
    }
    return packs;
}

void StickersPage::setCurrentTab(int index) {
    // An index out of range goes to the nearest tab: -1 gives 0 and 5 gives 1. The arrays and the
    // stack can then be indexed without further checks.
    m_tab = std::clamp(index, 0, 1);
    ui_->stack->setCurrentIndex(m_tab);
    // setChecked() doesn't emit clicked, so this can't call itself through the tab's connection.
    for (int i = 0; i < 2; ++i)
        ui_->tabs[i]->setChecked(i == m_tab);
}

void StickersPage::installPack(const StickerPack& pack) {
    Haptics::mediumImpact();
    QStringList installed = storedInstalled();
    if (!installed.contains(pack.id))
        installed.append(pack.id);
    // Set before rebuild(), as both tabs decide from m_installed what to show. The preferences are
    // written last, from the local copy.
    m_installed = installed;
    rebuild();
    writeList(EmojiStoreService::kInstalledPacksKey, installed);
}

void StickersPage::uninstallPack(const StickerPack& pack) {
    Haptics::mediumImpact();
    QStringList installed = storedInstalled();
    // Does nothing for an id that isn't there, so calling it twice for one pack is harmless.
    installed.removeAll(pack.id);
    m_installed = installed;
    rebuild();
    writeList(EmojiStoreService::kInstalledPacksKey, installed);
}

// Moves the emoji to the front: from [a, b, c], a tap on c gives [c, a, b]. Removing the old entry
// before prepending keeps the tap from creating a duplicate.
void StickersPage::onEmojiTap(const QString& emoji) {
    Haptics::selectionClick();
    QStringList recent = storedRecent();
    const qsizetype at = recent.indexOf(emoji);
    if (at >= 0)
        recent.removeAt(at);
    recent.prepend(emoji);
    // Only a new emoji in a full list, or a stored list that was too long, gets here; the oldest
    // entries at the end are dropped.
    if (recent.size() > kRecentLimit)
        recent = recent.mid(0, kRecentLimit);
    m_recent = recent;
    rebuild();
    writeList(EmojiStoreService::kRecentEmojisKey, recent);
}

// Called by the switch itself. rebuild() replaces that switch while its signal is still being
// handled, which works because the old column is deleted later and not at once. The other two
// setters follow the same pattern.
void StickersPage::setShowAnimationOnSend(bool value) {
    m_showAnimationOnSend = value;
    rebuild();
    m_preferences.setBool(showAnimationOnSendKey(), value);
}

void StickersPage::setAutoPlayStickers(bool value) {
    m_autoPlayStickers = value;
    rebuild();
    m_preferences.setBool(autoPlayStickersKey(), value);
}

void StickersPage::setEmojiSuggestions(bool value) {
    m_emojiSuggestions = value;
    rebuild();
    m_preferences.setBool(emojiSuggestionsKey(), value);
}

ModalBottomSheet* StickersPage::openSheet() const {
    // A dismissed sheet may still exist for a while, so a non-null pointer alone doesn't mean it
    // is open.
    return ui_->sheet && !ui_->sheet->isDismissed() ? ui_->sheet.data() : nullptr;
}

AnimatedStickerPackCard* StickersPage::packCard(const StickerPack& pack, bool dark, bool installed,
                                                QWidget* parent) {
    auto* card = new AnimatedStickerPackCard(pack, dark, installed, ui_->language->get().state(), parent);
    // The pack is captured by value: the handler runs long after the caller's reference and loop
    // have ended.
    connect(card, &AnimatedStickerPackCard::tapped, this, [this, pack] { showPackDetail(pack); });
    // The installed flag is the one the card was drawn with, so the action always matches the
    // button's text. Installing and uninstalling both rebuild, which gives the next card a fresh
    // flag.
    connect(card, &AnimatedStickerPackCard::actionTriggered, this, [this, pack, installed] {
        if (installed)
            showPackOptions(pack);
        else
            installPack(pack);
    });
    return card;
}

// Returns a column without a parent; the scroll area in rebuild() takes ownership through
// setWidget(). It only reads members, so they have to be up to date before the call.
QWidget* StickersPage::buildInstalledTab(bool dark) {
    const AppLanguage language = ui_->language->get().state();
    const AppLocalizations texts(language);
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    auto* column = new QWidget;
    column->setObjectName(u"installedTabColumn"_s);
    QVBoxLayout* rows = tabRows(column);
    const auto title = [&](const QString& text, const QString& name) {
        rows->addWidget(tabTitle(text, name, column));
    };
    title(texts.get(u"recently_used"), u"recentTitle"_s);
    {
        auto* box = new QWidget(column);
        box->setObjectName(u"recentEmojiBox"_s);
        auto* wrap = new WrapLayout(box, 4);
        for (const QString& emoji : m_recent) {
            auto* cell = new EmojiCell(emoji, AppColors::textPrimaryFor(brightness), box);
            // Copies the emoji, since onEmojiTap() replaces m_recent while the callback is
            // running.
            cell->onTap = [this, emoji] { onEmojiTap(emoji); };
            wrap->addWidget(cell);
        }
        rows->addWidget(box);
    }
    const QList<StickerPack> installed = installedCatalogPacks();
    title(pickText(language, u"Installed ("_s, u"已安装 ("_s, u"已安裝 ("_s) +
              QString::number(installed.size()) + u")"_s,
          u"installedTitle"_s);
    for (const StickerPack& pack : installed)
        rows->addWidget(packCard(pack, dark, true, column));
    if (installed.isEmpty()) {
        auto* empty = new QWidget(column);
        empty->setObjectName(u"installedEmptyState"_s);
        auto* emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setContentsMargins(0, 24, 0, 24);
        emptyColumn->setSpacing(10);
        emptyColumn->addWidget(
            new PageGlyphView(PageGlyph::emoji, AppColors::textTertiaryFor(brightness), 48, empty), 0,
            Qt::AlignHCenter);
        auto* text = settingsColorLabel(pickText(language, u"No sticker packs installed yet"_s,
                                                 u"还没有安装贴纸包"_s, u"還沒有安裝貼紙包"_s),
                                        14, AppColors::textSecondaryFor(brightness), empty);
        text->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(text);
        auto* link =
            new QPushButton(pickText(language, u"Discover More"_s, u"去发现更多"_s, u"去發現更多"_s), empty);
        link->setObjectName(u"discoverMoreLink"_s);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(
            u"QPushButton { color: %1; border: none; background: transparent; font-size: 14px; }"_s.arg(
                AppColors::linkFor(brightness).name(QColor::HexArgb)));
        // Only switches the stack; the discover column is already built, so no rebuild is needed.
        connect(link, &QPushButton::clicked, this, [this] { setCurrentTab(1); });
        emptyColumn->addWidget(link, 0, Qt::AlignHCenter);
        rows->addWidget(empty);
    }
    title(pickText(language, u"Settings"_s, u"设置"_s, u"設定"_s), u"switchesTitle"_s);
    {
        auto* card = new SettingsCard(column);
        // Takes the setter as a member pointer, so the three rows share one connection pattern.
        // The lambda captures locals by reference and is used only within this function, while the
        // inner one, which outlives it, copies the pointer.
        const auto switchRow = [&](const QString& name, const QString& label, bool value,
                                   void (StickersPage::*set)(bool)) {
            auto* tile = new SwitchTile(label, {}, value, card);
            tile->setObjectName(name);
            connect(tile, &SwitchTile::changed, this, [this, set](bool on) { (this->*set)(on); });
            card->addRow(tile);
        };
        switchRow(u"showAnimationSwitch"_s,
                  pickText(language, u"Play animation when sending stickers"_s, u"发送贴纸时显示动画"_s,
                           u"傳送貼紙時顯示動畫"_s),
                  m_showAnimationOnSend, &StickersPage::setShowAnimationOnSend);
        switchRow(u"autoPlaySwitch"_s,
                  pickText(language, u"Auto-play animated stickers"_s, u"自动播放动态贴纸"_s,
                           u"自動播放動態貼紙"_s),
                  m_autoPlayStickers, &StickersPage::setAutoPlayStickers);
        switchRow(u"emojiSuggestionsSwitch"_s,
                  pickText(language, u"Emoji suggestions"_s, u"表情包建议"_s, u"表情包建議"_s),
                  m_emojiSuggestions, &StickersPage::setEmojiSuggestions);
        rows->addWidget(card);
    }
    rows->addStretch();
    return column;
}

QWidget* StickersPage::buildDiscoverTab(bool dark) {
    const AppLanguage language = ui_->language->get().state();
    const AppLocalizations texts(language);
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    auto* column = new QWidget;
    column->setObjectName(u"discoverTabColumn"_s);
    QVBoxLayout* rows = tabRows(column);
    rows->addWidget(tabTitle(texts.get(u"available"), u"availableTitle"_s, column));
    // Lists the whole catalogue, including installed packs; those get the "Added" button, which
    // leads to the options instead of installing again.
    for (const StickerPack& pack : BuiltInStickerPacks::all())
        rows->addWidget(packCard(pack, dark, m_installed.contains(pack.id), column));
    auto* create = new TapRow(column);
    create->setObjectName(u"createStickerPackEntry"_s);
    create->setCursor(Qt::PointingHandCursor);
    // Without this attribute a QWidget subclass doesn't paint the background from its style sheet.
    // The #name selector below keeps that background from being inherited by the labels inside.
    create->setAttribute(Qt::WA_StyledBackground);
    create->setStyleSheet(u"#createStickerPackEntry { background: %1; border-radius: 12px; }"_s.arg(
        AppColors::cardFor(brightness).name(QColor::HexArgb)));
    auto* line = new QHBoxLayout(create);
    line->setContentsMargins(12, 12, 12, 12);
    line->setSpacing(12);
    auto* plus = new PageGlyphView(PageGlyph::plus, AppColors::primaryFor(brightness), 52, create);
    plus->setFill(AppColors::primaryWithOpacity(brightness, 0.1), 12);
    plus->setGlyphScale(0.5);
    line->addWidget(plus);
    auto* texts2 = new QVBoxLayout;
    texts2->setSpacing(4);
    texts2->addWidget(settingsColorLabel(texts.get(u"create_sticker_pack"), 15,
                                         AppColors::textPrimaryFor(brightness), create, true));
    texts2->addWidget(settingsWrappedLabel(pickText(language, u"Create a custom sticker pack from photos"_s,
                                                    u"使用照片创建专属贴纸"_s, u"使用照片建立專屬貼圖"_s),
                                           13, AppColors::textSecondaryFor(brightness), create));
    line->addLayout(texts2, 1);
    line->addWidget(
        new PageGlyphView(PageGlyph::chevron, AppColors::textTertiaryFor(brightness), 20, create));
    // The handler can't wait for a coroutine, so the task is started and left to run on its own.
    create->onTap = [this] { fireAndForget(openCreateStickerPack()); };
    rows->addWidget(create);
    rows->addStretch();
    return column;
}

// The single path from state to screen, called after loading, on language and theme changes and
// after each edit. Frame, tab buttons and scroll areas are kept and restyled; both columns are
// built again, including the hidden one, so switching tabs shows current data.
void StickersPage::rebuild() {
    const AppLocalizations texts(ui_->language->get().state());
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    ui_->frame->setTitle(texts.get(u"stickers_emoji"));
    ui_->tabs[0]->setText(texts.get(u"installed"));
    ui_->tabs[1]->setText(texts.get(u"discover_more"));
    ui_->segments->setStyleSheet(u"#stickersTabBar { background: %1; border-radius: 10px; }"_s.arg(
        AppColors::inputBackgroundFor(this).name(QColor::HexArgb)));
    const QString selected = AppColors::primaryFor(this).name(QColor::HexArgb);
    for (QPushButton* tab : ui_->tabs) {
        tab->setStyleSheet(
            u"QPushButton { border: none; border-radius: 8px; background: transparent; color: %1;"
            " font-size: 14px; font-weight: 600; }"
            " QPushButton:checked { background: %2; color: %3; }"_s.arg(
                AppColors::textSecondaryFor(this).name(QColor::HexArgb), selected,
                AppColors::onPrimaryFor(this).name(QColor::HexArgb)));
    }
    for (int i = 0; i < 2; ++i) {
        QScrollArea* scroll = ui_->pages[i];
        // Read before the column is taken out, as the scroll bar's range, and with it the value,
        // can change once the area is empty.
        const int position = scroll->verticalScrollBar()->value();
        // takeWidget() hands ownership back, so the old column must be deleted here. On the first
        // run there is none and the result is null.
        if (QWidget* old = scroll->takeWidget()) {
            // Later: the control whose click led here belongs to it.
            old->hide();
            old->deleteLater();
        }
        QWidget* column = i == 0 ? buildInstalledTab(dark) : buildDiscoverTab(dark);
        scroll->setWidget(column);
        // A widget put into a scroll area that is already visible stays hidden until it is shown
        // explicitly.
        column->show();
        // setValue() clamps to the bar's range, so a position past the end of a shorter column is
        // cut down.
        scroll->verticalScrollBar()->setValue(position);
    }
    // Applies the tab chosen before, so a rebuild doesn't throw the user back to the first one.
    setCurrentTab(m_tab);
}

void StickersPage::showPackDetail(const StickerPack& pack) {
    Haptics::selectionClick();
    const AppLanguage language = ui_->language->get().state();
    // Decides once, on opening, whether the sheet gets an install button.
    const bool installed = m_installed.contains(pack.id);
    auto* surface = new SettingsSheetSurface;
    surface->setObjectName(u"packDetailSheet"_s);
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(16, 10, 16, 16);
    column->setSpacing(12);
    column->addWidget(pageSheetHandle(surface), 0, Qt::AlignHCenter);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(stickerAssetPreview(pack.previewPath(), 48, surface));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = settingsColorLabel(pack.localizedName(language), 17, AppColors::textPrimaryFor(surface),
                                    surface, true);
    name->setObjectName(u"packDetailName"_s);
    names->addWidget(name);
    names->addWidget(settingsColorLabel(stickerCountText(pack.count()), 13,
                                        AppColors::textSecondaryFor(surface), surface));
    header->addLayout(names, 1);
    auto* sheet = new ModalBottomSheet(window(), surface, ModalBottomSheet::Options{0.7, 0.5, 0.9});
    const QPointer<ModalBottomSheet> guard(sheet);
    if (!installed) {
        auto* install = new QPushButton(pickText(language, u"Install"_s, u"安装"_s, u"安裝"_s), surface);
        install->setObjectName(u"packDetailInstall"_s);
        install->setMinimumHeight(kPillButtonHeight);
        install->setCursor(Qt::PointingHandCursor);
        install->setStyleSheet(buttonStyle(AppColors::primaryFor(surface), AppColors::onPrimaryFor(surface)));
        // Tied to the page as context, so the connection ends with it. The sheet is held through a
        // QPointer because it may already be gone when installPack() returns.
        connect(install, &QPushButton::clicked, this, [this, pack, guard] {
            installPack(pack);
            if (guard)
                guard->dismiss();
        });
        header->addWidget(install);
    }
    column->addLayout(header);
    auto* grid = new QWidget;
    grid->setObjectName(u"packDetailGrid"_s);
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(8);
    for (int i = 0; i < pack.stickerFiles.size(); ++i) {
        auto* cell = new TapRow(grid);
        cell->setObjectName(u"packDetailSticker"_s);
        cell->setMinimumSize(60, 60);
        auto* inner = new QVBoxLayout(cell);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(stickerAssetPreview(EmojiAnimations::getPath(pack.stickerFiles.at(i)), 72, cell), 0,
                         Qt::AlignCenter);
        cell->onTap = [] { Haptics::selectionClick(); };
        // Fills four to a row: sticker 5 goes to row 1, column 1. The loop below stretches the
        // four columns equally, so a last row with fewer stickers keeps the same cell width.
        cells->addWidget(cell, i / 4, i % 4);
    }
    for (int c = 0; c < 4; ++c)
        cells->setColumnStretch(c, 1);
    auto* scroll = settingsScrollArea(u"packDetailScroll"_s);
    scroll->setWidget(grid);
    column->addWidget(scroll, 1);
    // Stored before opening, so openSheet() and the destructor can find it. It replaces the
    // pointer to an earlier sheet without closing that one.
    ui_->sheet = sheet;
    sheet->open();
}

void StickersPage::showPackOptions(const StickerPack& pack) {
    Haptics::selectionClick();
    const AppLanguage language = ui_->language->get().state();
    auto* surface = new SettingsSheetSurface;
    surface->setObjectName(u"packOptionsSheet"_s);
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(0, 10, 0, 20);
    column->setSpacing(4);
    column->addWidget(pageSheetHandle(surface), 0, Qt::AlignHCenter);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 8, 20, 8);
    header->setSpacing(12);
    header->addWidget(stickerAssetPreview(pack.previewPath(), 48, surface));
    auto* name = settingsColorLabel(pack.localizedName(language), 17, AppColors::textPrimaryFor(surface),
                                    surface, true);
    name->setObjectName(u"packOptionsName"_s);
    header->addWidget(name, 1);
    column->addLayout(header);
    auto* sheet = new ModalBottomSheet(window(), surface);
    const QPointer<ModalBottomSheet> guard(sheet);
    // Adds one row to the sheet. The outer lambda uses the locals by reference and is called only
    // here; the row's callback outlives this function and so keeps its own copies of the guard and
    // the action.
    const auto entry = [&](const QString& objectName, const QString& text, const QColor& color,
                           std::function<void()> then) {
        auto* row = new TapRow(surface);
        row->setObjectName(objectName);
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(48);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(20, 0, 20, 0);
        line->addWidget(settingsColorLabel(text, 16, color, row));
        row->onTap = [guard, then = std::move(then)] {
            // Closes this sheet before the action runs, so Preview opens its own sheet after this
            // one was dismissed. The guard points to this sheet only, so the new one is not
            // affected.
            if (guard)
                guard->dismiss();
            // Calling an empty std::function throws, so the action is tested first.
            if (then)
                then();
        };
        column->addWidget(row);
    };
    // The rows belong to the sheet on the window and their callbacks are not connections, so the
    // page's destruction wouldn't remove them. Each action checks this pointer before using the
    // page.
    const QPointer<StickersPage> self(this);
    entry(u"packOptionPreview"_s, pickText(language, u"Preview"_s, u"预览"_s, u"預覽"_s),
          AppColors::textPrimaryFor(surface), [self, pack] {
              if (self)
                  self->showPackDetail(pack);
          });
    entry(u"packOptionShare"_s, pickText(language, u"Share"_s, u"分享"_s, u"分享"_s),
          AppColors::textPrimaryFor(surface), {});
    entry(u"packOptionUninstall"_s, pickText(language, u"Uninstall"_s, u"卸载"_s, u"卸載"_s),
          QColor::fromRgba(0xFFE53935), [self, pack] {
              if (self)
                  self->uninstallPack(pack);
          });
    ui_->sheet = sheet;
    sheet->open();
}

QCoro::Task<void> StickersPage::openCreateStickerPack() {
    Haptics::selectionClick();
    // The builder captures the container and not the page, so it doesn't depend on this page still
    // existing when the router calls it.
    ProviderContainer* container = &m_container;
    std::function<QWidget*(PageCloser)> builder = [container](PageCloser close) -> QWidget* {
        return new EmojiStorePage(*container, EmojiStorePage::createTab, std::move(close));
    };
    QString name = u"/emoji-store"_s;
    router::Router& router = m_container.read(appRouterProvider);
    QCoro::Task<std::optional<QVariant>> push =
        pushPageForResult(router, std::move(name), std::move(builder));
    // Resumes when the store page closes. Everything after it uses this page's members, so the
    // wait is bound to the page's lifetime through whileAlive().
    co_await whileAlive(this, std::move(push));
    // The store saved its own lists meanwhile: show what it left.
    readLists();
    // Comes before reloaded(), so a listener finds the new cards in place. Only the two lists are
    // read again; the three switches keep their values.
    rebuild();
    Q_EMIT reloaded();
}

}  // namespace zuvaro::app

#include "moc_stickers_page.cpp"
