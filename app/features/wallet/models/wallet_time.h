#pragma once

#include "framework/timestamp.h"

#include <QString>
#include <QStringView>

#include <optional>

class QDebug;

namespace zuvaro::app {

// A time of the wallet's JSON: the instant, and whether its text named a zone. A text with a
// zone designator is a UTC time and is written back with "Z"; one without is a local time and
// is written back without an offset.
struct WalletTime {
    Timestamp instant;
    bool isUtc = true;

    // ISO 8601 ("2024-05-01T08:30:00.123456Z", "2024-05-01 08:30", with an offset or none);
    // none when it does not parse.
    static std::optional<WalletTime> parse(QStringView text);
    // The present moment of the app's clock, as a local time.
    static WalletTime now();

    // Milliseconds always, microseconds when they are not zero: "2024-05-01T08:30:00.120Z",
    // "2024-05-01T16:30:00.123456".
    QString toIso8601() const;

    friend bool operator==(const WalletTime&, const WalletTime&) = default;
};

QDebug operator<<(QDebug debug, const WalletTime& time);

}  // namespace zuvaro::app
