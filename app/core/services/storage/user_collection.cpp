/*
 * Instantiates the collection and query templates for UserModel, matching the header's extern
 * declarations, and adds the user filters, each of which returns the query so that calls can be
 * chained.
 */
#include "app/core/services/storage/user_collection.h"

#include "app/core/services/storage/collection_base_impl.h"

namespace zuvaro::storage {

using Op = detail::QuerySpec::Op;
using UserProperty = UserModel::Property;

template class CollectionBase<UserModel>;
template class QueryBase<UserQuery, UserModel>;

UserQuery& UserQuery::accountIdEqualTo(const QString& accountId) {
    return addFilter(UserProperty::AccountId, Op::Equal, accountId);
}

UserQuery& UserQuery::isContactEqualTo(bool isContact) {
    return addFilter(UserProperty::IsContact, Op::Equal, QVariant(isContact));
}

}  // namespace zuvaro::storage
