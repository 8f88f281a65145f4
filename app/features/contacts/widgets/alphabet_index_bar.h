#pragma once

#include "app/shared/accessibility/accessible_text.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <optional>

namespace zuvaro::app {

// The letter column along the list's right edge: one 18 × 15 cell per section letter. A tap
// selects and highlights its letter and releases 500 ms later; a drag selects and highlights
// each newly reached letter and releases when it ends.
//
// A screen reader finds the index with each letter a button that jumps as a tap does.
class AlphabetIndexBar : public QWidget, public AccessibleText {
    Q_OBJECT

public:
    static constexpr int kCellWidth = 18;
    static constexpr int kCellHeight = 15;
    static constexpr std::chrono::milliseconds kTapRelease{500};

    explicit AlphabetIndexBar(QStringList letters, bool dark, QWidget* parent = nullptr);

    void setLetters(QStringList letters);
    // Follows a change of the theme.
    void setDark(bool dark);
    const QStringList& letters() const { return m_letters; }
    std::optional<QString> activeLetter() const { return m_active; }
    // The cell's rectangle, centred in the bar's height.
    QRect cellRect(int index) const;

    QSize sizeHint() const override;

    QString accessibleTextName() const override;
    QList<Part> accessibleTextParts() const override;
    void accessibleTextPressPart(int index) override;

Q_SIGNALS:
    void letterSelected(const QString& letter);
    void letterHighlighted(const QString& letter);
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<int> cellAt(qreal y) const;
    void handleDrag(qreal y);
    // What a tap on the letter does: it is selected and highlighted, and released a moment later.
    void tapLetter(int index);

    QStringList m_letters;
    bool m_dark;
    std::optional<QString> m_active;
    std::optional<qreal> m_pressY;
    bool m_dragging = false;
};

}  // namespace zuvaro::app
