#pragma once

#include "app/core/services/storage/collection_base.h"
#include "app/core/services/storage/models/chat_model.h"

namespace zuvaro::storage {

class ChatQuery : public QueryBase<ChatQuery, ChatModel> {
public:
    explicit ChatQuery(IsarDatabase* database) : QueryBase(database) {}

    // Whole values, letter case included.
    ChatQuery& accountIdEqualTo(const QString& accountId);
    ChatQuery& idEqualTo(const QString& id);

    // Newest last message first; chats without one come last.
    ChatQuery& sortByLastMessageTimeDesc();
};

class ChatCollection : public CollectionBase<ChatModel> {
public:
    explicit ChatCollection(IsarDatabase* database) : CollectionBase(database) {}

    ChatQuery filter() const { return ChatQuery(m_database); }
};

extern template class CollectionBase<ChatModel>;
extern template class QueryBase<ChatQuery, ChatModel>;

}  // namespace zuvaro::storage
