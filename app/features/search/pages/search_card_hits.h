#pragma once

// How the search reads a card message (a file, a place, a contact card, a red packet, a
// transfer), stored or from the service: by what its card shows. UI thread: the labels follow
// the interface language.

#include "app/core/services/storage/models/message_model.h"
#include "app/features/chat/widgets/message_bubble/message_card_text.h"

#include <QList>

#include <optional>

namespace zuvaro::app {

struct GlobalSearchItem;

// A stored message's card; none when it is no card.
std::optional<MessageCardText> storedCardText(const storage::MessageModel& record);
// A service hit's card, told from its content (a hit carries no type); none when it is no card.
std::optional<MessageCardText> remoteCardText(const GlobalSearchItem& item);
// The stored kinds of card whose label holds the query (any letter case): all their messages
// match by the label alone.
QList<storage::MsgType> cardTypesLabelled(const QString& query);

}  // namespace zuvaro::app
