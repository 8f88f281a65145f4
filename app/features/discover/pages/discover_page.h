#pragma once

#include "app/features/discover/providers/discover_providers.h"
#include "app/shared/accessibility/accessible_text.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPainter;
class QScrollArea;
class QUrl;
class QVBoxLayout;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

class CachedNetworkImage;
class ClockAnimation;
class FancyRefreshIndicator;

// The 30 x 30 icon of a discover tile: the entry's picture, else (or when it fails) a compass
// in the entry's colour, or in 0xFF8AB9FF on the dark theme.
class DiscoverIcon : public QWidget {
    Q_OBJECT

public:
    static QColor darkGlyphColor() { return QColor(0xFF8AB9FFu); }

    DiscoverIcon(const std::optional<QString>& iconUrl, const QColor& color, bool isDark,
                 QWidget* parent = nullptr);
    CachedNetworkImage* picture() const { return m_picture; }
    bool showsGlyph() const;
    QColor glyphColor() const { return m_glyphColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_glyphColor;
    CachedNetworkImage* m_picture = nullptr;
};

// One row of the group card: 56 high, the icon, the title on one line and a chevron; the
// whole row reacts.
class DiscoverTile : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    DiscoverTile(QWidget* icon, const QString& title, std::function<void()> onTap, QWidget* parent = nullptr);
    QString title() const;
    QWidget* icon() const { return m_icon; }
    void setDivider(bool divider);
    bool hasDivider() const { return m_divider; }

    // A button named by its title; a press opens what a tap opens.
    PaintedAccessibleFace accessibleFace() const override {
        return {QAccessible::Button, title(), {}, bool(m_onTap)};
    }
    void accessiblePress() override {
        if (m_onTap) {
            m_onTap();
        }
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* m_icon;
    QLabel* m_title;
    std::function<void()> m_onTap;
    bool m_divider = false;
    bool m_pressed = false;
};

// The banners, one page each at 2.7 : 1, turning every 4 s on the app's clock when there are
// two or more, with a dot per banner. A drag swipes between them without restarting the timer.
class DiscoverBannerCarousel : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kAspect = 2.7;
    static constexpr std::chrono::milliseconds kInterval{4000};
    static constexpr std::chrono::milliseconds kSlide{360};
    static constexpr std::chrono::milliseconds kDotChange{180};

    DiscoverBannerCarousel(QList<DiscoverBanner> banners, std::function<void(const DiscoverBanner&)> onTap,
                           bool isDark, QWidget* parent = nullptr);
    ~DiscoverBannerCarousel() override;

    // Another count goes back to the first page and restarts the timer; the same count keeps
    // the page.
    void setBanners(QList<DiscoverBanner> banners);
    const QList<DiscoverBanner>& banners() const { return m_banners; }
    int currentIndex() const { return m_index; }
    qreal position() const { return m_position; }
    bool timerActive() const;
    bool showsDots() const { return m_banners.size() > 1; }
    // The dot rectangles, in the carousel's coordinates, as they are drawn now.
    QList<QRectF> dotRects() const;
    QList<CachedNetworkImage*> pages() const { return m_pages; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _startTimer();
    void rebuildPages();
    void placePages();
    void slideTo(qreal target);
    void settle();
    void paintDots(QPainter& painter) const;

    QList<DiscoverBanner> m_banners;
    std::function<void(const DiscoverBanner&)> m_onTap;
    bool m_dark;
    QList<CachedNetworkImage*> m_pages;
    ClockTimer* m_timer;
    ClockAnimation* m_slide;
    ClockAnimation* m_dots;
    qreal m_position = 0;  // the page shown, fractional while moving
    qreal m_slideFrom = 0;
    qreal m_slideTo = 0;
    int m_index = 0;
    int m_dotFrom = 0;
    bool m_dragging = false;
    bool m_moved = false;
    QPoint m_pressAt;
    qreal m_pressPosition = 0;
    QWidget* m_dotLayer = nullptr;  // above the pages, which would cover dots painted here
};

// The Discover tab: the server's banners and link entries under a "Square" entry that leads to
// the moments feed. The two lists come from the container and are refreshed in place.
class DiscoverPage : public QWidget {
    Q_OBJECT

public:
    DiscoverPage(ProviderContainer& container, bool embedded, QWidget* parent = nullptr);
    ~DiscoverPage() override;

    bool embedded() const { return m_embedded; }

    // The link of an entry or banner as it opens: a trimmed text with a scheme as it is, else
    // "https://" and the text; none when empty or unreadable.
    static std::optional<QUrl> _parseDiscoverUri(const QString& text);
    // Whether a link may open at all: http and https, and "tel", "mailto", "sms".
    static bool isOpenableUri(const QUrl& uri);

    QLabel* titleLabel() const { return m_title; }
    QScrollArea* scrollArea() const { return m_scroll; }
    FancyRefreshIndicator* refreshIndicator() const { return m_refresh; }
    QWidget* spinner() const { return m_spinner; }
    // The group card while the entries are loaded, else null.
    QWidget* groupCard() const { return m_card; }
    DiscoverBannerCarousel* carousel() const { return m_carousel; }
    QList<DiscoverTile*> tiles() const;

    void _openSquare();
    QCoro::Task<void> _openDiscoverUrl(QString text);
    void _showDiscoverOpenError();

private:
    void rebuild();
    void refreshTitle();
    // The background and the title in the colours of the theme at the time.
    void applyColours();
    bool isDark() const;

    ProviderContainer& m_container;
    bool m_embedded;
    QLabel* m_title = nullptr;
    QScrollArea* m_scroll = nullptr;
    FancyRefreshIndicator* m_refresh = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_card = nullptr;
    QVBoxLayout* m_cardColumn = nullptr;
    DiscoverBannerCarousel* m_carousel = nullptr;
    QList<DiscoverEntry> m_shownEntries;
    bool m_shownEntriesValid = false;
};

}  // namespace zuvaro::app
