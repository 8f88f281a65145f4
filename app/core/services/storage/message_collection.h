#pragma once

#include "app/core/services/storage/collection_base.h"
#include "app/core/services/storage/models/message_model.h"

namespace zuvaro::storage {

class MessageQuery : public QueryBase<MessageQuery, MessageModel> {
public:
    explicit MessageQuery(IsarDatabase* database) : QueryBase(database) {}

    // Whole values, letter case included.
    MessageQuery& accountIdEqualTo(const QString& accountId);
    MessageQuery& chatIdEqualTo(const QString& chatId);
    MessageQuery& idEqualTo(const QString& id);
    MessageQuery& seqEqualTo(qint64 seq);
    MessageQuery& burnAfterReadEqualTo(bool burnAfterRead);
    // Anywhere in content, taken literally (% and _ are no wildcards), ignoring letter case in
    // every script as QString::toCaseFolded folds it.
    MessageQuery& contentContains(const QString& text);
    // The same rule over the file name.
    MessageQuery& fileNameContains(const QString& text);
    MessageQuery& typeEqualTo(MsgType type);

    // Newest first.
    MessageQuery& sortByCreatedAtDesc();
    // Highest first.
    MessageQuery& sortBySeqDesc();
};

class MessageCollection : public CollectionBase<MessageModel> {
public:
    explicit MessageCollection(IsarDatabase* database) : CollectionBase(database) {}

    MessageQuery filter() const { return MessageQuery(m_database); }
};

extern template class CollectionBase<MessageModel>;
extern template class QueryBase<MessageQuery, MessageModel>;

}  // namespace zuvaro::storage
