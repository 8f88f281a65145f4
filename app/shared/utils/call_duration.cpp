/*
 * Turns a count of seconds into minute-and-second text; the width of 2 pads but never cuts.
 */
#include "app/shared/utils/call_duration.h"

namespace zuvaro::app {

QString formatCallDuration(qint64 seconds) {
    const qint64 total = seconds < 0 ? 0 : seconds;
    return QStringLiteral("%1:%2")
        .arg(total / 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace zuvaro::app
