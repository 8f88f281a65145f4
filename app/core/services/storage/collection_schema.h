#pragma once

// How the collections map onto tables: one table per collection, one column per property in
// property order, "isarId" as the primary key. Only storage's own sources include this.

#include "framework/timestamp.h"

#include <QLatin1StringView>
#include <QList>
#include <QVariant>

#include <optional>
#include <span>

namespace zuvaro::storage {
struct MessageModel;
struct ChatModel;
struct UserModel;
}  // namespace zuvaro::storage

namespace zuvaro::storage::detail {

enum class PropertyKind : quint8 { Text, Bool, Int64, DateTime, Enum };

struct PropertyDef {
    QLatin1StringView name;
    PropertyKind kind;
    bool required;
    // Enums: how many values, and the typed QVariant of a position.
    int enumCount = 0;
    QVariant (*enumVariant)(int position) = nullptr;
};

// A property of no enum type.
inline PropertyDef property(const char* name, PropertyKind kind, bool required) {
    return {QLatin1StringView(name), kind, required};
}

struct IndexDef {
    QLatin1StringView name;
    bool unique;
    QList<int> parts;
};

struct CollectionDef {
    QLatin1StringView name;
    std::span<const PropertyDef> properties;
    std::span<const IndexDef> indexes;
};

// A column value after the read rules: an absent optional property is an invalid QVariant;
// present values are QString, bool, qint64, Timestamp or, for enums, the position as int
// (an absent or unknown position reads as 0).
QVariant readStoredValue(const PropertyDef& property, const QVariant& stored, bool isNull);
// The same value as callers of a by-number read see it: enums become their typed value.
QVariant publicValue(const PropertyDef& property, const QVariant& readValue);

// Values to bind when writing. Texts are never bound as a null QString (that would be NULL).
QVariant textColumn(const QString& text);
QVariant textColumn(const std::optional<QString>& text);
QVariant boolColumn(bool value);
QVariant int64Column(qint64 value);
QVariant int64Column(const std::optional<qint64>& value);
QVariant dateTimeColumn(Timestamp value);
QVariant dateTimeColumn(const std::optional<Timestamp>& value);
template <typename E>
QVariant enumColumn(E value) {
    return QVariant(qint64(value));
}

// Reading back values made by readStoredValue.
QString textOf(const QVariant& value);
std::optional<QString> optionalTextOf(const QVariant& value);
bool boolOf(const QVariant& value);
qint64 int64Of(const QVariant& value);
std::optional<qint64> optionalInt64Of(const QVariant& value);
Timestamp dateTimeOf(const QVariant& value);
std::optional<Timestamp> optionalDateTimeOf(const QVariant& value);
int enumOf(const QVariant& value);

// "Unknown property with id N" when `number` is outside the collection's properties.
std::optional<QString> unknownPropertyError(const CollectionDef& collection, int number);

// Per model: its table, its record key and its conversions to and from a row (one value per
// property, indexed by property number).
template <typename Model>
struct ModelTraits;

template <>
struct ModelTraits<MessageModel> {
    static const CollectionDef& collection();
    static QVariantList toRow(const MessageModel& model);
    static MessageModel fromRow(const QVariantList& row);
};

template <>
struct ModelTraits<ChatModel> {
    static const CollectionDef& collection();
    static QVariantList toRow(const ChatModel& model);
    static ChatModel fromRow(const QVariantList& row);
};

template <>
struct ModelTraits<UserModel> {
    static const CollectionDef& collection();
    static QVariantList toRow(const UserModel& model);
    static UserModel fromRow(const QVariantList& row);
};

}  // namespace zuvaro::storage::detail
