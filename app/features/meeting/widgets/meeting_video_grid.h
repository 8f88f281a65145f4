#pragma once

#include "app/core/services/rtc/rtc_video_view.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace zuvaro::app {

class ClockAnimation;

// One cell of the meeting's video grid: the person it shows and, while there is a picture,
// how to make its video view. `viewKey` names the view (a uid or a track) so that a view made
// once is kept while the same video lasts.
struct MeetingVideoTile {
    QString objectName;
    QString name;
    bool local = false;
    QString viewKey;  // empty: no video, a person icon
    std::function<rtc::RtcVideoView*(QWidget* parent)> makeView;
};

// The video views of one meeting screen, kept across rebuilds and page turns: a view is made
// the first time its key is asked for and goes when a rebuild no longer uses it.
class MeetingVideoViewCache : public QObject {
    Q_OBJECT

public:
    explicit MeetingVideoViewCache(QWidget* shelf);
    ~MeetingVideoViewCache() override;

    rtc::RtcVideoView* take(const MeetingVideoTile& tile, QWidget* parent);
    // Before the views' tiles go: every view moves onto the hidden shelf.
    void shelveAll();
    // After a rebuild: views no tile asked for since the last shelveAll() are deleted.
    void dropUnused();
    int createdCount() const { return m_created; }
    int size() const { return int(m_views.size()); }

private:
    QPointer<QWidget> m_shelf;
    QHash<QString, QPointer<rtc::RtcVideoView>> m_views;
    QList<QString> m_used;
    int m_created = 0;
};

// A tile: the video (or a person icon) over a dark rounded box, with the name tag at its lower
// left. A placeholder cell is a light box with a grid icon.
class MeetingVideoTileWidget : public QWidget {
    Q_OBJECT

public:
    // Null `tile`: a placeholder cell.
    MeetingVideoTileWidget(const MeetingVideoTile* tile, MeetingVideoViewCache* cache, QWidget* parent);

    bool isPlaceholder() const { return m_placeholder; }
    rtc::RtcVideoView* videoView() const { return m_view; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_placeholder = false;
    QPointer<rtc::RtcVideoView> m_view;
    QWidget* m_tag = nullptr;
};

// The paged grid of the media panel: 2 or 3 columns, always 3 rows, the last page filled with
// placeholder cells; swiped horizontally, with page dots under it when there are several pages.
class MeetingVideoGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRows = 3;

    MeetingVideoGrid(QList<MeetingVideoTile> tiles, int columns, int pageIndex, MeetingVideoViewCache* cache,
                     QWidget* parent = nullptr);

    static int pageCountFor(int tiles, int cellsPerPage);
    static int spacingFor(int width) { return width >= 600 ? 8 : 6; }
    static double tileWidthFor(int width, int columns);
    static double tileHeightFor(double tileWidth, int columns) {
        return tileWidth * (columns == 2 ? 0.84 : 0.76);
    }

    int columns() const { return m_columns; }
    int cellsPerPage() const { return m_columns * kRows; }
    int pageCount() const { return pageCountFor(int(m_tiles.size()), cellsPerPage()); }
    int currentPage() const { return m_page; }
    // The cells of page `page`, tiles then placeholders.
    QList<MeetingVideoTileWidget*> cellsOf(int page) const;
    QWidget* dots() const { return m_dots; }
    // Turns to `page` as a settled swipe does.
    void settleOn(int page);

Q_SIGNALS:
    void pageSettled(int page);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _layoutPages();
    QWidget* _buildPage(int page);

    QList<MeetingVideoTile> m_tiles;
    int m_columns;
    int m_page;
    MeetingVideoViewCache* m_cache;
    QWidget* m_viewport;
    QList<QWidget*> m_pages;
    QList<QList<MeetingVideoTileWidget*>> m_cells;
    QWidget* m_dots = nullptr;
    int m_pressX = 0;
    int m_dragX = 0;
    bool m_pressed = false;
};

// The page dots: the current one 16 wide and blue, the others 8 wide and light blue.
class MeetingPageDots : public QWidget {
    Q_OBJECT

public:
    MeetingPageDots(int count, int current, QWidget* parent = nullptr);
    void setCurrent(int current);
    int current() const { return m_current; }
    // The width of dot `index` now.
    double dotWidth(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    int m_count;
    int m_current;
    int m_previous;
    ClockAnimation* m_animation;
};

}  // namespace zuvaro::app
