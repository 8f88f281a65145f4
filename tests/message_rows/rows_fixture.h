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
    // The preferences file of the container (rows-preferences.ini in the test's folder).
    QString preferencesFile() const;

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

// The bubble's options for `item`, with the conversation screen's usual colours; no gesture is
// reported until the test asks for it.
zuvaro::app::MessageBubble::Options bubbleOptions(const zuvaro::app::MessageItem& item);

zuvaro::app::MessageBubble* makeBubble(zuvaro::ProviderContainer& container,
                                       zuvaro::app::MessageBubble::Options options,
                                       QWidget* parent = nullptr);

// A chat row of the list with a last message at 2024-01-01 09:00 UTC.
zuvaro::app::ChatItem chatFixture(const QString& id, const QString& name,
                                  zuvaro::app::ChatItemType type = zuvaro::app::ChatItemType::private_);
