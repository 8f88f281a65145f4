/*
 * Turns named conditions and sort orders on messages into parts of a query. The filter methods
 * pass a property, an operation and a value to the shared query base, the sort methods a property
 * and a flag; they return the query, so calls can be chained.
 */
#include "app/core/services/storage/message_collection.h"

#include "app/core/services/storage/collection_base_impl.h"

namespace zuvaro::storage {

using Op = detail::QuerySpec::Op;
using MessageProperty = MessageModel::Property;

// These explicit instantiations emit the template members in this source, so other sources can
// link against them.
template class CollectionBase<MessageModel>;
template class QueryBase<MessageQuery, MessageModel>;

MessageQuery& MessageQuery::accountIdEqualTo(const QString& accountId) {
    return addFilter(MessageProperty::AccountId, Op::Equal, accountId);
}

MessageQuery& MessageQuery::chatIdEqualTo(const QString& chatId) {
    return addFilter(MessageProperty::ChatId, Op::Equal, chatId);
}

MessageQuery& MessageQuery::idEqualTo(const QString& id) {
    return addFilter(MessageProperty::Id, Op::Equal, id);
}

MessageQuery& MessageQuery::seqEqualTo(qint64 seq) {
    return addFilter(MessageProperty::Seq, Op::Equal, QVariant(seq));
}

MessageQuery& MessageQuery::burnAfterReadEqualTo(bool burnAfterRead) {
    return addFilter(MessageProperty::BurnAfterRead, Op::Equal, burnAfterRead);
}

MessageQuery& MessageQuery::contentContains(const QString& text) {
    return addFilter(MessageProperty::Content, Op::ContainsIgnoringCase, text);
}

MessageQuery& MessageQuery::fileNameContains(const QString& text) {
    return addFilter(MessageProperty::FileName, Op::ContainsIgnoringCase, text);
}

MessageQuery& MessageQuery::typeEqualTo(MsgType type) {
    // The enum goes in as its 64-bit integer value.
    return addFilter(MessageProperty::Type, Op::Equal, QVariant(qint64(type)));
}

MessageQuery& MessageQuery::sortByCreatedAtDesc() {
    // True asks for descending order, so the newest message comes first.
    return setSort(MessageProperty::CreatedAt, true);
}

MessageQuery& MessageQuery::sortBySeqDesc() {
    return setSort(MessageProperty::Seq, true);
}

}  // namespace zuvaro::storage
