// The header's more menu of groups and channels: manage, search, favourites and leave.
#include "app/features/chat/pages/chat_detail_header.h"

#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_header_icons.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_search_messages.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/shared/widgets/rounded_popup.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QWidgetAction>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The more menu's icons are 20 px.
class HeaderMenuStyle : public QProxyStyle {
public:
    // QMenu takes the size of its entry icons from this one metric. Every other metric goes on to
    // the base style, so the rest of the menu keeps its usual measures.
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override {
        if (metric == PM_SmallIconSize)
            return 20;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The leave entry: its icon and label in red, which a plain menu entry cannot show.
class LeaveMenuRow : public QWidget {
public:
    LeaveMenuRow(const QIcon& icon, const QString& label, const QColor& color, QAction* action, QMenu* menu)
        : QWidget(menu), m_action(action), m_menu(menu) {
        setObjectName(QStringLiteral("chat_header_menu_leave"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 18, 8);
        row->setSpacing(12);
        auto* iconLabel = new QLabel(this);
        iconLabel->setPixmap(icon.pixmap(20, 20));
        row->addWidget(iconLabel);
        auto* text = new QLabel(label, this);
        text->setObjectName(QStringLiteral("chat_header_menu_leave_label"));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
        row->addWidget(text, 1);
    }

protected:
    // Only a left release inside the row counts, so pressing and then dragging off the row cancels
    // the choice.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        // Triggering the action runs the menu's handlers, which could lead to the menu and this
        // row being destroyed. The pointer is copied to a local first, so that nothing after the
        // trigger reads a member of the row.
        const QPointer<QMenu> menu = m_menu;
        if (m_action)
            m_action->trigger();
        // Triggering the action from code does not close the menu as a click on a plain entry
        // would, so the row closes it itself.
        if (menu)
            menu->close();
    }

private:
    QPointer<QAction> m_action;
    QPointer<QMenu> m_menu;
};

}  // namespace

// Gives a rectangle 200 px wide whose right edge lines up with the button's and whose top is 50 px
// below the button's top. QRect::right() is left plus width minus one, hence the + 1. A button at
// x 760, y 10 and 40 px wide has right() 799, so the rectangle starts at x 600, y 60.
QRect ChatDetailHeader::moreMenuAnchor(const QRect& button) {
    const QPoint topLeft(button.right() + 1 - 200, button.top() + 50);
    const QPoint bottomRight(button.right(), button.bottom());
    return QRect(topLeft, bottomRight);
}

void ChatDetailHeader::_showMoreOptions(QWidget* button) {
    if (!m_mounted || !button)
        return;
    // Read once: the menu does not follow a later change of the role.
    const AsyncValue<std::optional<Chat>>& value =
        m_container.read(chatDetailProvider(m_page.chatId())).state();
    // The tests run from left to right: there must be a loaded value, then a chat in it, and only
    // then is the role read. While the details have no value, the menu opens without its manage
    // entry.
    const bool canManage = value.hasValue() && *value.value && (*value.value)->myRole >= 2;
    const bool isDark = AppColors::brightnessOf(button) == Brightness::dark;
    _showDesktopPopupMenu(button, m_page.chatType() == ChatType::group,
                          m_page.chatType() == ChatType::channel, canManage, isDark);
}

void ChatDetailHeader::_showDesktopPopupMenu(QWidget* button, bool isGroup, bool isChannel, bool canManage,
                                             bool isDark) {
    QWidget* window = button ? button->window() : nullptr;
    // A button that is hidden or has no size gives no position to open the menu at, so nothing is
    // shown.
    if (!button || !window || !button->isVisible() || button->width() <= 0 || button->height() <= 0)
        return;
    const QRect inWindow(button->mapTo(window, QPoint(0, 0)), button->size());
    const QRect anchor = moreMenuAnchor(inWindow);

    // A new menu is built for each opening. The window owns it, and WA_DeleteOnClose deletes it as
    // soon as it closes, so no pointer to it may be kept beyond that.
    auto* menu = new QMenu(window);
    menu->setObjectName(u"chat_header_menu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setWindowFlag(Qt::FramelessWindowHint);
    auto* style = new HeaderMenuStyle();
    // QWidget::setStyle does not take ownership, so the style is made a child of the menu and goes
    // away with it.
    style->setParent(menu);
    menu->setStyle(style);
    const QColor background = isDark ? QColor(0x2C, 0x2C, 0x2E) : QColor(Qt::white);
    const QColor text = isDark ? QColor(Qt::white) : QColor(0x1C, 0x1C, 0x1E);
    const QColor red(0xFF, 0x3B, 0x30);
    menu->setStyleSheet(
        u"QMenu { background: %1; border-radius: 12px; padding: 6px 0; }"
        u"QMenu::item { color: %2; padding: 8px 18px 8px 12px; }"
        u"QMenu::icon { padding-left: 12px; }"
        u"QMenu::separator { height: 1px; background: %3; margin: 4px 0; }"_s.arg(
            background.name(), text.name(),
            AppColors::dividerFor(isDark ? Brightness::dark : Brightness::light).name()));
    // Without a compositing manager the translucent corners would show black.
    roundPopupCorners(menu, 12);
    // The data string is what the triggered handler compares, so labels can be translated freely.
    // A new entry needs a value of its own here and a matching branch in that handler. The 20 px
    // icon matches the size set by the menu's style.
    const auto add = [menu](HeaderIcon icon, const QColor& color, const QString& label,
                            const QString& value) {
        QAction* action = menu->addAction(headerIcon(icon, color, 20), label);
        action->setData(value);
        return action;
    };
    if (canManage && (isGroup || isChannel)) {
        add(HeaderIcon::manage, text,
            isChannel ? chat_texts::translate(
                            u"manage_channel"_s,
                            chat_texts::localized(u"Manage Channel"_s, u"管理频道"_s, u"管理頻道"_s))
                      : chat_texts::translate(
                            u"manage_group"_s,
                            chat_texts::localized(u"Manage Group"_s, u"管理群组"_s, u"管理群組"_s)),
            u"manage"_s);
    }
    add(HeaderIcon::search, text, chat_texts::translate(u"search"_s, u"Search"_s), u"search"_s);
    add(HeaderIcon::favorite, text, chat_texts::translate(u"favorite"_s, u"Favorite"_s), u"favorites"_s);
    menu->addSeparator();
    const QString leaveLabel = isChannel ? chat_texts::translate(u"unsubscribe"_s, u"Unsubscribe"_s)
                                         : chat_texts::translate(u"leave_group"_s, u"Leave Group"_s);
    auto* leave = new QWidgetAction(menu);
    leave->setText(leaveLabel);
    leave->setData(u"leave"_s);
    // The action takes ownership of the row. The row shows the red label and icon itself, while
    // the action carries the same kind of data as the plain entries, so leaving runs through the
    // same handler.
    leave->setDefaultWidget(
        new LeaveMenuRow(headerIcon(HeaderIcon::leave, red, 20), leaveLabel, red, leave, menu));
    menu->addAction(leave);
    menu->setProperty("anchorRect", anchor);

    const QPointer<ChatDetailHeader> self(this);
    // One handler serves all the entries. The channel flag is copied when the menu opens, so the
    // leave question has the same wording as the entry that was chosen.
    connect(menu, &QMenu::triggered, this, [self, isChannel](QAction* action) {
        if (!self || !self->m_mounted)
            return;
        const QString value = action->data().toString();
        if (value == u"manage")
            self->_openEditPage();
        else if (value == u"search")
            fireAndForget(self->openSearchMessages());
        else if (value == u"favorites")
            Q_EMIT self->favoritesRequested();
        else if (value == u"leave")
            self->_showLeaveConfirmDialog(isChannel);
    });
    // popup() returns at once, unlike exec(), so the handler runs after this method has ended and
    // captures by value only. The anchor is in window coordinates and is turned into screen
    // coordinates here.
    menu->popup(window->mapToGlobal(anchor.topLeft()));
}

// Opens the search page and waits for its result. Closing the page without a result, or with an
// empty message id, ends quietly; otherwise the id is passed on as messageJumpRequested, and the
// jump itself is left to the receiver.
QCoro::Task<void> ChatDetailHeader::openSearchMessages() {
    if (!m_mounted)
        co_return;
    // The header may be destroyed while the page is open. What the page needs is copied out
    // beforehand, and the builder captures those copies instead of the header.
    const QPointer<ChatDetailHeader> self(this);
    ProviderContainer* container = &m_container;
    const QString chatId = m_page.chatId();
    const QString chatName = m_page.chatName();
    // Named locals: g++ 12 mishandles temporaries inside a co_await expression.
    router::Router& router = m_container.read(appRouterProvider);
    QString routeName = u"/chat-search-messages"_s;
    std::function<QWidget*(PageCloser)> builder = [container, chatId,
                                                   chatName](PageCloser close) -> QWidget* {
        return new ChatSearchMessagesPage(*container, chatId, chatName, std::move(close));
    };
    const std::optional<QVariant> result =
        co_await pushPageForResult(router, std::move(routeName), std::move(builder));
    // The guard is tested first, since reading m_mounted on a destroyed header would be invalid.
    if (!self || !self->m_mounted || !result)
        co_return;
    const QString messageId = result->toString();
    if (!messageId.isEmpty())
        Q_EMIT self->messageJumpRequested(messageId);
}

// Does not push a page: it sets the desktop profile provider to an edit panel for this chat. Each
// chat type other than channel gets the group panel.
void ChatDetailHeader::_openEditPage() {
    const DesktopPanelType type =
        m_page.chatType() == ChatType::channel ? DesktopPanelType::channelEdit : DesktopPanelType::groupEdit;
    m_container.read(desktopProfileProvider).set(makeDesktopProfileInfo(type, m_page.chatId()));
}

}  // namespace zuvaro::app
