#pragma once

#include "app/shared/views/box_fit.h"

#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroFwd>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

// How a CachedNetworkImage looks.
struct CachedImageOptions {
    // Paints a look into the box; `context` is the view (for its theme). An empty function
    // paints nothing.
    using Painter = std::function<void(QPainter& painter, const QRectF& box, const QWidget* context)>;

    BoxFit fit = BoxFit::cover;
    // Clipped to the circle inside the box, else to a rectangle with this corner radius.
    bool circle = false;
    qreal borderRadius = 0;
    // The picture fades in once it arrives from the disk or the network (not from memory).
    std::chrono::milliseconds fadeInDuration{500};
    // While a new address loads, the previous picture stays instead of the placeholder.
    bool keepOldImageOnUrlChange = false;
    // Logical pixels to decode at; by default the view's size.
    std::optional<QSize> decodeSize;
    // The disk cache keeps a copy scaled down to at most this size and decodes that one.
    std::optional<QSize> storedMaxSize;
    // When a load through the cache fails, the address is loaded once more directly, without
    // the cache, at the same size; each failure is a diagnostic line of this area ("[Area]
    // cached image failed: ..." and "[Area] native image failed: ..."). Empty: no retry.
    QString retryDiagnosticArea;
    // A picture the message list prefetched (ChatMediaCacheManager::prefetchImage) is shown
    // from the pixmap cache at once.
    bool usePrefetched = false;
    // The address is a file of this device (a path the client itself stored, never a value from
    // outside): it is read when it is a regular file.
    bool localFile = false;
    // Where the picture is clipped to, in the view's coordinates; by default the circle or the
    // rounded rectangle above.
    std::function<QPainterPath(const QRectF& box)> clip;
    Painter placeholder = defaultPlaceholder;
    Painter error = defaultError;

    // A box in the theme's input background.
    static void defaultPlaceholder(QPainter& painter, const QRectF& box, const QWidget* context);
    // The box with a broken-picture mark in the theme's tertiary text colour.
    static void defaultError(QPainter& painter, const QRectF& box, const QWidget* context);
};

// A picture from a network address, shared with the chat media views through their one
// bounded disk cache (ChatMediaCacheManager): a cached file is used, else the file is
// downloaded into the cache. It is decoded off the UI thread at the size it is shown (device
// pixels) and kept decoded in the pixmap cache. Only http, https and data addresses load;
// anything else (a local path, another scheme) shows the error look. Loading starts when the
// view is first shown, or at once when a decode size is given.
class CachedNetworkImage : public QWidget {
    Q_OBJECT

public:
    enum class Status { loading, loaded, failed };
    Q_ENUM(Status)

    explicit CachedNetworkImage(QString url = {}, CachedImageOptions options = {}, QWidget* parent = nullptr);
    ~CachedNetworkImage() override;

    // Loads another address; the same address again changes nothing.
    void setUrl(const QString& url);
    const QString& url() const { return m_url; }
    // Decodes again at another size, keeping the picture meanwhile.
    void setDecodeSize(std::optional<QSize> logicalSize);
    const CachedImageOptions& options() const { return m_options; }

    Status status() const { return m_status; }
    // The picture shown: the loaded one, or the previous one kept while a new address loads.
    const QPixmap& pixmap() const { return m_pixmap; }
    QString errorText() const { return m_error; }
    // 0 to 1 while fading in, 1 otherwise.
    qreal imageOpacity() const;

    // The pixmap-cache key of an address decoded at a size for a fit.
    static QString cacheKey(const QString& location, QSize devicePixels, BoxFit fit);
    // What a bubble decodes a picture at for the space the layout offers: for each side twice
    // the bound, rounded, kept within 200 to 560; 280 for a side without a bound above 0.
    static QSize decodeSizeFor(const QSizeF& layoutBound);

Q_SIGNALS:
    void loaded();
    void failed(const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void maybeStart();
    void restart();
    QCoro::Task<void> load(quint64 generation);
    QCoro::Task<QImage> loadDirect(QString location, QSize target, BoxFit fit, QString* error);
    void present(QPixmap pixmap, bool fade);
    void fail(const QString& error);
    QSize devicePixelTarget() const;
    void onFadeTick();

    QString m_url;
    CachedImageOptions m_options;
    Status m_status = Status::loading;
    QPixmap m_pixmap;
    QString m_error;
    QSize m_loadedTarget;
    quint64 m_generation = 0;
    bool m_started = false;
    std::unique_ptr<ClockTimer> m_fadeTimer;
    qint64 m_fadeStartMs = 0;
    qreal m_opacity = 1;
};

}  // namespace zuvaro::app
