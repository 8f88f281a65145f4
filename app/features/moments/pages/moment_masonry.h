#pragma once

#include "app/features/moments/providers/moment_records.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QString>

#include <QFontMetrics>
#include <QFontMetricsF>

#include <array>
#include <optional>

namespace zuvaro::app {

// The two-column masonry placement of the feed's cards: each card in feed order goes into the
// column that is shorter so far (the left one on a tie), 8 pixels between columns and cards,
// padded 8 left, top and right and 16 at the bottom. A card's height comes from its content
// (cover aspect, at most two lines of text, the author row) without building it. Appending
// posts places only the new ones.
class MomentMasonry {
public:
    static constexpr int kColumns = 2;
    static constexpr int kGap = 8;
    static constexpr int kPadLeft = 8;
    static constexpr int kPadTop = 8;
    static constexpr int kPadRight = 8;
    static constexpr int kPadBottom = 16;

    struct Item {
        QString id;
        QRect rect;  // in the grid's coordinates
        int column = 0;
    };

    // The metrics of the card's text (14 pixels).
    static QFontMetrics textMetrics();
    // The height of a masonry card of `width` for `moment`.
    static int cardHeight(const Moment& moment, int width, const QFontMetrics& metrics);

    // The widths of single characters, measured once each: whether a text needs a second line
    // is then mostly a sum, and only a text close to the limit is shaped whole.
    struct TextWidths {
        explicit TextWidths(const QFontMetrics& metrics);
        // Whether `text` (one line, no line break) is wider than `width`.
        bool wider(const QString& text, int width);

        QFontMetrics metrics;
        QFontMetricsF exact;
        std::array<qreal, 0x300> latin;  // below 0: not measured yet
        QHash<char16_t, qreal> wide;
    };
    static int cardHeight(const Moment& moment, int width, TextWidths& widths);

    void setWidth(int width);
    int width() const { return m_width; }
    int columnWidth() const;
    // Places `moments`; when they begin with the posts placed now (a further page), only the
    // rest is placed. Gives whether anything already placed moved.
    bool setMoments(const QList<Moment>& moments);
    // Places the post again after its content changed (its height may have).
    void update(int index, const Moment& moment);

    const QList<Item>& items() const { return m_items; }
    int indexOf(const QString& id) const;
    // The grid's whole height, padding included (the padding alone while empty).
    int height() const;
    std::array<int, kColumns> columnHeights() const { return m_columnBottom; }
    // The items whose rectangles meet the band [top, bottom) of the grid.
    QList<int> itemsWithin(int top, int bottom) const;

private:
    void placeFrom(int first, const QList<Moment>& moments);

    int heightOf(const Moment& moment);

    int m_width = 0;
    std::optional<TextWidths> m_widths;
    QList<Item> m_items;
    QList<int> m_heights;
    std::array<int, kColumns> m_columnBottom{};
};

}  // namespace zuvaro::app
