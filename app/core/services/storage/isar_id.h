#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace zuvaro::storage {

// The record key: a 64-bit FNV-1a variant over the UTF-16 units of `keyText`, started from
// the 32-bit offset basis and mixing each unit's high byte before its low byte. The same key
// text always gives the same key, so storing a record again replaces it.
qint64 isarId(QStringView keyText);

// Key text of a record that belongs to one account: account id, ":", record id.
QString accountKeyText(QStringView accountId, QStringView id);

}  // namespace zuvaro::storage
