#pragma once

#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/models/message_item.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "tests/support/api_fixture.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <memory>

namespace zuvaro {
class ProviderContainer;
namespace router {
class Router;
}
}  // namespace zuvaro

// One test's world for message rows: the service double with its endpoints (media addresses
// resolve onto it), the packaged assets, a container whose router knows the pages rows open,
// and the chat media cache in the test's own folder.
class RowsWorld {
public:
    RowsWorld();
    ~RowsWorld();

    bool start();
    zuvaro::ProviderContainer& container() { return *m_container; }
    zuvaro::router::Router& router();

    ApiEnvironment env;

private:
    std::unique_ptr<zuvaro::ProviderContainer> m_container;
    struct Private;
    std::unique_ptr<Private> d;
};

// A message of `sender` at 2024-01-01 09:41 UTC, sent and numbered.
zuvaro::app::MessageItem messageFixture(
    const QString& content, bool outgoing = false,
    zuvaro::app::MessageItemType type = zuvaro::app::MessageItemType::text);

// The bubble's arguments, with the conversation screen's usual choices.
struct BubbleArgs {
    bool first = true;
    bool last = true;
    bool showSenderName = false;
    zuvaro::app::MessageBubble::Callback onTap;
    zuvaro::app::MessageBubble::PointCallback onLongPressStart;
    zuvaro::app::MessageBubble::PointCallback onSecondaryTapDown;
    zuvaro::app::MessageBubble::Callback onDoubleTap;
    zuvaro::app::MessageBubble::Callback onReplyTap;
    zuvaro::app::MessageBubble::Callback onRetry;
    QColor outgoing = QColor(0xDC, 0xF8, 0xC6);
    QColor incoming = QColor(Qt::white);
    zuvaro::app::MessageBubble::AvatarCallback onAvatarLongPress;
    bool isGroup = false;
    bool avatarTappable = true;
    qreal fontSize = 16;
    QList<zuvaro::app::MessageItem> albumItems;
};

zuvaro::app::MessageBubble* makeBubble(zuvaro::ProviderContainer& container,
                                       const zuvaro::app::MessageItem& item, const BubbleArgs& args = {},
                                       QWidget* parent = nullptr);

// A chat row of the list with a last message at 2024-01-01 09:00 UTC.
zuvaro::app::ChatItem chatFixture(const QString& id, const QString& name,
                                  zuvaro::app::ChatItemType type = zuvaro::app::ChatItemType::private_);
