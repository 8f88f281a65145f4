#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <initializer_list>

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

}  // namespace vip

}  // namespace zuvaro::app
