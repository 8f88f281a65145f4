#include "app/features/chat/widgets/panel_emoji_picker.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/utils/panel_text_edit.h"
#include "app/shared/views/emoji_animations.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/haptics.h"
#include "app/shared/views/sticker_image.h"
#include "app/shared/views/sticker_pack.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kColumns = 6;
constexpr int kCellSpacing = 8;
constexpr int kPadding = 10;
constexpr int kTileSide = 48;

// A square tile: an emoji drawn as text, or a child view (a sticker), and a tap action.
class PickerTile : public QWidget {
public:
    PickerTile(QString text, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_text(std::move(text)), m_onTap(std::move(onTap)) {
        setFixedSize(kTileSide, kTileSide);
        setCursor(Qt::PointingHandCursor);
    }

    void setHighlighted(bool highlighted) {
        m_highlighted = highlighted;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_highlighted) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::withOpacity(AppColors::primaryFor(this), 0.14));
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
        }
        if (m_text.isEmpty())
            return;
        QFont font = painter.font();
        font.setPixelSize(height() / 2 + 4);
        painter.setFont(font);
        painter.setPen(AppColors::textPrimaryFor(this));
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }
    void mousePressEvent(QMouseEvent* event) override {
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool tapped =
            m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        m_pressed = false;
        event->accept();
        if (tapped && m_onTap) {
            const std::function<void()> onTap = m_onTap;
            onTap();
        }
    }

private:
    QString m_text;
    std::function<void()> m_onTap;
    bool m_pressed = false;
    bool m_highlighted = false;
};

// A scrolling grid of tiles, six to a row.
QWidget* gridPage(const QList<QWidget*>& tiles, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto* body = new QWidget(scroll);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    grid->setSpacing(kCellSpacing);
    for (int i = 0; i < tiles.size(); ++i) {
        tiles[i]->setParent(body);
        grid->addWidget(tiles[i], i / kColumns, i % kColumns, Qt::AlignCenter);
    }
    grid->setRowStretch(int((tiles.size() + kColumns - 1) / kColumns), 1);
    scroll->setWidget(body);
    return scroll;
}

}  // namespace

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
            return std::nullopt;
    }
    return std::nullopt;
}

PanelEmojiPicker::PanelEmojiPicker(ProviderContainer& container,
                                   std::function<void(const PickerChoice&)> onSelected, int height,
                                   QWidget* parent)
    : QWidget(parent), m_container(container), m_onSelected(std::move(onSelected)) {
    setObjectName(u"panel_emoji_picker"_s);
    if (height > 0)
        setFixedHeight(height);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* topBar = new QWidget(this);
    topBar->setFixedHeight(42);
    auto* topRow = new QHBoxLayout(topBar);
    topRow->setContentsMargins(8, 3, 8, 3);
    topRow->setSpacing(2);
    auto* tabsScroll = new QScrollArea(topBar);
    tabsScroll->setFrameShape(QFrame::NoFrame);
    tabsScroll->setWidgetResizable(true);
    tabsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabsScroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto* tabs = new QWidget(tabsScroll);
    auto* tabsRow = new QHBoxLayout(tabs);
    tabsRow->setContentsMargins(0, 0, 0, 0);
    tabsRow->setSpacing(4);

    const QList<StickerPack>& packs = BuiltInStickerPacks::all();
    QStringList icons{u"\U0001F642"_s};
    for (const StickerPack& pack : packs)
        icons.append(pack.previewEmoji);
    for (int i = 0; i < icons.size(); ++i) {
        auto* tab = new PickerTile(
            icons[i],
            [this, i] {
                Haptics::selectionClick();
                goToTab(i);
            },
            tabs);
        tab->setFixedSize(36, 36);
        tab->setObjectName(u"emoji_picker_tab_%1"_s.arg(i));
        if (i > 0)
            tab->setToolTip(packs[i - 1].localizedName(AppLocalizations::currentLanguage()));
        tabsRow->addWidget(tab);
        m_tabButtons.append(tab);
    }
    tabsRow->addStretch(1);
    tabsScroll->setWidget(tabs);
    topRow->addWidget(tabsScroll, 1);

    // The delete key reports without a tick of its own.
    auto* deleteKey = new PickerTile(
        u"\u232B"_s,
        [this] {
            if (m_onSelected)
                m_onSelected(PickerChoice{PickerChoice::Kind::deleteKey, {}, false, {}, {}, {}});
        },
        topBar);
    deleteKey->setFixedSize(36, 36);
    deleteKey->setObjectName(u"emoji_picker_delete"_s);
    deleteKey->setToolTip(pickText(u"Delete"_s, u"删除"_s, u"刪除"_s));
    topRow->addWidget(deleteKey);
    column->addWidget(topBar);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: %1;"_s.arg(AppColors::dividerFor(this).name(QColor::HexArgb)));
    column->addWidget(divider);

    m_pages = new QStackedWidget(this);
    for (int i = 0; i < icons.size(); ++i) {
        m_pages->addWidget(new QWidget(m_pages));
        m_pageBuilt.append(false);
    }
    column->addWidget(m_pages, 1);
    goToTab(0);
}

PanelEmojiPicker::~PanelEmojiPicker() = default;

int PanelEmojiPicker::tabCount() const {
    return int(m_tabButtons.size());
}

void PanelEmojiPicker::goToTab(int index) {
    if (index < 0 || index >= tabCount())
        return;
    m_currentTab = index;
    ensurePage(index);
    m_pages->setCurrentIndex(index);
    for (int i = 0; i < m_tabButtons.size(); ++i)
        static_cast<PickerTile*>(m_tabButtons[i])->setHighlighted(i == index);
}

void PanelEmojiPicker::ensurePage(int index) {
    if (m_pageBuilt[index])
        return;
    m_pageBuilt[index] = true;
    QWidget* page = index == 0 ? buildEmojiGrid() : buildPackGrid(index - 1);
    page->setObjectName(u"emoji_picker_page_%1"_s.arg(index));
    QWidget* placeholder = m_pages->widget(index);
    m_pages->insertWidget(index, page);
    m_pages->removeWidget(placeholder);
    placeholder->deleteLater();
}

void PanelEmojiPicker::choose(const PickerChoice& choice) {
    Haptics::selectionClick();
    if (m_onSelected)
        m_onSelected(choice);
    if (choice.kind == PickerChoice::Kind::emoji && choice.isAnimated)
        EmojiStoreService::addRecentEmoji(choice.value);
}

QWidget* PanelEmojiPicker::buildEmojiGrid() {
    QList<QWidget*> tiles;
    for (const AnimatedEmoji& row : EmojiAnimations::emojis()) {
        const PickerChoice choice{PickerChoice::Kind::emoji, row.emoji, true, {}, {}, {}};
        auto* tile = new PickerTile(
            row.emoji, [this, choice] { choose(choice); }, nullptr);
        tile->setObjectName(u"emoji_tile"_s);
        tile->setProperty("choiceValue", row.emoji);
        tile->setToolTip(row.name);
        tiles.append(tile);
    }
    return gridPage(tiles, m_pages);
}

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

QWidget* PanelEmojiPicker::buildPackGrid(int packIndex) {
    const StickerPack& pack = BuiltInStickerPacks::all().at(packIndex);
    QList<QWidget*> tiles;
    for (int i = 0; i < pack.stickerFiles.size(); ++i) {
        const QString& file = pack.stickerFiles[i];
        const PickerChoice choice = choiceForPackFile(pack.id, file, i);
        const bool isEmoji = choice.kind == PickerChoice::Kind::emoji;
        auto* tile = new PickerTile(
            isEmoji ? choice.value : QString(), [this, choice] { choose(choice); }, nullptr);
        tile->setObjectName(isEmoji ? u"emoji_tile"_s : u"sticker_tile"_s);
        tile->setProperty("choiceValue", choice.value);
        if (!isEmoji) {
            StickerViewOptions options;
            options.source = file;
            options.width = kTileSide - 6;
            options.height = kTileSide - 6;
            options.repeat = false;
            options.animate = false;
            auto* image = new StickerImage(options, tile);
            image->setAttribute(Qt::WA_TransparentForMouseEvents);
            image->setGeometry(3, 3, kTileSide - 6, kTileSide - 6);
        }
        tiles.append(tile);
    }
    return gridPage(tiles, m_pages);
}

}  // namespace zuvaro::app
