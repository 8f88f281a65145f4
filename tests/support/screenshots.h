#pragma once

// Pictures of screens for review: every screen is shown in English and simplified Chinese, light
// and dark, and written as PNG files to ZUVARO_SCREENSHOT_DIR (else screenshots/<area> beside the
// build's binaries).

#include "app/core/i18n/app_language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QTest>
#include <QWidget>

namespace zuvaro::testing {

// The columns "language" (AppLanguage) and "dark" (bool) with the four rows "en_light",
// "en_dark", "zh_CN_light" and "zh_CN_dark".
inline void addScreenshotRows() {
    QTest::addColumn<app::AppLanguage>("language");
    QTest::addColumn<bool>("dark");
    QTest::newRow("en_light") << app::AppLanguage::en << false;
    QTest::newRow("en_dark") << app::AppLanguage::en << true;
    QTest::newRow("zh_CN_light") << app::AppLanguage::zhCN << false;
    QTest::newRow("zh_CN_dark") << app::AppLanguage::zhCN << true;
}

// The folder for this test's pictures, made if it is missing.
inline QString screenshotFolder(const QString& area) {
    QString folder = qEnvironmentVariable("ZUVARO_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../screenshots/") + area);
    }
    QDir().mkpath(folder);
    return folder;
}

// Writes `widget` as "<name>.png" in `folder`; the path, or empty when nothing was written.
inline QString saveScreenshot(QWidget& widget, const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!widget.grab().toImage().save(path, "PNG") || QFileInfo(path).size() == 0) {
        return {};
    }
    return path;
}

}  // namespace zuvaro::testing
