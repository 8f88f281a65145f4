/*
 * Reads, takes and prints the wallet's times. The flag set while parsing decides the output: UTC
 * fields with "Z", or local fields with no offset. The offset itself is not kept, so
 * "2024-05-01T16:30:00+08:00" comes back as "2024-05-01T08:30:00.000Z".
 */
#include "app/features/wallet/models/wallet_time.h"

#include "framework/clock.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Whether the part after the date carries "Z" or an offset. The date itself holds dashes, so
// only what follows the time separator counts.
bool namesZone(QStringView text) {
    // Without trimming, a leading blank would pass for the separator and the date's dashes for an
    // offset.
    const QStringView trimmed = text.trimmed();
    qsizetype separator = -1;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (c == u'T' || c == u't' || c == u' ') {
            separator = i;
            break;
        }
    }
    if (separator < 0) {
        // A date alone names no zone and so counts as local.
        return false;
    }
    const QStringView time = trimmed.mid(separator + 1);
    return time.contains(u'Z') || time.contains(u'z') || time.contains(u'+') || time.contains(u'-');
}

}  // namespace

std::optional<WalletTime> WalletTime::parse(QStringView text) {
    const std::optional<Timestamp> instant = Timestamp::parseIso8601(text);
    if (!instant) {
        return std::nullopt;
    }
    return WalletTime{*instant, namesZone(text)};
}

WalletTime WalletTime::now() {
    return WalletTime{Clock::current().now(), false};
}

QString WalletTime::toIso8601() const {
    const DateTimeFields fields = isUtc ? instant.toUtcFields() : instant.toLocalFields();
    QString out =
        QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", fields.year, fields.month, fields.day,
                          fields.hour, fields.minute, fields.second, fields.microsecond / 1000);
    // 123456 microseconds print as ".123" and then "456"; 120000 leave no remainder and stop at
    // ".120".
    if (fields.microsecond % 1000 != 0) {
        out += QString::asprintf("%03d", fields.microsecond % 1000);
    }
    if (isUtc) {
        out += u'Z';
    }
    return out;
}

QDebug operator<<(QDebug debug, const WalletTime& time) {
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "WalletTime(" << time.toIso8601() << ')';
    return debug;
}

}  // namespace zuvaro::app
