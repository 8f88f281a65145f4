#pragma once
// The ids of stored chat rows, in their stored order: what the chat list's tests compare a
// store's contents by.

#include "app/core/services/storage/models/chat_model.h"

#include <QList>
#include <QStringList>

namespace chat_list_test {

inline QStringList storedIds(const QList<zuvaro::storage::ChatModel>& rows) {
    QStringList ids;
    for (const zuvaro::storage::ChatModel& row : rows) {
        ids.append(row.id);
    }
    return ids;
}

}  // namespace chat_list_test
