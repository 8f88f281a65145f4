#pragma once

#include <QToolButton>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

// The search field of the top bar: 36 high, corners of 10, the input background, a search
// icon of 20 in front and, while it holds text, a clear icon of 18 behind.
class SearchFieldBox : public QWidget {
    Q_OBJECT

public:
    explicit SearchFieldBox(QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QToolButton* clearButton() const { return m_clear; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_field;
    QToolButton* m_clear;
};

// The centred icon and text of an empty query (a search icon of 64) or of no results (a
// crossed-out search icon of 48, 16-point text).
class SearchStateView : public QWidget {
    Q_OBJECT

public:
    enum class Kind { empty, noResults };

    SearchStateView(Kind kind, const QString& text, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    QString text() const { return m_text; }

private:
    Kind m_kind;
    QString m_text;
};

// "Load more" in the link colour with an expand icon of 18; while loading, a 16 by 16 spinner
// of stroke 2 and the button disabled.
class LoadMoreButton : public QToolButton {
    Q_OBJECT

public:
    LoadMoreButton(const QString& text, bool loading, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_loading;
    int m_angle = 0;
    ClockTimer* m_spin = nullptr;
};

// Gives a label its own text colour. The theme's style sheet states one text colour for every
// widget, which wins over a palette, so the colour goes into the label's own sheet.
void tintLabel(QLabel* label, const QColor& color);

// The search glyph: a ring and a handle, crossed out when `crossed`.
void paintSearchGlyph(QPainter& painter, const QRectF& box, const QColor& color, bool crossed = false);

}  // namespace zuvaro::app
