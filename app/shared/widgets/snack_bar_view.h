#pragma once

#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/app_snack_bar.h"

#include <QWidget>

class QLabel;

namespace zuvaro::app {

// One snack bar: a rounded bar in the kind's colour holding a white outlined icon and the
// message in white, which takes the rest of the width and wraps.
class SnackBarView : public QWidget, public AccessibleText {
    Q_OBJECT

public:
    static constexpr int kIconSize = 20;
    static constexpr int kIconGap = 12;
    static constexpr int kCornerRadius = 8;

    SnackBarView(const QString& message, SnackBarType type, QWidget* parent = nullptr);

    const QString& message() const { return m_message; }
    SnackBarType type() const { return m_type; }
    // Where the icon is drawn, in the bar's coordinates.
    QRect iconRect() const;
    QLabel* label() const { return m_label; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // A reader hears the bar as a notice as it shows, whatever has the focus.
    QString accessibleTextName() const override { return m_message; }
    Role accessibleTextRole() const override { return Role::alert; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutContent();

    QString m_message;
    SnackBarType m_type;
    QLabel* m_label;
    qreal m_lineHeight = 1.0;
};

}  // namespace zuvaro::app
