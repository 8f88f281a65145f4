#pragma once
// The small drawing helpers and inner widgets the grouped-list views share between their two
// sources. Internal to the profile kit.

#include "app/core/theme/app_colors.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/shared/accessibility/accessible_text.h"

#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <functional>

namespace zuvaro::app::panel_detail {

inline constexpr int kSectionInset = 16;
inline constexpr int kDividerIndent = 16;
inline constexpr const char* kDividerName = "panelDivider";

inline QFont panelFont(qreal pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

inline bool isDark(const QWidget* context) {
    return AppColors::brightnessOf(context) == Brightness::dark;
}

inline void setLabelColor(QLabel* label, const QColor& color) {
    setProfileTextColor(label, color);
}

inline QLabel* panelLabel(const QString& text, qreal pixelSize, QFont::Weight weight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(panelFont(pixelSize, weight));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A hairline in the divider colour, indented from the left.
class PanelDividerLine : public QWidget {
public:
    PanelDividerLine(QColor color, int height, QWidget* parent) : QWidget(parent), m_color(std::move(color)) {
        setObjectName(QString::fromLatin1(kDividerName));
        setFixedHeight(height);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // An invalid colour: the theme's divider as it paints.
        painter.setPen(QPen(m_color.isValid() ? m_color : AppColors::dividerFor(this), 0.5));
        const qreal y = height() > 0 ? height() - 0.25 : 0.25;
        painter.drawLine(QPointF(kDividerIndent, y), QPointF(width(), y));
    }

private:
    QColor m_color;
};

// A full-width row of a sheet card that runs its action on a click.
class PanelSheetRow : public QWidget, public PaintedAccessible {
public:
    // A button named by the words it shows.
    PaintedAccessibleFace accessibleFace() const override {
        QStringList words;
        for (const QLabel* label : findChildren<QLabel*>()) {
            if (!label->isHidden() && !label->text().isEmpty())
                words.append(label->text());
        }
        return {QAccessible::Button, words.join(u' '), {}, bool(m_onTap)};
    }
    void accessiblePress() override { run(); }
    PanelSheetRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(57);
    }
    void run() const {
        if (m_onTap)
            m_onTap();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            run();
    }

private:
    std::function<void()> m_onTap;
};

// One card of a sheet: the card colour, radius 14.
class PanelSheetCard : public QWidget {
public:
    explicit PanelSheetCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::cardFor(this));
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

}  // namespace zuvaro::app::panel_detail
