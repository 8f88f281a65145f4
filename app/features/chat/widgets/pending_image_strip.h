#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QWidget>

namespace zuvaro::app {

// The row of picked images waiting above the input bar: one widget that paints every 80 x 80
// thumbnail with its remove button, so fifty pictures cost no fifty widgets to make, polish and
// lay out. Thumbnails are decoded at their size off the UI thread and kept while their path
// stays in the row. A grey square with a broken-image mark stands for a file that is missing or
// does not decode.
class PendingImageStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int kThumbSize = 80;
    static constexpr int kSpacing = 8;
    static constexpr int kRemoveSize = 20;

    explicit PendingImageStrip(QWidget* parent = nullptr);
    ~PendingImageStrip() override;

    // The images shown, in order. Thumbnails of paths still shown are kept; new ones are decoded.
    void setPaths(const QStringList& paths);
    const QStringList& paths() const { return m_paths; }
    int count() const { return int(m_paths.size()); }

    // Where thumbnail `index` and its remove button lie in the strip.
    static QRect thumbRect(int index);
    static QRect removeRect(int index);
    // Its decoding has ended (with a picture or without).
    bool isDecoded(int index) const;
    // It shows a picture: decoded, and the file was a readable image.
    bool hasPicture(int index) const;
    int pictureCount() const;
    // The image whose remove button holds the keyboard focus, or -1 while the strip has none.
    int focusedIndex() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The thumbnail of the picture at `path`, scaled to cover a square of `size` and cut to it;
    // null when there is no such file or it does not decode. Any thread.
    static QImage decodeThumbnail(const QString& path, int size);

Q_SIGNALS:
    // The remove button of thumbnail `index` was clicked.
    void removeRequested(int index);
    // A thumbnail's decoding ended.
    void thumbnailDecoded(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    enum class Tile { placeholder, broken, remove };
    // The drawings every thumbnail shares, made once for the screen's pixel ratio.
    const QImage& tile(Tile kind) const;
    int removeIndexAt(const QPoint& point) const;
    void decoded(const QString& path, const QImage& image);
    void setCurrent(int index);

    QStringList m_paths;
    // Decoded thumbnails by path; a null image: the file gave none.
    QHash<QString, QImage> m_thumbnails;
    QSet<QString> m_decoding;
    QThreadPool m_decoders;
    mutable QImage m_tiles[3];
    int m_pressedRemove = -1;
    // The remove button the keyboard is on; kept in range while images come and go.
    int m_current = 0;
};

}  // namespace zuvaro::app
