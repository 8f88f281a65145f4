#pragma once

#include "app/features/chat/widgets/message_bubble/message_bubble_media.h"

#include <QPointer>
#include <QWidget>

#include <QCoroFwd>

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

class QAbstractButton;
class QGraphicsOpacityEffect;
class QLabel;

namespace zuvaro::app {

class MessageBubble;
class ZoomableGallery;

// Opens the gallery viewer over the current page (a see-through page over a black barrier at
// 87 % that fades in).
void openImagePreview(MessageBubble& host, const PreviewRequest& request);
void openImagePreview(ProviderContainer& container, const PreviewRequest& request);
// Opens the viewer of one picture file of this device, titled with its name.
void openLocalImagePreview(ProviderContainer& container, const QString& imagePath, const QString& title);

// The texts of the viewers in the current language.
namespace preview_texts {
QString saving();
QString saved();
QString saveFailed();
QString unableToLoad();
}  // namespace preview_texts

// The gallery viewer of a picture message or an album: the pictures page sideways and zoom; a
// tap shows or hides the top bar (close, the counter, save); dragging the picture up or down
// shrinks it and fades the background, and a long or fast drag closes the viewer.
class ImagePreviewPage : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kBarrierOpacity = 0.87;
    static constexpr qreal kBackgroundOpacity = 0.92;
    static constexpr qreal kCloseDistance = 100;
    static constexpr qreal kCloseSpeed = 500;
    static constexpr qreal kDragRange = 300;
    static constexpr int kResetMs = 200;
    static constexpr int kControlsFadeMs = 150;

    ImagePreviewPage(QString imageUrl, bool isLocal, QList<PreviewImageItem> items, int initialIndex,
                     QWidget* parent = nullptr);
    ~ImagePreviewPage() override;

    const QList<PreviewImageItem>& items() const { return m_items; }
    int currentIndex() const { return m_currentIndex; }
    const PreviewImageItem& currentItem() const { return m_items.at(m_currentIndex); }
    // "2/3", or empty for a single picture.
    QString counterText() const;
    bool showsControls() const { return m_showControls; }
    bool isDragging() const { return m_isDragging; }
    // Whether the top bar is shown and takes taps.
    bool topBarVisible() const;
    qreal dragOffset() const { return m_dragOffset; }
    qreal pictureScale() const { return m_scale; }
    // The background's opacity (0 to 0.92).
    qreal backgroundOpacity() const { return m_backgroundOpacity * kBackgroundOpacity; }
    ZoomableGallery* gallery() const { return m_gallery; }
    QAbstractButton* closeButton() const { return m_close; }
    QAbstractButton* saveButton() const { return m_save; }

    // The drag of the picture, as the gallery reports it.
    void onVerticalDragStart();
    void onVerticalDragUpdate(qreal deltaY);
    void onVerticalDragEnd(qreal velocityY);
    void toggleControls();
    // Saves the current picture into the photo album.
    void saveImage();

Q_SIGNALS:
    void closeRequested();
    // A save ended: whether it worked.
    void saveFinished(bool saved);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void recompute();
    void updateTopBar();
    void onResetTick();
    void onControlsFadeTick();
    void loadPage(int index);
    QCoro::Task<void> loadPicture(int index);
    QCoro::Task<void> runSave();
    void close();

    QList<PreviewImageItem> m_items;
    int m_currentIndex = 0;
    qreal m_dragOffset = 0;
    qreal m_scale = 1;
    qreal m_backgroundOpacity = 1;
    bool m_isDragging = false;
    bool m_showControls = true;
    bool m_closing = false;
    QList<bool> m_requested;

    ZoomableGallery* m_gallery;
    QWidget* m_topBar;
    QGraphicsOpacityEffect* m_topBarEffect;
    QAbstractButton* m_close;
    QLabel* m_counter;
    QAbstractButton* m_save;
    ClockTimer* m_animController;
    qint64 m_resetStartMs = 0;
    qreal m_resetFrom = 0;
    ClockTimer* m_controlsFade;
    qint64 m_fadeStartMs = 0;
    qreal m_fadeFrom = 1;
    qreal m_barOpacity = 1;
};

// The viewer of one picture file on disk: a title and a share button; a tap beside the picture
// closes it, and so does a long or fast drag.
class LocalImagePreviewPage : public QWidget {
    Q_OBJECT

public:
    LocalImagePreviewPage(QString imagePath, QString title, QWidget* parent = nullptr);
    ~LocalImagePreviewPage() override;

    const QString& imagePath() const { return m_imagePath; }
    QString shownTitle() const;
    bool failedToLoad() const { return m_failed; }
    qreal dragOffset() const { return m_dragOffset; }
    qreal pictureScale() const { return m_scale; }
    ZoomableGallery* gallery() const { return m_gallery; }
    QAbstractButton* closeButton() const { return m_close; }
    QAbstractButton* shareButton() const { return m_share; }

    void onVerticalDragUpdate(qreal deltaY);
    void onVerticalDragEnd(qreal velocityY);

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();
    void close();

    QString m_imagePath;
    QString m_title;
    qreal m_dragOffset = 0;
    qreal m_scale = 1;
    bool m_failed = false;
    bool m_closing = false;
    ZoomableGallery* m_gallery;
    QWidget* m_topBar;
    QLabel* m_titleLabel;
    QAbstractButton* m_close;
    QAbstractButton* m_share;
};

}  // namespace zuvaro::app
