#include "app/core/models/vip_mark.h"

#include "app/core/models/wire_reading.h"
#include "framework/json.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace vip {

QJsonObject parseVipPayload(const QJsonValue& value) {
    return value.isObject() ? value.toObject() : QJsonObject();
}

qint64 parseVipLevel(const QString& valueText) {
    return wire::integerFromText(valueText).value_or(0);
}

QString parseVipBadgeIcon(const QString& valueText) {
    const QString trimmed = valueText.trimmed();
    return trimmed.isEmpty() ? QString() : wire::mediaUrl(trimmed);
}

}  // namespace vip

VipMark VipMark::read(json::JsonReader& reader, QStringView key) {
    if (!reader.json().value(key).isObject()) {
        return {};
    }
    // A child reader (not a bare copy) keeps the written form of numbers for the level.
    json::JsonReader payload = reader.child(key);
    VipMark mark;
    mark.level = vip::parseVipLevel(payload.text(u"level"));
    mark.badge = payload.text(u"badge");
    mark.badgeIcon = vip::parseVipBadgeIcon(payload.text(u"badge_icon"));
    mark.isActive = wire::isTrue(payload.json().value(u"is_active"));
    return mark;
}

VipMark VipMark::readFirst(json::JsonReader& reader, std::initializer_list<QStringView> keys) {
    for (const QStringView key : keys) {
        if (reader.has(key)) {
            return read(reader, key);
        }
    }
    return {};
}

QDebug operator<<(QDebug debug, const VipMark& mark) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "VipMark(" << mark.level << ", " << mark.badge << ", " << mark.badgeIcon << ", "
                    << mark.isActive << ')';
    return debug;
}

}  // namespace zuvaro::app
