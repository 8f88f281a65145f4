#pragma once
// Files of a given size under the test's own home, for the storage screens to measure.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>

namespace settings_test {

// Writes `size` bytes at `path`, making its folders; fails the test when it cannot.
inline void writeFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(QByteArray(size, 'x'));
}

}  // namespace settings_test
