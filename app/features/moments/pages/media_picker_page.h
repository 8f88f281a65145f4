#pragma once

#include "app/shared/utils/photo_library.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedLayout;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::router {
class Router;
}

namespace zuvaro::app {

class ClockAnimation;
class ModalBottomSheet;

// One chosen item as the picker hands it back: a readable local file.
struct SelectedMedia {
    QString path;

    friend bool operator==(const SelectedMedia&, const SelectedMedia&) = default;
};

// One square of the picker's grid: the thumbnail cropped to fill (a placeholder while it is read,
// a broken picture when none could be), a video's length, and the selection circle with its
// number over a white veil. A click anywhere toggles the selection.
class MediaThumbnailTile : public QAbstractButton {
    Q_OBJECT

public:
    using Loader = std::function<QCoro::Task<std::optional<QByteArray>>(PhotoItem)>;

    MediaThumbnailTile(const PhotoItem& item, bool dark, Loader loader, QWidget* parent = nullptr);

    const PhotoItem& item() const { return m_item; }
    // -1 when not selected.
    void setSelectionIndex(int index);
    int selectionIndex() const { return m_index; }
    bool isSelected() const { return m_index >= 0; }
    bool isLoadingThumbnail() const { return m_loading; }
    bool isBroken() const { return !m_loading && m_thumbnail.isNull(); }
    std::optional<int> durationSeconds() const { return m_duration; }
    // "1:05" for 65 seconds.
    static QString durationText(int seconds);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> _loadThumbnail(Loader loader);
    QCoro::Task<void> loadDuration();

    PhotoItem m_item;
    bool m_dark;
    int m_index = -1;
    bool m_loading = true;
    QImage m_thumbnail;
    std::optional<int> m_duration;
    ClockAnimation* m_look;
};

// The page on which the author of a moment picks pictures or one video from the photo library:
// one album at a time as a grid, albums switched in a sheet, the selection numbered up to a
// maximum, and the chosen items turned into readable files. It reports `finished` once, just
// before it leaves: the paths in selection order, or none when it was closed.
class MediaPickerPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxItems = 2000;
    static constexpr int kThumbnailSize = 300;
    static constexpr int kThumbnailQuality = 85;
    static constexpr int kCoverSize = 120;
    static constexpr int kColumns = 4;
    static constexpr int kGap = 1;
    static constexpr int kExtent = 500;

    MediaPickerPage(bool dark, int maxCount, bool allowVideo, bool videoOnly,
                    PhotoLibrary library = PhotoLibrary(), QWidget* parent = nullptr);
    ~MediaPickerPage() override;

    // Pushes a picker on `router` and waits for its result (none when closed).
    static QCoro::Task<std::optional<QList<SelectedMedia>>> open(router::Router& router, bool dark,
                                                                 int maxCount, bool allowVideo,
                                                                 bool videoOnly,
                                                                 PhotoLibrary library = PhotoLibrary());

    bool dark() const { return m_dark; }
    int maxCount() const { return m_maxCount; }
    PhotoRequestType requestType() const;

    const QList<PhotoAlbum>& albums() const { return _albums; }
    const std::optional<PhotoAlbum>& currentAlbum() const { return _currentAlbum; }
    const QList<PhotoItem>& items() const { return _items; }
    const QList<PhotoItem>& selectionOrder() const { return _selectionOrder; }
    bool isLoading() const { return _isLoading; }
    bool isConfirming() const { return _isConfirming; }
    int cachedThumbnailCount() const { return int(_thumbnailCache.size()); }

    QAbstractButton* closeButton() const { return m_close; }
    QAbstractButton* albumChip() const { return m_albumChip; }
    QAbstractButton* doneButton() const { return m_done; }
    QString albumChipText() const;
    QString doneText() const;
    qreal doneOpacity() const;
    QString stateText() const;  // the loading or empty view's text, else empty
    QList<MediaThumbnailTile*> tiles() const;
    MediaThumbnailTile* tileFor(const QString& itemId) const;
    ModalBottomSheet* albumSheet() const;
    QScrollArea* grid() const { return m_scroll; }

    QCoro::Task<void> _loadAlbums();
    QCoro::Task<void> _loadAssets();
    QCoro::Task<std::optional<QByteArray>> _getCachedThumbnail(PhotoItem item);
    void _toggleSelect(const PhotoItem& item);
    QCoro::Task<void> _confirm();
    void _showAlbumPicker();
    QCoro::Task<void> switchAlbum(PhotoAlbum album);
    // Closes without a result.
    void dismiss();

    // The fallback file of an item whose file has gone: the bytes in `folder` under a hash of
    // the id with the extension of the real type. None when the name would leave the folder or
    // the file cannot be written.
    static std::optional<QString> writeFallbackFile(const QString& folder, const PhotoItem& item,
                                                    const QByteArray& bytes);
    // The app's private cache folder where the fallback folders go.
    static QString fallbackRoot();

Q_SIGNALS:
    void finished(const std::optional<QList<SelectedMedia>>& media);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(const std::optional<QList<SelectedMedia>>& media);
    void refreshBar();
    void refreshBody();
    void layoutTiles();
    void refreshTileNumbers();
    int tileSide() const;
    QWidget* buildAlbumRow(const PhotoAlbum& album, bool current, std::function<void()> onTap);

    bool m_dark;
    int m_maxCount;
    bool m_allowVideo;
    bool m_videoOnly;
    PhotoLibrary m_library;
    bool m_finished = false;

    QList<PhotoAlbum> _albums;
    std::optional<PhotoAlbum> _currentAlbum;
    QList<PhotoItem> _items;
    QSet<QString> _selectedIds;
    QList<PhotoItem> _selectionOrder;
    bool _isLoading = true;
    bool _isConfirming = false;
    QHash<QString, QByteArray> _thumbnailCache;

    QAbstractButton* m_close = nullptr;
    QAbstractButton* m_albumChip = nullptr;
    QAbstractButton* m_done = nullptr;
    QWidget* m_doneSpinner = nullptr;
    ClockAnimation* m_doneFade = nullptr;
    QStackedLayout* m_body = nullptr;
    QLabel* m_stateText = nullptr;
    QLabel* m_stateIcon = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_canvas = nullptr;
    QHash<QString, MediaThumbnailTile*> m_tiles;
    QPointer<ModalBottomSheet> m_sheet;
};

}  // namespace zuvaro::app
