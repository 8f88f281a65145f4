#include "app/core/services/storage/user_collection.h"

#include "app/core/services/storage/collection_base_impl.h"

namespace zuvaro::storage {

using Op = detail::QuerySpec::Op;
using P = UserModel::Property;

template class CollectionBase<UserModel>;
template class QueryBase<UserQuery, UserModel>;

UserQuery& UserQuery::accountIdEqualTo(const QString& accountId) {
    return addFilter(P::AccountId, Op::Equal, accountId);
}

UserQuery& UserQuery::isContactEqualTo(bool isContact) {
    return addFilter(P::IsContact, Op::Equal, QVariant(isContact));
}

}  // namespace zuvaro::storage
