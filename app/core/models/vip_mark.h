#pragma once

#include "framework/timestamp.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>

class QDebug;

namespace zuvaro::json {
class JsonReader;
}

namespace zuvaro::app {

// A user's VIP mark as messages, chats and members carry it. Reading it never fails: a value
// of an unexpected kind gives the default.
struct VipMark {
    qint64 level = 0;
    QString badge;
    QString badgeIcon;  // a full media address, or empty
    bool isActive = false;

    // The mark in the VIP object under `key` of `reader`; no object there gives the defaults.
    static VipMark read(json::JsonReader& reader, QStringView key);
    // The mark in the first present (not null) of `keys`; later keys are not consulted even
    // when that one holds no object.
    static VipMark readFirst(json::JsonReader& reader, std::initializer_list<QStringView> keys);

    friend bool operator==(const VipMark&, const VipMark&) = default;
};

QDebug operator<<(QDebug debug, const VipMark& mark);

namespace vip {

// The VIP object itself, or an empty object when the value is none.
QJsonObject parseVipPayload(const QJsonValue& value);
// The value's text as a whole number; 0 when absent or not one. The text is the value's as
// written: a number sent as 3.0 gives 0, which only a reader over the text can tell (see
// json::JsonReader::parse).
qint64 parseVipLevel(const QString& valueText);
// The trimmed text made a full media address; empty when empty.
QString parseVipBadgeIcon(const QString& valueText);

// The lenient value rules of membership data, shared by the marks above and the membership
// records. None of them fails: a value of an unexpected kind gives the default. Each reads the
// value's text form as JsonReader::text gives it, so a reader from JsonReader::parse tells 3.0
// from 3.

// The text form; absent and null give "". Not trimmed.
QString readText(json::JsonReader& reader, QStringView key);
// The text form as a whole number (3 and "3" give 3; 3.0, "3.5" and "three" the default).
qint64 readWholeNumber(json::JsonReader& reader, QStringView key, qint64 defaultValue = 0);
qint64 wholeNumberFromText(const QString& valueText, qint64 defaultValue = 0);
// True only for the boolean true.
bool readFlag(const json::JsonReader& reader, QStringView key);
// A number, or a text holding a finite decimal number; anything else 0.
double readMoney(json::JsonReader& reader, QStringView key);
// The trimmed text form as an ISO-8601 date or date-time; none when empty or unparsable.
std::optional<Timestamp> readDate(json::JsonReader& reader, QStringView key);
// The trimmed text form made a full media address; "" when empty.
QString readMediaUrl(json::JsonReader& reader, QStringView key);

}  // namespace vip

}  // namespace zuvaro::app
