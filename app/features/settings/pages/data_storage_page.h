#pragma once

#include "app/features/settings/utils/storage_usage.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ModalBottomSheet;
class RootDialog;

// The bar of the used-storage block: images, videos, other files and the cache, each only when
// above 0 and weighted by its bytes, then a faint track weighted four times their sum (1 when
// nothing is used), so the coloured part fills a fifth of the bar.
class StorageUsageBar : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        QString name;  // "images", "videos", "files", "cache" or "track"
        QColor color;
        qint64 weight = 0;
    };
    StorageUsageBar(const StorageInfo& info, bool dark, QWidget* parent = nullptr);

    const QList<Segment>& segments() const { return m_segments; }
    static QList<Segment> segmentsFor(const StorageInfo& info, bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Segment> m_segments;
};

// How much disk the app uses and the cache clearing, the automatic-download and per-network
// options, the gallery option and the traffic counters. Only the app's own folders are measured
// and cleared. Its haptics are the platform's own. A page of its own (`inDesktopPanel` false:
// the back arrow and the title) or the list alone in the desktop side panel.
class DataStoragePage : public QWidget {
    Q_OBJECT

public:
    enum class Network { wifi, mobile, roaming };

    DataStoragePage(ProviderContainer& container, bool inDesktopPanel, QWidget* parent = nullptr);
    ~DataStoragePage() override;

    bool desktopPanel() const { return m_desktopPanel; }
    const std::optional<StorageInfo>& storageInfo() const { return m_storageInfo; }
    bool isCalculating() const { return m_calculating; }
    bool isClearing() const { return m_clearing; }

    // The sheets and confirmations, as their rows open them; the one open now.
    void showManageStorageSheet();
    void showClearCacheConfirm();
    void showNetworkUsageDetail();
    void showResetDataConfirm();
    void showNetworkPicker(Network network);
    ModalBottomSheet* openSheet() const;
    RootDialog* openDialog() const;

    // The reset date as the usage sheet shows it: year-MM-dd, or none when absent or unreadable.
    static std::optional<QString> resetDateText(const std::optional<QString>& stored);

Q_SIGNALS:
    // A measurement's numbers arrived (the page shows them).
    void storageMeasured();
    // The clearing flag changed (the page shows it already).
    void clearingChanged(bool clearing);
    // A clearing ended, after its measurement and message.
    void cacheCleared(bool ok);

private:
    struct Ui;
    // Measures and keeps the numbers; `show` also rebuilds the list with them and announces them.
    QCoro::Task<void> _calculateStorage(bool show = true);
    QCoro::Task<void> _clearCache();
    void rebuild();
    QWidget* buildStorageTile(bool dark);

    ProviderContainer& m_container;
    bool m_desktopPanel;
    std::optional<StorageInfo> m_storageInfo;
    bool m_calculating = true;
    bool m_clearing = false;
    std::unique_ptr<Ui> ui_;
};

}  // namespace zuvaro::app
