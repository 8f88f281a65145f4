#pragma once

#include <QWidget>

#include <optional>

namespace zuvaro::app {

// One grey placeholder shape in the theme's skeleton colour: a rectangle with 4-pixel corners,
// as wide as given (or as its parent lets it be), or with the circle flag a circle whose
// diameter is the height.
class SkeletonBox : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kRadius = 4;

    SkeletonBox(std::optional<int> width, int height, bool circle = false, QWidget* parent = nullptr);

    bool isCircle() const { return m_circle; }
    QSize sizeHint() const override;

    // Fill of the boxes and base of the shimmer band, highlight of the band.
    static QColor baseColor(const QWidget* context);
    static QColor highlightColor(const QWidget* context);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<int> m_width;
    int m_height;
    bool m_circle;
};

}  // namespace zuvaro::app
