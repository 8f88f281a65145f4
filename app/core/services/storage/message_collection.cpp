#include "app/core/services/storage/message_collection.h"

#include "app/core/services/storage/collection_base_impl.h"

namespace zuvaro::storage {

using Op = detail::QuerySpec::Op;
using P = MessageModel::Property;

template class CollectionBase<MessageModel>;
template class QueryBase<MessageQuery, MessageModel>;

MessageQuery& MessageQuery::accountIdEqualTo(const QString& accountId) {
    return addFilter(P::AccountId, Op::Equal, accountId);
}

MessageQuery& MessageQuery::chatIdEqualTo(const QString& chatId) {
    return addFilter(P::ChatId, Op::Equal, chatId);
}

MessageQuery& MessageQuery::idEqualTo(const QString& id) {
    return addFilter(P::Id, Op::Equal, id);
}

MessageQuery& MessageQuery::seqEqualTo(qint64 seq) {
    return addFilter(P::Seq, Op::Equal, QVariant(seq));
}

MessageQuery& MessageQuery::burnAfterReadEqualTo(bool burnAfterRead) {
    return addFilter(P::BurnAfterRead, Op::Equal, burnAfterRead);
}

MessageQuery& MessageQuery::contentContains(const QString& text) {
    return addFilter(P::Content, Op::ContainsIgnoringCase, text);
}

MessageQuery& MessageQuery::sortByCreatedAtDesc() {
    return setSort(P::CreatedAt, true);
}

MessageQuery& MessageQuery::sortBySeqDesc() {
    return setSort(P::Seq, true);
}

}  // namespace zuvaro::storage
