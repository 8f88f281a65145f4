#pragma once

#include "app/core/services/storage/collection_base.h"
#include "app/core/services/storage/models/user_model.h"

namespace zuvaro::storage {

// Contact queries go through accountIdEqualTo as well, so that one account never reads
// another's contacts.
class UserQuery : public QueryBase<UserQuery, UserModel> {
public:
    explicit UserQuery(IsarDatabase* database) : QueryBase(database) {}

    UserQuery& accountIdEqualTo(const QString& accountId);
    UserQuery& isContactEqualTo(bool isContact);
};

class UserCollection : public CollectionBase<UserModel> {
public:
    explicit UserCollection(IsarDatabase* database) : CollectionBase(database) {}

    UserQuery filter() const { return UserQuery(m_database); }
};

extern template class CollectionBase<UserModel>;
extern template class QueryBase<UserQuery, UserModel>;

}  // namespace zuvaro::storage
