/*
 * Expresses the chat filters and sort as ChatModel property numbers with an operator, which
 * QueryBase collects into its spec.
 */
#include "app/core/services/storage/chat_collection.h"

#include "app/core/services/storage/collection_base_impl.h"

namespace zuvaro::storage {

using Op = detail::QuerySpec::Op;
using ChatProperty = ChatModel::Property;

// These pair with the extern template declarations in the header, which keep including files from
// instantiating the members themselves.
template class CollectionBase<ChatModel>;
template class QueryBase<ChatQuery, ChatModel>;

ChatQuery& ChatQuery::accountIdEqualTo(const QString& accountId) {
    return addFilter(ChatProperty::AccountId, Op::Equal, accountId);
}

ChatQuery& ChatQuery::idEqualTo(const QString& id) {
    return addFilter(ChatProperty::Id, Op::Equal, id);
}

ChatQuery& ChatQuery::sortByLastMessageTimeDesc() {
    return setSort(ChatProperty::LastMessageTime, true);
}

}  // namespace zuvaro::storage
