#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>

namespace zuvaro::app {

class ClockAnimation;
class InAppBrowser;

// Carries the in-app browser over the pages' layer of `context` (`overlayLayerFor`, beneath the
// lock gate) like a sheet: dims what lies beneath (black at 54 %, lighter while the page is
// dragged), slides the page up from one page height below on an ease-out-cubic curve, closes
// when the dimmed area is tapped, and slides it back down when it closes. It deletes itself
// once closed.
class InAppBrowserRoute : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kEnterDuration{300};
    static constexpr std::chrono::milliseconds kExitDuration{250};
    static constexpr qreal kRestingDim = 0.54;
    // Room above the page, where the dimmed screen shows.
    static constexpr int kTopGap = 24;

    InAppBrowserRoute(const QString& address, QWidget* context);
    ~InAppBrowserRoute() override;

    InAppBrowser* page() const { return m_page; }
    // The dimming's opacity now.
    qreal dimOpacity() const;
    // 0 off screen, 1 in place.
    qreal transition() const;
    bool isClosing() const { return m_closing; }
    // The page's place when it is not dragged.
    QRect restingPageRect() const;

    void close();

Q_SIGNALS:
    // Once, when the page has gone (or the window holding it did).
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutPage();
    void finish();

    InAppBrowser* m_page;
    ClockAnimation* m_transition;
    bool m_closing = false;
    bool m_closedEmitted = false;
};

}  // namespace zuvaro::app
