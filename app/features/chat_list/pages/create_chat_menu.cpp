/*
 * Builds the chat list's create menu as a bottom sheet and runs what its entries do.
 * CreateChatMenu::show makes the card and the sheet, asks options() for the entries and gives each
 * a CreateOptionTile, whose tap runs the entry's action. Each action dismisses the sheet first and
 * then sets a provider, pushes a route or schedules a second sheet. The page and the sheet are
 * held through QPointer because either may be gone when a callback runs, while the container is
 * held as a plain pointer and must outlive the menu and its delayed follow-up.
 */
#include "app/features/chat_list/pages/create_chat_menu.h"
#include "app/features/chat_list/widgets/create_chat_sheet_parts.h"

#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_list_ui_providers.h"
#include "app/features/chat_list/widgets/create_chat_sheets.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/clock.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kCardRadius = 16;
constexpr int kTopGap = 12;  // the menu stays this far below the top of the window

// The switch has no default, so a compiler can warn when a new icon is not handled. The scanner
// case leaves the switch for the final return, which also gives the function a result on every
// path.
create_chat_icons::Glyph glyphOf(CreateOption::Icon icon) {
    switch (icon) {
        case CreateOption::Icon::search:
            return create_chat_icons::Glyph::search;
        case CreateOption::Icon::group:
            return create_chat_icons::Glyph::group;
        case CreateOption::Icon::campaign:
            return create_chat_icons::Glyph::megaphone;
        case CreateOption::Icon::qrScanner:
            break;
    }
    return create_chat_icons::Glyph::qrScanner;
}

// The entry's mark in its accent colour on the 15 % accent square.
class OptionMark : public QWidget {
public:
    OptionMark(CreateOption::Icon icon, QColor accent, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_accent(accent) {
        setFixedSize(CreateOptionTile::kIconBox, CreateOptionTile::kIconBox);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The alpha is set on a copy, because the glyph below is drawn in the full accent.
        QColor fill = m_accent;
        fill.setAlphaF(0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        // The 24-px glyph is centred in the 44-px box: 10 + 24 + 10.
        create_chat_icons::paint(painter, QRectF(10, 10, 24, 24), glyphOf(m_icon), m_accent);
    }

private:
    CreateOption::Icon m_icon;
    QColor m_accent;
};

// The sheet's own card: rounded top corners and a small grab handle.
class MenuCard : public QWidget {
public:
    MenuCard(bool dark, QWidget* parent) : QWidget(parent), m_dark(dark) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Brightness brightness = m_dark ? Brightness::dark : Brightness::light;
        QPainterPath card;
        const QRectF box(rect());
        // The shape reaches one radius below the widget and the clip cuts that part off, so only
        // the top corners look rounded. A card 300 px high gets a shape of 316 px, whose lower
        // corners begin at 300, just out of sight.
        card.addRoundedRect(box.adjusted(0, 0, 0, kCardRadius), kCardRadius, kCardRadius);
        painter.setClipRect(box);
        painter.fillPath(card, AppColors::surfaceFor(brightness));
        QColor handle = AppColors::textTertiaryFor(brightness);
        handle.setAlphaF(0.4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(handle);
        // Half of the 36-px width is taken from the centre to centre the handle. It covers 8 to 12
        // px from the top, inside the 24-px top margin that show() leaves free of entries.
        painter.drawRoundedRect(QRectF(box.center().x() - 18, 8, 36, 4), 2, 2);
    }

private:
    bool m_dark;
};

}  // namespace

CreateOptionTile::CreateOptionTile(const CreateOption& option, bool dark, QWidget* parent)
    : QWidget(parent), m_title(option.title) {
    setObjectName(option.objectName);
    setCursor(Qt::PointingHandCursor);
    // Named by its title, its subtitle the description; Return, Space and a reader's press tap it.
    setAccessibleTap(this, [this] { Q_EMIT tapped(); });
    // A screen reader gets both texts from the tile itself, so it can announce the entry as one
    // item.
    setAccessibleName(option.title);
    setAccessibleDescription(option.subtitle);
    setFocusPolicy(Qt::StrongFocus);
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 8, 20, 8);
    row->setSpacing(16);
    row->addWidget(new OptionMark(option.icon, option.accent, this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(option.title, this);
    title->setObjectName(u"CreateOptionTitle"_s);
    QFont titleFont = title->font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, AppColors::textPrimaryFor(brightness));
    title->setPalette(titlePalette);
    auto* subtitle = new QLabel(option.subtitle, this);
    subtitle->setObjectName(u"CreateOptionSubtitle"_s);
    QFont subtitleFont = subtitle->font();
    subtitleFont.setPixelSize(13);
    subtitle->setFont(subtitleFont);
    QPalette subtitlePalette = subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, AppColors::textSecondaryFor(brightness));
    subtitle->setPalette(subtitlePalette);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    // The texts let the mouse through, so a click on them lands on the tile just like a click
    // beside them.
    for (QLabel* label : {title, subtitle})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// QWidget ignores a press by default, which would pass it on to the parent. Accepting it keeps the
// whole click with the tile.
void CreateOptionTile::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void CreateOptionTile::mouseReleaseEvent(QMouseEvent* event) {
    // The tap counts on release and only inside the tile, so dragging off before letting go
    // cancels it. Other mouse buttons do nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

QList<CreateOption> CreateChatMenu::options(ProviderContainer& container, QWidget* page,
                                            const std::function<void()>& closeMenu) {
    // The language is read once, so an open menu keeps its texts if the language changes; the next
    // call picks up the new one.
    const AppLanguage language = container.read(languageProvider).state();
    const QPointer<QWidget> context(page);
    ProviderContainer* c = &container;
    // A create sheet follows the menu's close, over the same page while it is still shown.
    const auto later = [context, c](ModalBottomSheet* (*open)(ProviderContainer&, QWidget*)) {
        // The page is checked twice: here, before it serves as the timer's context, and again when
        // the delay is over, since it may be destroyed or hidden in between.
        if (!context)
            return;
        ClockTimer::singleShot(kFollowUpDelay, context, [context, c, open] {
            if (context && context->isVisible())
                open(*c, context);
        });
    };
    // The order of this list is the order on screen, as show() adds the tiles in sequence. Each
    // action holds its own copy of closeMenu and stays usable after this function returns.
    return {
        {CreateOption::Icon::search, AppColors::primaryFor(page),
         pickText(language, u"Search Users"_s, u"搜索用户"_s, u"搜尋用戶"_s),
         pickText(language, u"Find a user to start chatting"_s, u"搜索用户开始聊天"_s, u"搜尋用戶開始聊天"_s),
         u"CreateOptionSearchUsers"_s,
         [closeMenu, c] {
             // This entry needs no delay: it opens no second sheet but puts the user search into
             // the desktop profile provider right after the dismissal.
             closeMenu();
             c->read(desktopProfileProvider)
                 .set(makeDesktopProfileInfo(DesktopPanelType::searchUsers, u"search_users"_s));
         }},
        {CreateOption::Icon::group, QColor(0x4C, 0xAF, 0x50),
         pickText(language, u"New Group"_s, u"新建群组"_s, u"新建群組"_s),
         pickText(language, u"Create a group chat"_s, u"创建一个群聊"_s, u"建立一個群聊"_s),
         u"CreateOptionNewGroup"_s,
         [closeMenu, later] {
             closeMenu();
             // `later` takes a plain function pointer, so whatever is passed must match the
             // signature with a container and a page; a lambda with captures would not convert.
             later(&showCreateGroupSheet);
         }},
        {CreateOption::Icon::campaign, QColor(0xFF, 0x98, 0x00),
         pickText(language, u"New Channel"_s, u"新建频道"_s, u"新建頻道"_s),
         pickText(language, u"Create a channel to publish messages"_s, u"创建一个频道发布消息"_s,
                  u"建立一個頻道發佈消息"_s),
         u"CreateOptionNewChannel"_s,
         [closeMenu, later] {
             closeMenu();
             later(&showCreateChannelSheet);
         }},
        {CreateOption::Icon::qrScanner, QColor(0x9C, 0x27, 0xB0),
         pickText(language, u"Scan QR Code"_s, u"扫描二维码"_s, u"掃描二維碼"_s),
         pickText(language, u"Scan to add a friend or join a group"_s, u"扫码添加好友或群组"_s,
                  u"掃碼添加好友或群組"_s),
         u"CreateOptionScanQr"_s,
         [closeMenu, c] {
             closeMenu();
             // The scanner is a route of its own, so it is pushed at once and not through `later`.
             c->read(appRouterProvider).push(u"/scan"_s);
         }},
    };
}

ModalBottomSheet* CreateChatMenu::show(ProviderContainer& container, QWidget* page) {
    const bool dark = AppColors::brightnessOf(page) == Brightness::dark;
    auto* card = new MenuCard(dark, nullptr);
    card->setObjectName(u"CreateChatMenu"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 24, 0, 8);  // below the handle; the 8-px blank at the end
    column->setSpacing(0);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // the keys go from entry to entry
    // Lets the entries follow the viewport's width. With the horizontal bar switched off, content
    // wider than the viewport could not be reached with a scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* entries = new QWidget;
    entries->setAutoFillBackground(false);
    auto* entryColumn = new QVBoxLayout(entries);
    entryColumn->setContentsMargins(0, 0, 0, 0);
    entryColumn->setSpacing(0);
    scroll->setWidget(entries);
    column->addWidget(scroll);

    // The sheet must exist before options() is called, because closeMenu, which every entry
    // stores, refers to it through the guard.
    ModalBottomSheet* sheet = new ModalBottomSheet(page, card);
    const QPointer<ModalBottomSheet> guard(sheet);
    const auto closeMenu = [guard] {
        // The sheet deletes itself once closed, so a late call finds a null guard and does
        // nothing.
        if (guard)
            guard->dismiss();
    };
    for (const CreateOption& option : options(container, page, closeMenu)) {
        auto* tile = new CreateOptionTile(option, dark, entries);
        // The list from options() is gone once the loop ends, so the connection needs its own copy
        // of the action. With the tile as both sender and context, the connection ends with the
        // tile.
        const std::function<void()> onTap = option.onTap;
        QObject::connect(tile, &CreateOptionTile::tapped, tile, [onTap] { onTap(); });
        entryColumn->addWidget(tile);
    }
    // The content never passes the window's height less the top gap; longer, it scrolls.
    const int available = page->window()->height() - kTopGap - column->contentsMargins().top() -
                          column->contentsMargins().bottom();
    // In a 700-px window `available` is 700 - 12 - 24 - 8 = 656. In a tiny one it can fall below
    // zero, hence the clamp.
    scroll->setMaximumHeight(qMax(0, available));
    // Makes the area as high as its entries where they fit, as a scroll area's own size hint need
    // not match its content. Entries that ask for 240 px get 240 when 656 is available; with 156
    // available, minimum and maximum are both 156 and the rest scrolls. This must follow the loop,
    // because the hint counts only tiles already added.
    scroll->setMinimumHeight(qMin(entries->sizeHint().height(), qMax(0, available)));

    const QPointer<QWidget> context(page);
    ProviderContainer* c = &container;
    // With the page as context, the connection disappears with it. This function only resets the
    // provider and never sets it to true; hiding the navigation is up to the caller.
    QObject::connect(sheet, &ModalBottomSheet::closed, page, [context, c] {
        if (context)
            c->read(floatingNavHiddenProvider).set(false);
    });
    // Opened last, when the entries, the height limits and the closed handler are all in place.
    sheet->open();
    return sheet;
}

}  // namespace zuvaro::app

#include "moc_create_chat_menu.cpp"
