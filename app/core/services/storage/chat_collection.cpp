#include "app/core/services/storage/chat_collection.h"

#include "app/core/services/storage/collection_base_impl.h"

namespace zuvaro::storage {

using Op = detail::QuerySpec::Op;
using P = ChatModel::Property;

template class CollectionBase<ChatModel>;
template class QueryBase<ChatQuery, ChatModel>;

ChatQuery& ChatQuery::accountIdEqualTo(const QString& accountId) {
    return addFilter(P::AccountId, Op::Equal, accountId);
}

ChatQuery& ChatQuery::idEqualTo(const QString& id) {
    return addFilter(P::Id, Op::Equal, id);
}

ChatQuery& ChatQuery::sortByLastMessageTimeDesc() {
    return setSort(P::LastMessageTime, true);
}

}  // namespace zuvaro::storage
