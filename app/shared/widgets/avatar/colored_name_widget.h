#pragma once

#include "app/shared/accessibility/accessible_text.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

namespace zuvaro::app {

// One entry of the name colour table: a single colour, or a gradient from `start` to `end`.
struct NameColor {
    QColor start;
    std::optional<QColor> end;

    bool isGradient() const { return end.has_value(); }
    friend bool operator==(const NameColor&, const NameColor&) = default;
};

QDebug operator<<(QDebug debug, const NameColor& color);

// A name in the colour, or the two-colour gradient, its owner chose (the "nickname_color"
// value: "bg:<index>,name:<index>"; only the name item counts here). A screen reader reads the
// name whole, however it is cut on screen.
class ColoredNameWidget : public QWidget, public AccessibleText {
    Q_OBJECT

public:
    static constexpr int kNameColorCount = 16;

    // Without `defaultColor` an uncoloured name is white on the dark theme, black on the light.
    explicit ColoredNameWidget(QString name, std::optional<QString> nameColor = std::nullopt,
                               qreal fontSize = 14, std::optional<QFont::Weight> fontWeight = std::nullopt,
                               std::optional<QColor> defaultColor = std::nullopt, int maxLines = 1,
                               Qt::TextElideMode overflow = Qt::ElideRight, QWidget* parent = nullptr);
    ~ColoredNameWidget() override;

    // The 16 entries: eight single colours, then eight gradients.
    static const std::array<NameColor, kNameColorCount>& nameColors();
    // The chosen entry of a setting, or none for an absent setting or one without "name:".
    static std::optional<NameColor> nameColorFor(const std::optional<QString>& setting);

    void setName(const QString& name);
    void setNameColor(const std::optional<QString>& nameColor);
    void setDefaultColor(const std::optional<QColor>& color);

    QString name() const { return m_name; }
    std::optional<NameColor> chosenColor() const { return nameColorFor(m_nameColor); }
    // The colour of an uncoloured name here, after the theme.
    QColor effectiveDefaultColor() const;
    QFont nameFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines != 1; }
    int heightForWidth(int width) const override;

    QString accessibleTextName() const override { return m_name; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The lines drawn at `width`, the last one cut by the overflow mode.
    QStringList layoutLines(qreal width) const;

    QString m_name;
    std::optional<QString> m_nameColor;
    qreal m_fontSize;
    std::optional<QFont::Weight> m_fontWeight;
    std::optional<QColor> m_defaultColor;
    int m_maxLines;
    Qt::TextElideMode m_overflow;
};

}  // namespace zuvaro::app
