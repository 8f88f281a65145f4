#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ZoomablePicturePage;

// The pictures of a gallery side by side, one page each, opened on the initial index. A
// horizontal drag of an unzoomed picture or the arrow keys turn the page; a tap on a page
// reports `tapped`. Each picture is fitted inside its page, fades in over 200 ms, shows a white
// progress indicator while it loads and a broken-picture mark when it fails.
class MomentPicturePager : public QWidget {
    Q_OBJECT

public:
    // `urls` go through the media address rules first; `heroPrefix` + index names each
    // picture ("media_<moment id>_"), empty for none.
    MomentPicturePager(const QStringList& urls, int initialIndex, const QString& heroPrefix,
                       QWidget* parent = nullptr);

    int currentIndex() const { return _currentIndex; }
    int count() const { return int(m_pages.size()); }
    void setCurrentIndex(int index);
    ZoomablePicturePage* page(int index) const { return m_pages.value(index); }

Q_SIGNALS:
    void currentIndexChanged(int index);
    void tapped();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPages();

    QList<ZoomablePicturePage*> m_pages;
    int _currentIndex = 0;
};

// The gallery a moment card opens: the pager over a barrier of black at 87 %, a top bar under
// a gradient with a close button, the counter (from two pictures) and an inert "more" button,
// and the page dots (from two pictures). A tap on a picture or the close button calls `close`.
class ImageViewerPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDotHeight = 8;
    static constexpr int kDotWide = 20;
    static constexpr int kDotNarrow = 8;
    static constexpr int kDotGap = 3;
    static constexpr int kDotsBottom = 24;

    ImageViewerPage(const QStringList& imageUrls, int initialIndex, const QString& momentId,
                    std::function<void()> close, QWidget* parent = nullptr);

    MomentPicturePager* pager() const { return m_pager; }
    // "3 / 5", empty with one picture.
    QString counterText() const;
    bool showsCounter() const;
    // The dots' rectangles, left to right; none with one picture.
    QList<QRect> dotRects() const;
    QWidget* closeButton() const { return m_close; }
    QWidget* moreButton() const { return m_more; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutBars();

    MomentPicturePager* m_pager;
    QWidget* m_topBar;
    QWidget* m_close;
    QWidget* m_more;
    std::function<void()> m_onClose;
};

// The moments' own name space keeps this gallery apart from the chat's picture viewer of the
// same name.
namespace moments {

// The gallery of the detail screen: the same pager without hero names, a round 36 x 36 close
// button at the top right and a counter pill (from two pictures) 40 pixels above the bottom.
class ImagePreviewPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCloseSize = 36;
    static constexpr int kCloseInset = 16;
    static constexpr int kPillBottom = 40;

    ImagePreviewPage(const QStringList& imageUrls, int initialIndex, std::function<void()> close,
                     QWidget* parent = nullptr);

    MomentPicturePager* pager() const { return m_pager; }
    QString counterText() const;
    bool showsCounter() const;
    QRect pillRect() const;
    QWidget* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MomentPicturePager* m_pager;
    QWidget* m_close;
    std::function<void()> m_onClose;
};

}  // namespace moments

// Push the galleries on the app's router as pages that let the screen below show, with a fade;
// the desktop gets the same pages, never a side panel. Closing pops them.
void openImageViewer(ProviderContainer& container, const QStringList& imageUrls, int initialIndex,
                     const QString& momentId);
void openImagePreview(ProviderContainer& container, const QStringList& imageUrls, int initialIndex);

}  // namespace zuvaro::app
