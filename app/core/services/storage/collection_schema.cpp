/*
 * Converts values between their stored column form and the form the models work with. The
 * `...Column` functions make the value to bind on a write, and readStoredValue applies the rules
 * for absent and out-of-range values on a read. The `...Of` functions then unpack what
 * readStoredValue returned, with an invalid QVariant standing for an absent optional value on both
 * sides.
 */
#include "app/core/services/storage/collection_schema.h"

namespace zuvaro::storage::detail {

QVariant readStoredValue(const PropertyDef& property, const QVariant& stored, bool isNull) {
    switch (property.kind) {
        case PropertyKind::Text:
            if (isNull) {
                // A required text is never returned as absent; NULL becomes the empty text.
                return property.required ? QVariant(QStringLiteral("")) : QVariant();
            }
            return QVariant(stored.toString());
        case PropertyKind::Bool:
            // Only a stored true reads as true.
            return QVariant(!isNull && stored.toLongLong() == 1);
        case PropertyKind::Int64:
            if (isNull) {
                return property.required ? QVariant(qint64(0)) : QVariant();
            }
            return QVariant(stored.toLongLong());
        case PropertyKind::DateTime:
            if (isNull) {
                return property.required ? QVariant::fromValue(Timestamp()) : QVariant();
            }
            // The counterpart of dateTimeColumn, which stores microseconds since the epoch.
            return QVariant::fromValue(Timestamp::fromMicrosecondsSinceEpoch(stored.toLongLong()));
        case PropertyKind::Enum: {
            // A position outside the enum falls back to 0: with enumCount 3, a stored 2 stays 2,
            // while 3, -1 and NULL all read as 0.
            const qint64 position = isNull ? 0 : stored.toLongLong();
            return QVariant(int(position >= 0 && position < property.enumCount ? position : 0));
        }
    }
    return QVariant();
}

QVariant publicValue(const PropertyDef& property, const QVariant& readValue) {
    // Without an enumVariant function an enum keeps its int position.
    if (property.kind == PropertyKind::Enum && property.enumVariant) {
        return property.enumVariant(readValue.toInt());
    }
    return readValue;
}

QVariant textColumn(const QString& text) {
    // A null QString would be bound as NULL, so it is replaced by an empty text that is not null.
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

QVariant textColumn(const std::optional<QString>& text) {
    // Only an empty optional is stored as NULL; an optional that holds a null text becomes "".
    return text ? textColumn(*text) : QVariant();
}

QVariant boolColumn(bool value) {
    return QVariant(qint64(value ? 1 : 0));
}

QVariant int64Column(qint64 value) {
    return QVariant(value);
}

QVariant int64Column(const std::optional<qint64>& value) {
    return value ? QVariant(*value) : QVariant();
}

QVariant dateTimeColumn(Timestamp value) {
    return QVariant(value.microsecondsSinceEpoch());
}

QVariant dateTimeColumn(const std::optional<Timestamp>& value) {
    return value ? dateTimeColumn(*value) : QVariant();
}

QString textOf(const QVariant& value) {
    // An absent value gives a null QString, which callers can tell from a stored empty text.
    return value.isValid() ? value.toString() : QString();
}

std::optional<QString> optionalTextOf(const QVariant& value) {
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}

bool boolOf(const QVariant& value) {
    return value.toBool();
}

qint64 int64Of(const QVariant& value) {
    return value.toLongLong();
}

std::optional<qint64> optionalInt64Of(const QVariant& value) {
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toLongLong();
}

Timestamp dateTimeOf(const QVariant& value) {
    return value.isValid() ? value.value<Timestamp>() : Timestamp();
}

std::optional<Timestamp> optionalDateTimeOf(const QVariant& value) {
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.value<Timestamp>();
}

int enumOf(const QVariant& value) {
    return value.toInt();
}

std::optional<QString> unknownPropertyError(const CollectionDef& collection, int number) {
    // Valid numbers run from 0 to size - 1: for 5 properties, 4 is accepted and 5 is reported.
    if (number >= 0 && number < int(collection.properties.size())) {
        return std::nullopt;
    }
    return QString(QStringLiteral("Unknown property with id ") + QString::number(number));
}

}  // namespace zuvaro::storage::detail
