#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>

class QDebug;

namespace zuvaro::json {
class JsonReader;
}

namespace zuvaro::app {

// The membership mark of any user, as user and contact objects carry it under "vip". Every
// view that shows a person reads it here and compares two of them by value (a contact whose
// summary is equal has not changed).
struct VipProfileSummary {
    qint64 level = 0;
    QString level_name = QStringLiteral("普通用户");  // the free level's name in every language
    bool is_active = false;
    QString badge;
    QString badge_icon;  // a full media address, or empty

    // The summary of a user without membership: one shared value.
    static const VipProfileSummary& freeSummary();

    // Any value: an object is read by the membership rules, anything else (absent, null, a
    // number, a text, an array) gives the free summary. Never fails.
    static VipProfileSummary fromJson(const QJsonValue& value);
    // The value under `key`, read through `reader` so that a level written 2.0 counts as no
    // whole number (a bare QJsonValue holds it as 2).
    static VipProfileSummary read(json::JsonReader& reader, QStringView key);

    friend bool operator==(const VipProfileSummary&, const VipProfileSummary&) = default;
};

// Over the five fields in order: equal summaries hash alike.
size_t qHash(const VipProfileSummary& summary, size_t seed = 0) noexcept;

QDebug operator<<(QDebug debug, const VipProfileSummary& summary);

}  // namespace zuvaro::app
