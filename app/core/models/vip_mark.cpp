/*
 * Reads VIP marks and supplies the lenient value conversions behind them. VipMark::readFirst picks
 * the key, read opens the object under it, and the vip helpers convert each field, falling back to
 * a default instead of reporting an error. Number, date and address rules come from the wire
 * helpers and Timestamp.
 */
#include "app/core/models/vip_mark.h"

#include "app/core/models/wire_reading.h"
#include "framework/json.h"

#include <QDebug>
#include <QtNumeric>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace vip {

QJsonObject parseVipPayload(const QJsonValue& value) {
    return value.isObject() ? value.toObject() : QJsonObject();
}

qint64 parseVipLevel(const QString& valueText) {
    return wholeNumberFromText(valueText, 0);
}

QString parseVipBadgeIcon(const QString& valueText) {
    // Trimming comes before the empty test, so a text of blanks gives "" and is not turned into an
    // address.
    const QString trimmed = valueText.trimmed();
    return trimmed.isEmpty() ? QString() : wire::mediaUrl(trimmed);
}

QString readText(json::JsonReader& reader, QStringView key) {
    return reader.text(key);
}

qint64 wholeNumberFromText(const QString& valueText, qint64 defaultValue) {
    return wire::integerFromText(valueText).value_or(defaultValue);
}

qint64 readWholeNumber(json::JsonReader& reader, QStringView key, qint64 defaultValue) {
    return wholeNumberFromText(reader.text(key), defaultValue);
}

bool readFlag(const json::JsonReader& reader, QStringView key) {
    return wire::isTrue(reader.json().value(key));
}

double readMoney(json::JsonReader& reader, QStringView key) {
    // Works on the JSON value, not its text form, so 3.0 counts as 3 here while readWholeNumber
    // gives its default.
    const QJsonValue value = reader.json().value(key);
    if (value.isDouble()) {
        return value.toDouble();
    }
    if (value.isString()) {
        const std::optional<double> parsed = wire::realFromText(value.toString());
        // Qt parses "nan" and "inf" as valid doubles; this check turns them into 0.
        if (parsed && qIsFinite(*parsed)) {
            return *parsed;
        }
    }
    return 0;
}

std::optional<Timestamp> readDate(json::JsonReader& reader, QStringView key) {
    const QString text = reader.text(key).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return Timestamp::parseIso8601(text);
}

QString readMediaUrl(json::JsonReader& reader, QStringView key) {
    return parseVipBadgeIcon(reader.text(key));
}

}  // namespace vip

VipMark VipMark::read(json::JsonReader& reader, QStringView key) {
    // A missing key, null, text or number ends here with the default mark.
    if (!reader.json().value(key).isObject()) {
        return {};
    }
    // A child reader (not a bare copy) keeps the written form of numbers for the level.
    json::JsonReader payload = reader.child(key);
    VipMark mark;
    mark.level = vip::readWholeNumber(payload, u"level");
    mark.badge = vip::readText(payload, u"badge");
    mark.badgeIcon = vip::readMediaUrl(payload, u"badge_icon");
    mark.isActive = vip::readFlag(payload, u"is_active");
    return mark;
}

VipMark VipMark::readFirst(json::JsonReader& reader, std::initializer_list<QStringView> keys) {
    for (const QStringView key : keys) {
        // If the first key is null the loop moves on; if it holds 5 the search stops there and
        // read returns the defaults.
        if (reader.has(key)) {
            return read(reader, key);
        }
    }
    return {};
}

QDebug operator<<(QDebug debug, const VipMark& mark) {
    QDebugStateSaver saver(debug);
    // Texts keep their quotes here, so an empty badge shows as "".
    debug.nospace() << "VipMark(" << mark.level << ", " << mark.badge << ", " << mark.badgeIcon << ", "
                    << mark.isActive << ')';
    return debug;
}

}  // namespace zuvaro::app
