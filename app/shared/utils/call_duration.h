#pragma once

#include <QString>

namespace zuvaro::app {

// A call's or a recording's length: whole minutes (not limited to 59), a colon and two-digit
// seconds, each padded to at least two digits: 0 -> "00:00", 65 -> "01:05", 3725 -> "62:05".
// A negative count reads "00:00".
QString formatCallDuration(qint64 seconds);

}  // namespace zuvaro::app
