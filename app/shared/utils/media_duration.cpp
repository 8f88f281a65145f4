/*
 * Cuts a duration down to whole seconds, so 1999 ms reads 0:01, and splits those into minutes and
 * padded seconds.
 */
#include "app/shared/utils/media_duration.h"

namespace zuvaro::app {

QString formatMediaDuration(std::chrono::milliseconds duration) {
    const qint64 seconds =
        qMax<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    return QString::number(seconds / 60) + QLatin1Char(':') +
           QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace zuvaro::app
