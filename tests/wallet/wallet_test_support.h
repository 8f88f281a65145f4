#pragma once

#include "tests/support/scoped_time_zone.h"

#include <QJsonObject>
#include <QStringList>

namespace wallet_test {

// Runs a test in another time zone and puts the old one back.
using ScopedTimeZone = zuvaro::testing::ScopedTimeZone;

// A request body's keys in order, to compare with the keys a call must send.
inline QStringList sortedKeys(const QJsonObject& object) {
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

}  // namespace wallet_test
