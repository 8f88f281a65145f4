/*
 * Shows a page with a back button, a title and a scrolling list of the user's chats of one kind,
 * either groups or channels. The constructor builds the fixed frame once, and rebuild() fills the
 * row layout from the shared chat list, again in full on every state change. A tap on a row pushes
 * that chat's location on the app router, and the back button pops it. The page keeps no copy of
 * the chats; the rows are its only record of them.
 */
#include "app/features/contacts/widgets/contact_chat_directory_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/router/chat_location.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/contacts/widgets/contact_rows.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/global_haptics.h"
#include "framework/router/location.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

ContactChatDirectoryPage::ContactChatDirectoryPage(ProviderContainer& container, ChatItemType kind,
                                                   QWidget* parent)
    : QWidget(parent), m_container(container), m_kind(kind), m_chats(container.watch(chatListProvider)) {
    setObjectName(u"ContactChatDirectoryPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    auto* back = new QToolButton(this);
    back->setObjectName(u"BackButton"_s);
    back->setText(u"‹"_s);
    // The arrow is a sign, not a word: a screen reader reads what it does.
    setAccessibleNameTexts(back, u"Back"_s, u"返回"_s, u"返回"_s);
    // The router is read from the container at the click, so the page does not hold on to one from
    // the time it was built.
    connect(back, &QToolButton::clicked, this, [this] { m_container.read(appRouterProvider).pop(); });
    bar->addWidget(back);
    auto* title = new QLabel(this->title(), this);
    title->setObjectName(u"DirectoryTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    bar->addWidget(title, 1);
    // Empty space as wide as the back button balances the bar, so the title is centred on the page
    // and not merely in the room beside the button.
    bar->addSpacing(back->sizeHint().width());
    layout->addLayout(bar);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 8, 0, 0);
    m_rows->setSpacing(0);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    // Connected only after m_rows exists, because rebuild() works on it. The direct call that
    // follows is needed since the signal reports later changes, not the present state.
    connect(&m_chats.get(), &NotifierBase::stateChanged, this, &ContactChatDirectoryPage::rebuild);
    rebuild();
}

// Any kind other than group is titled as channels; the empty text in rebuild() makes the same
// choice.
QString ContactChatDirectoryPage::title() const {
    return m_kind == ChatItemType::group ? pickText(u"Groups"_s, u"群聊"_s, u"群聊"_s)
                                         : pickText(u"Channels"_s, u"频道"_s, u"頻道"_s);
}

QString ContactChatDirectoryPage::chatLocation(const ChatItem& chat) {
    return buildChatLocation(chat.id, chat.name, chatItemTypeName(chat.type), chat.avatar);
}

void ContactChatDirectoryPage::rebuild() {
    // takeAt hands over the layout item, and deleting that does not delete the widget it manages,
    // so the widget goes first, while the item can still name it. For the closing stretch widget()
    // is null, and deleting null does nothing.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QList<ChatItem> chats;
    for (const ChatItem& chat : m_chats->state().allChats()) {
        if (chat.type == m_kind) {
            chats.append(chat);
        }
    }
    if (chats.isEmpty()) {
        auto* empty = new QLabel(m_kind == ChatItemType::group
                                     ? pickText(u"No groups yet"_s, u"暂无群聊"_s, u"暫無群聊"_s)
                                     : pickText(u"No channels yet"_s, u"暂无频道"_s, u"暫無頻道"_s));
        empty->setObjectName(u"DirectoryEmpty"_s);
        empty->setAlignment(Qt::AlignCenter);
        // The stretch factor gives the label the full height, which puts its text in the middle of
        // the page; the return skips the closing stretch, which would compete for that space.
        m_rows->addWidget(empty, 1);
        return;
    }
    for (qsizetype i = 0; i < chats.size(); ++i) {
        // Created without a parent; addWidget below places it under the scroll content, which then
        // owns it until the next rebuild.
        auto* tile = new DirectoryChatTile(chats.at(i));
        const QString location = chatLocation(chats.at(i));
        // The location is captured by value because the local chat list is gone when the tap
        // comes. It is fixed for this row; a renamed chat gets a new one when the changed state
        // rebuilds the rows.
        connect(tile, &DirectoryChatTile::tapped, this, [this, location] {
            GlobalHaptics::selection();
            m_container.read(appRouterProvider).push(location);
        });
        m_rows->addWidget(tile);
        // Dividers go between rows only: three chats get two, and the last row has none below it.
        if (i + 1 < chats.size()) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setFixedHeight(1);
            m_rows->addWidget(divider);
        }
    }
    // Takes up the spare height, so that a few rows stay at the top and are not spread over the
    // page.
    m_rows->addStretch(1);
}

}  // namespace zuvaro::app

#include "moc_contact_chat_directory_page.cpp"
