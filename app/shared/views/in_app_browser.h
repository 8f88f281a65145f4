#pragma once

#include "app/shared/views/web_view_slot.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

namespace zuvaro::app {

class BrowserAddressPill;
class BrowserProgressLine;
class BrowserRoundButton;
class InAppBrowserSheet;
class WebViewController;

// The page on which a web link opens inside the app: a header (drag handle, close button,
// address pill, more button), a progress line and the web content, sliding up over the current
// screen. Dragging the header down far or fast enough closes it.
class InAppBrowser : public QWidget {
    Q_OBJECT

public:
    // Drag to dismiss.
    static constexpr qreal kMaxDragOffset = 400;
    static constexpr qreal kDismissOffset = 150;
    static constexpr qreal kDismissVelocity = 500;  // pixels per second, downwards
    static constexpr int kHeaderHeight = 67;

    explicit InAppBrowser(const QString& address, QWidget* parent = nullptr);
    ~InAppBrowser() override;

    // Opens `address` (with "https://" in front unless it is http or https) over the pages of
    // `context`'s window (its overlay layer) and completes when the page is closed.
    static QCoro::Task<void> open(QWidget* context, QString address);
    // The address the page opens for `address`.
    static QString normalizedAddress(const QString& address);
    // The host without its first "www.", or the whole address when it has no host.
    static QString displayDomain(const QString& address);

    // Drag rules, shared with the route that moves the page.
    static qreal clampDragOffset(qreal offset);
    static bool shouldDismiss(qreal offset, qreal velocity);
    static qreal scaleForOffset(qreal offset);
    static qreal dimOpacityForOffset(qreal offset);

    bool isLoading() const { return m_loading; }
    double progress() const { return m_progress; }
    const QString& currentAddress() const { return m_currentAddress; }
    const QString& pageTitle() const { return m_title; }
    bool isSecure() const { return m_secure; }
    qreal dragOffset() const { return m_dragOffset; }
    bool isDragging() const { return m_dragging; }

    QWidget* header() const { return m_header; }
    QWidget* content() const { return m_content; }
    BrowserAddressPill* addressPill() const { return m_pill; }
    BrowserProgressLine* progressLine() const { return m_progressLine; }
    BrowserRoundButton* closeButton() const { return m_closeButton; }
    BrowserRoundButton* moreButton() const { return m_moreButton; }
    WebViewController* webView() const { return m_controller; }
    InAppBrowserSheet* moreSheet() const;

    // The actions of the controls.
    void close();
    void showMoreSheet();
    void copyLink();
    void refresh();

    // Header drag, in global pixels; release takes the velocity measured by the page.
    void dragStart();
    void dragUpdate(qreal dy);
    void dragEnd(qreal velocity);

Q_SIGNALS:
    void closeRequested();
    void dragChanged(qreal offset, bool dragging);

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> initWebView();
    void setCurrentAddress(const QString& address);
    void setLoading(bool loading);
    void updateWebViewBounds();
    QRect contentBoundsInWindow() const;
    qreal releaseVelocity() const;

    QString m_address;
    bool m_loading = true;
    double m_progress = 0.0;
    QString m_currentAddress;
    QString m_title;
    bool m_secure = false;
    qreal m_dragOffset = 0;
    bool m_dragging = false;

    QWidget* m_header;
    BrowserRoundButton* m_closeButton;
    BrowserAddressPill* m_pill;
    BrowserRoundButton* m_moreButton;
    BrowserProgressLine* m_progressLine;
    WebViewSlot* m_content;
    WebViewController* m_controller;
    QPointer<InAppBrowserSheet> m_sheet;
    bool m_webViewRequested = false;
    bool m_closing = false;

    // Pointer samples of the drag (clock ms, global y) for the release velocity.
    struct Sample {
        qint64 ms;
        qreal y;
    };
    QList<Sample> m_samples;
    qreal m_lastDragY = 0;
};

}  // namespace zuvaro::app
