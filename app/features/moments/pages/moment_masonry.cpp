#include "app/features/moments/pages/moment_masonry.h"

#include <QFont>
#include <QFontMetrics>

#include <cmath>

namespace zuvaro::app {

namespace {

// What the masonry card is made of (moment_waterfall_card.cpp): a cover of its aspect, a body
// padded 10, two lines of 18 at most with 8 under them, and the 24-pixel author row.
constexpr int kBodyPadding = 10;
constexpr int kLineHeight = 18;
constexpr int kTextGap = 8;
constexpr int kAuthorRow = 24;

qreal masonryCoverAspect(const Moment& moment) {
    if (moment.content_type == MomentContentType::video) {
        return 0.8;
    }
    return moment.media_urls.size() > 1 ? 0.85 : 1.0;
}

int masonryTextLines(const QString& text, int width, MomentMasonry::TextWidths& widths) {
    if (text.isEmpty()) {
        return 0;
    }
    if (text.contains(u'\n')) {
        return 2;
    }
    return widths.wider(text, width) ? 2 : 1;
}

// Characters whose line width is the sum of their own widths, kerning aside: printable Latin,
// the CJK symbols, kana and ideographs, and the full-width forms. Marks, controls, surrogates
// (emoji) and scripts that join their letters go to shaping whole.
bool masonrySummable(char16_t c) {
    if (c == 0x3099 || c == 0x309A || (c >= 0x302A && c <= 0x302F)) {
        return false;  // combining kana and tone marks
    }
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x300 && c != 0xAD) || (c >= 0x3000 && c < 0xA000) ||
           (c >= 0xFF00 && c < 0xFFF0);
}

}  // namespace

MomentMasonry::TextWidths::TextWidths(const QFontMetrics& metrics) : metrics(metrics), exact(metrics) {
    latin.fill(-1);
}

bool MomentMasonry::TextWidths::wider(const QString& text, int width) {
    // Kerning moves a line of this size by a few pixels at most: a sum within this band of the
    // limit is decided by shaping the text.
    const qreal band = 4 + width * 0.06;
    qreal sum = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!masonrySummable(c)) {
            return metrics.horizontalAdvance(text) > width;
        }
        qreal advance;
        if (c < 0x300) {
            advance = latin[c];
            if (advance < 0) {
                advance = latin[c] = exact.horizontalAdvance(ch);
            }
        } else {
            const auto known = wide.constFind(c);
            if (known != wide.cend()) {
                advance = *known;
            } else {
                advance = exact.horizontalAdvance(ch);
                wide.insert(c, advance);
            }
        }
        sum += advance;
        if (sum > width + band) {
            return true;
        }
    }
    if (sum < width - band) {
        return false;
    }
    return metrics.horizontalAdvance(text) > width;
}

QFontMetrics MomentMasonry::textMetrics() {
    QFont font;
    font.setPixelSize(14);
    return QFontMetrics(font);
}

int MomentMasonry::heightOf(const Moment& moment) {
    if (!m_widths) {
        m_widths.emplace(textMetrics());
    }
    return cardHeight(moment, columnWidth(), *m_widths);
}

int MomentMasonry::cardHeight(const Moment& moment, int width, const QFontMetrics& metrics) {
    TextWidths widths(metrics);
    return cardHeight(moment, width, widths);
}

int MomentMasonry::cardHeight(const Moment& moment, int width, TextWidths& widths) {
    int height = 0;
    if (!moment.media_urls.isEmpty()) {
        height += int(std::lround(width / masonryCoverAspect(moment)));
    }
    height += kBodyPadding;
    const int lines = masonryTextLines(moment.content, width - 2 * kBodyPadding, widths);
    if (lines > 0) {
        height += lines * kLineHeight + kTextGap;
    }
    height += kAuthorRow + kBodyPadding;
    return height;
}

void MomentMasonry::setWidth(int width) {
    if (width == m_width) {
        return;
    }
    m_width = width;
    // Heights follow the column width: everything is measured again by the next setMoments.
    m_items.clear();
    m_heights.clear();
    m_columnBottom = {};
}

int MomentMasonry::columnWidth() const {
    return qMax(0, (m_width - kPadLeft - kPadRight - (kColumns - 1) * kGap) / kColumns);
}

bool MomentMasonry::setMoments(const QList<Moment>& moments) {
    int keep = 0;
    const int placed = int(m_items.size());
    if (moments.size() >= placed) {
        while (keep < placed && m_items.at(keep).id == moments.at(keep).id) {
            ++keep;
        }
    }
    const bool moved = keep < placed;
    if (moved) {
        keep = 0;
    }
    placeFrom(keep, moments);
    return moved;
}

void MomentMasonry::update(int index, const Moment& moment) {
    if (index < 0 || index >= m_items.size()) {
        return;
    }
    const int height = heightOf(moment);
    if (height == m_heights.at(index)) {
        return;
    }
    // The cards after it may change columns: place them again from this one.
    QList<int> heights = m_heights;
    heights[index] = height;
    QList<QString> ids;
    ids.reserve(m_items.size());
    for (const Item& item : m_items) {
        ids.append(item.id);
    }
    m_items.resize(index);
    m_heights.resize(index);
    m_columnBottom = {};
    for (const Item& item : m_items) {
        m_columnBottom[item.column] = item.rect.bottom() + 1 + kGap - kPadTop;
    }
    const int w = columnWidth();
    for (int i = index; i < ids.size(); ++i) {
        const int column = m_columnBottom[1] < m_columnBottom[0] ? 1 : 0;
        const int top = kPadTop + m_columnBottom[column];
        m_items.append(Item{ids.at(i), QRect(kPadLeft + column * (w + kGap), top, w, heights.at(i)), column});
        m_heights.append(heights.at(i));
        m_columnBottom[column] += heights.at(i) + kGap;
    }
}

void MomentMasonry::placeFrom(int first, const QList<Moment>& moments) {
    m_items.resize(first);
    m_heights.resize(first);
    if (first == 0) {
        m_columnBottom = {};
    }
    const int w = columnWidth();
    m_items.reserve(moments.size());
    m_heights.reserve(moments.size());
    for (int i = first; i < moments.size(); ++i) {
        const Moment& moment = moments.at(i);
        const int height = heightOf(moment);
        // The shorter column so far; the left one on a tie.
        const int column = m_columnBottom[1] < m_columnBottom[0] ? 1 : 0;
        const int top = kPadTop + m_columnBottom[column];
        m_items.append(Item{moment.id, QRect(kPadLeft + column * (w + kGap), top, w, height), column});
        m_heights.append(height);
        m_columnBottom[column] += height + kGap;
    }
}

int MomentMasonry::indexOf(const QString& id) const {
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id == id) {
            return i;
        }
    }
    return -1;
}

int MomentMasonry::height() const {
    const int tallest = qMax(m_columnBottom[0], m_columnBottom[1]);
    // The last gap of a column is no gap.
    return kPadTop + (tallest > 0 ? tallest - kGap : 0) + kPadBottom;
}

QList<int> MomentMasonry::itemsWithin(int top, int bottom) const {
    QList<int> within;
    for (int i = 0; i < m_items.size(); ++i) {
        const QRect& rect = m_items.at(i).rect;
        if (rect.bottom() >= top && rect.top() < bottom) {
            within.append(i);
        }
    }
    return within;
}

}  // namespace zuvaro::app
