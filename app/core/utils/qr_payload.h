#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class QDebug;

namespace zuvaro::app {

// The kinds of QR code the app writes or reads, in this order.
enum class TandeloQrType { user, group, login };

// What a scanned code carries: its kind and its value (an identifier or a sign-in ticket,
// never empty).
struct TandeloQrPayload {
    TandeloQrType type = TandeloQrType::user;
    QString value;

    friend bool operator==(const TandeloQrPayload&, const TandeloQrPayload&) = default;
};

QDebug operator<<(QDebug debug, TandeloQrType type);
QDebug operator<<(QDebug debug, const TandeloQrPayload& payload);

// "tandelo://user/" + the identifier, unchanged: nothing is trimmed or encoded, so identifiers
// are expected to be URI-safe.
QString buildUserQrPayload(const QString& userId);
// "tandelo://group/" + the identifier, unchanged.
QString buildGroupQrPayload(const QString& groupId);

// Reads a scanned text; anything that is not one of the three forms gives nothing. Never throws.
std::optional<TandeloQrPayload> parseTandeloQrPayload(QStringView text);

}  // namespace zuvaro::app
