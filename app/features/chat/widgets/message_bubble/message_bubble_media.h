#pragma once

#include "app/features/chat/models/message_item.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_helpers.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace zuvaro::app {

class ClockAnimation;

// One picture of the gallery viewer: its address and whether that is a file of this device.
struct PreviewImageItem {
    QString url;
    bool isLocal = false;

    friend bool operator==(const PreviewImageItem&, const PreviewImageItem&) = default;
};

// The pictures a viewer opens with and where it starts.
struct PreviewRequest {
    QString imageUrl;
    bool isLocal = false;
    QList<PreviewImageItem> items;
    int initialIndex = 0;
};

// The picture rules shared by the picture, album and sticker bubbles and the viewers.
namespace media_rules {

inline constexpr qreal kMaxWidth = 280;
inline constexpr qreal kMaxHeight = 400;
inline constexpr qreal kMinWidth = 100;
inline constexpr qreal kMinHeight = 80;
inline constexpr QSizeF kPlaceholderSize{200, 150};
inline constexpr qreal kAlbumWidth = 280;
inline constexpr qreal kAlbumGap = 2;
inline constexpr int kAlbumVisible = 4;
inline constexpr int kAlbumDecode = 560;
inline constexpr int kAlbumStoredMax = 900;
inline constexpr int kImageStoredMax = 800;
inline constexpr int kFadeMs = 150;

// The box of a picture with a known pixel size: shrunk into 280 x 400, a tiny one enlarged
// until it is 100 wide or 80 high; nothing without a width and height above 0.
std::optional<QSizeF> sizedMediaBox(std::optional<qint64> width, std::optional<qint64> height);
// A picture's own size within 100 to 280 by 80 to 400, keeping its shape where it can.
QSizeF constrainedOwnSize(const QSizeF& size);

// The bytes of the Base64 text after the first ","; nothing without a comma, with nothing after
// it, or for text that is not valid Base64.
std::optional<QByteArray> decodeDataImage(QStringView url);

// A file of this device: `localPath` is one when it names an existing regular file and is no
// upload path. Only `localPath` is ever read as a file; server values are addresses.
bool isExistingLocalFile(const std::optional<QString>& path);
// A server value as an address on the media host ("" for none); never a file of this device.
QString mediaAddress(const std::optional<QString>& value);

// The source of a message's picture: an existing `localPath`, else `mediaUrl` ("" for none).
struct PictureSource {
    QString text;
    bool isLocal = false;
};
PictureSource mediaSourceOf(const MessageItem& item);
// What the viewer opens for a picture message, or nothing.
std::optional<PreviewImageItem> imageUrlOf(const MessageItem& item);
// An album tile's source: an existing `localPath`, else `mediaUrl`, else `thumbnail`, else "".
PictureSource albumImageSource(const MessageItem& item);
// The viewer request for a tap on `tappedId` in an album given oldest first; nothing when no
// item has a usable source.
std::optional<PreviewRequest> albumPreview(const QList<MessageItem>& sendOrder, const QString& tappedId);

// The album's size for its item count, and its tiles for the visible count (at most four).
QSizeF albumSize(int itemCount);
QList<QRectF> albumGrid(int visibleCount, const QSizeF& size);

// `text` wrapped into at most `maxLines` lines of `width`, the last cut with an ellipsis.
QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines);
// Draws lines from `topLeft`, each `lineHeight` high.
void paintLines(QPainter& painter, const QStringList& lines, const QPointF& topLeft, qreal lineHeight,
                Qt::Alignment alignment = Qt::AlignLeft, qreal width = 0);

// The fixed boxes.
void paintPlaceholderBox(QPainter& painter, const QRectF& box);
// The loading box's ring turns once every kSpinnerTurnMs; `turn` (0 to 1) is where it is.
constexpr int kSpinnerTurnMs = 1000;
void paintLoadingBox(QPainter& painter, const QRectF& box, qreal turn = 0);
void paintBrokenImageBox(QPainter& painter, const QRectF& box);
void paintAlbumFallback(QPainter& painter, const QRectF& box);
// A picture icon (a frame with a hill and a sun) and its broken form, in `box`.
void paintImageIcon(QPainter& painter, const QRectF& box, const QColor& color, bool broken,
                    bool outlined = false);
// A progress ring of `stroke`; without `progress` a three-quarter arc turned by `turn` (0 to 1)
// of a full turn.
void paintRing(QPainter& painter, const QRectF& box, const QColor& color, qreal stroke,
               std::optional<qreal> progress = std::nullopt, const QColor& track = Qt::transparent,
               qreal turn = 0);

}  // namespace media_rules

// How a hosted picture looks and loads.
struct MediaPictureLook {
    QSizeF layoutBound;               // what the layout offers (the decode size derives from it)
    std::optional<QSize> decodeSize;  // a fixed decode size instead
    std::optional<QSize> storedMaxSize;
    bool contain = false;    // fitted inside; else filling the box
    bool albumLook = false;  // black at 12 % while loading, the fallback tile on failure
    std::function<QPainterPath(const QRectF&)> clip;
};

// The view that draws one message's picture (the hosted child of the picture, album and
// sticker bubbles): a sticker, a GIF, a local still or a network picture, each with its boxes.
// It takes no pointer events. `onSized` runs when the picture's own size is known.
class MediaPictureView : public QWidget {
    Q_OBJECT

public:
    enum class Kind { sticker, gif, still };

    MediaPictureView(Kind kind, QString source, bool isLocal, MediaPictureLook look, QWidget* parent);
    ~MediaPictureView() override;

    Kind kind() const { return m_kind; }
    const QString& source() const { return m_source; }
    bool isLocal() const { return m_isLocal; }
    // The inner view (a CachedNetworkImage, an AnimatedGifImage or a StickerImage).
    QWidget* inner() const { return m_inner; }
    bool hasFailed() const { return m_failed; }
    // The decoded picture's size in logical pixels, once known.
    std::optional<QSizeF> pictureSize() const { return m_pictureSize; }
    // The loading box's ring: whether it turns (while a still picture loads and is shown) and
    // where it is (0 to 1 of a turn).
    bool isSpinning() const;
    qreal spinnerTurn() const;

Q_SIGNALS:
    void pictureLoaded();
    void pictureFailed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateSpinner();

    Kind m_kind;
    QString m_source;
    bool m_isLocal;
    MediaPictureLook m_look;
    QPointer<QWidget> m_inner;
    bool m_failed = false;
    std::optional<QSizeF> m_pictureSize;
    ClockAnimation* m_spinner = nullptr;
};

// The hosted picture of a message (the picture choice of the picture and sticker bubbles):
// nullptr when the message has no source (the caller paints the placeholder box).
MediaPictureView* buildMediaImage(const MessageItem& item, const MediaPictureLook& look, QWidget* parent);

// A view that paints with a function, above the hosted pictures (the time strip, the pill).
class PaintedOverlay : public QWidget {
public:
    using Painter = std::function<void(QPainter&)>;
    PaintedOverlay(Painter painter, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter m_painter;
};

}  // namespace zuvaro::app
