#pragma once

#include <QByteArray>
#include <QFile>

namespace zuvaro::testing {

// This process's resident set in kilobytes (VmRSS), or -1 when it cannot be read.
inline qint64 residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

}  // namespace zuvaro::testing
