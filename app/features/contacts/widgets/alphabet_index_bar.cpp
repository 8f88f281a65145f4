/*
 * Draws a column of section letters and turns presses, drags and screen-reader activations into
 * letter signals. All paths share one geometry: cellRect places a cell, and cellAt inverts it to
 * find the letter under a pointer. A press only records its position; the first move makes it a
 * drag, while a release without a move is judged as a tap. Drags keep the current letter in
 * m_active, which also decides the cell painted as highlighted.
 */
#include "app/features/contacts/widgets/alphabet_index_bar.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "framework/clock.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace zuvaro::app {

AlphabetIndexBar::AlphabetIndexBar(QStringList letters, bool dark, QWidget* parent)
    : QWidget(parent), m_letters(std::move(letters)), m_dark(dark) {
    setObjectName(QStringLiteral("AlphabetIndexBar"));
    setFixedWidth(kCellWidth);
}

void AlphabetIndexBar::setLetters(QStringList letters) {
    m_letters = std::move(letters);
    update();
}

void AlphabetIndexBar::setDark(bool dark) {
    if (m_dark != dark) {
        m_dark = dark;
        update();
    }
}

// With 10 letters in a height of 200 the column takes 150, so it starts at 25 and cell 2 at 55.
// The start is negative when the letters need more height than the bar has.
QRect AlphabetIndexBar::cellRect(int index) const {
    const int top = (height() - int(m_letters.size()) * kCellHeight) / 2;
    return QRect(0, top + index * kCellHeight, kCellWidth, kCellHeight);
}

QSize AlphabetIndexBar::sizeHint() const {
    return QSize(kCellWidth, int(m_letters.size()) * kCellHeight);
}

std::optional<int> AlphabetIndexBar::cellAt(qreal y) const {
    const qreal offset = y - cellRect(0).top();
    // Must come before the conversion to int, which truncates toward zero: a point 7 pixels above
    // the column would otherwise give index 0 and hit the first letter.
    if (offset < 0) {
        return std::nullopt;
    }
    const int index = int(offset / kCellHeight);
    // Covers points below the last cell and also an empty list, where even index 0 is out of
    // range.
    if (index >= m_letters.size()) {
        return std::nullopt;
    }
    return index;
}

void AlphabetIndexBar::handleDrag(qreal y) {
    const std::optional<int> index = cellAt(y);
    // Outside the column the last reached letter stays active, so a drag that strays above or
    // below does not end the highlight.
    if (!index) {
        return;
    }
    const QString letter = m_letters.at(*index);
    // Moves within one cell stop here, so the signals are sent once for each letter entered and
    // not for each mouse event.
    if (m_active == letter) {
        return;
    }
    m_active = letter;
    update();
    Q_EMIT letterSelected(letter);
    Q_EMIT letterHighlighted(letter);
}

void AlphabetIndexBar::mousePressEvent(QMouseEvent* event) {
    m_pressY = event->position().y();
    m_dragging = false;
}

void AlphabetIndexBar::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressY) {
        return;
    }
    if (!m_dragging) {
        m_dragging = true;
        // The pressed letter is handled before the current position, so a quick drag whose first
        // move already lies on C still selects the A it began on.
        handleDrag(*m_pressY);  // the drag's start
    }
    handleDrag(event->position().y());
}

void AlphabetIndexBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressY) {
        return;
    }
    // Copied before the reset, since the tap check below still needs it; the reset makes later
    // moves do nothing until the next press.
    const qreal pressY = *m_pressY;
    m_pressY.reset();
    if (m_dragging) {
        m_dragging = false;
        // Forgetting the letter removes the highlight and lets the next drag select the same
        // letter again.
        m_active.reset();
        update();
        Q_EMIT released();
        return;
    }
    const std::optional<int> index = cellAt(event->position().y());
    // A tap needs press and release in the same cell.
    if (!index || cellAt(pressY) != index) {
        return;
    }
    tapLetter(*index);
}

void AlphabetIndexBar::tapLetter(int index) {
    const QString letter = m_letters.at(index);
    Q_EMIT letterSelected(letter);
    Q_EMIT letterHighlighted(letter);
    // The release comes after a delay, by which time the bar may have been destroyed; the guarded
    // pointer is then null and nothing is emitted.
    const QPointer<AlphabetIndexBar> self(this);
    ClockTimer::singleShot(kTapRelease, this, [self] {
        if (self) {
            Q_EMIT self->released();
        }
    });
}

QString AlphabetIndexBar::accessibleTextName() const {
    return pickText(QStringLiteral("Index"), QStringLiteral("索引"), QStringLiteral("索引"));
}

QList<AccessibleText::Part> AlphabetIndexBar::accessibleTextParts() const {
    QList<Part> parts;
    parts.reserve(m_letters.size());
    for (int i = 0; i < m_letters.size(); ++i)
        parts.append(Part{m_letters.at(i), cellRect(i), true});
    return parts;
}

void AlphabetIndexBar::accessibleTextPressPart(int index) {
    // The index comes from the caller and may refer to an earlier, longer set of letters, so it is
    // checked before tapLetter, whose at() requires a valid one.
    if (index >= 0 && index < m_letters.size())
        tapLetter(index);
}

void AlphabetIndexBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    const QColor accent = AppColors::primaryFor(this);
    const QColor grey = m_dark ? QColor(0x9a, 0x9a, 0x9a) : QColor(0x8e, 0x8e, 0x93);
    for (int i = 0; i < m_letters.size(); ++i) {
        const QRect cell = cellRect(i);
        const bool active = m_active == m_letters.at(i);
        if (active) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            // The highlight is inset by 1 pixel on each side, making it 16 wide in an 18 wide
            // cell; the letter is drawn afterwards so that it lies on top.
            painter.drawRoundedRect(QRectF(cell).adjusted(1, 0, -1, 0), 7, 7);
        }
        painter.setPen(active ? QColor(Qt::white) : grey);
        painter.drawText(cell, Qt::AlignCenter, m_letters.at(i));
    }
}

}  // namespace zuvaro::app

#include "moc_alphabet_index_bar.cpp"
