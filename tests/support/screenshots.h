#pragma once

// Pictures of screens for review: every screen is shown in English and simplified Chinese, light
// and dark, under the look the client installs, and written as PNG files to ZUVARO_SCREENSHOT_DIR
// (else screenshots/<area> beside the build's binaries).

#include "app/core/i18n/app_language.h"
#include "app/core/theme/app_theme.h"

#include <QApplication>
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

// The look the client's root view installs for a theme (AppTheme::applyToApplication: the style,
// the palette, the style sheet and the brightness mark on the whole application), for the life
// of this object; the look installed before comes back at its end. Build the screen after it, as
// the client builds its screens under the installed theme.
class ClientAppearance {
public:
    explicit ClientAppearance(bool dark)
        : m_palette(QApplication::palette())
        , m_styleSheet(qApp->styleSheet())
        , m_brightness(qApp->property(app::AppTheme::kBrightnessProperty)) {
        app::AppTheme::forBrightness(dark ? app::Brightness::dark : app::Brightness::light)
            .applyToApplication();
    }
    ~ClientAppearance() {
        qApp->setProperty(app::AppTheme::kBrightnessProperty, m_brightness);
        QApplication::setPalette(m_palette);
        qApp->setStyleSheet(m_styleSheet);
    }
    ClientAppearance(const ClientAppearance&) = delete;
    ClientAppearance& operator=(const ClientAppearance&) = delete;

private:
    QPalette m_palette;
    QString m_styleSheet;
    QVariant m_brightness;
};

// The folder for this test's pictures, made if it is missing.
inline QString screenshotFolder(const QString& area) {
    QString folder = qEnvironmentVariable("ZUVARO_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        folder =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../screenshots/") + area);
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
