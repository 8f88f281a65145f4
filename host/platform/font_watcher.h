#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace zuvaro::host::platform {

// Tells when fonts were installed or removed: it watches the font folders that
// fontconfig reads and reports one change per burst of file activity.
class FontWatcher : public QObject {
    Q_OBJECT

public:
    explicit FontWatcher(QObject* parent = nullptr);
    QStringList watchedFolders() const { return m_watcher.directories(); }

Q_SIGNALS:
    void fontsChanged();

private:
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};

}  // namespace zuvaro::host::platform
