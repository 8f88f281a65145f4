/*
 * Hands fontconfig's existing font folders to a file-system watcher and lets a single-shot timer
 * turn its signals into fontsChanged.
 */
#include "host/platform/font_watcher.h"

#include <QDir>

#include <fontconfig/fontconfig.h>

namespace zuvaro::host::platform {

FontWatcher::FontWatcher(QObject* parent) : QObject(parent) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(500);
    connect(&m_settle, &QTimer::timeout, this, &FontWatcher::fontsChanged);
    // Each change restarts the timer: changes at 0, 200 and 400 ms give one signal at about 900
    // ms.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));

    QStringList folders;
    if (FcStrList* dirs = FcConfigGetFontDirs(nullptr)) {
        while (FcChar8* dir = FcStrListNext(dirs)) {
            const QString path = QString::fromUtf8(reinterpret_cast<const char*>(dir));
            if (QDir(path).exists())
                folders.append(path);
        }
        FcStrListDone(dirs);
    }
    if (!folders.isEmpty())
        m_watcher.addPaths(folders);
}

}  // namespace zuvaro::host::platform

#include "moc_font_watcher.cpp"
