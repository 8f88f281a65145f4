#include "app/features/chat/widgets/chat_background_widget.h"

#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"

#include <QPainter>

namespace zuvaro::app {

ChatBackgroundWidget::ChatBackgroundWidget(const ChatBackground& background, bool isDark, QWidget* parent)
    : QWidget(parent), m_background(background), m_dark(isDark) {
    setObjectName(QStringLiteral("chat_background"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChatBackgroundWidget::setBackground(const ChatBackground& background, bool isDark) {
    if (background == m_background && isDark == m_dark) {
        return;
    }
    m_background = background;
    m_dark = isDark;
    update();
}

QColor ChatBackgroundWidget::paintedColor() const {
    return AppColors::backgroundFor(m_dark ? Brightness::dark : Brightness::light);
}

void ChatBackgroundWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), paintedColor());
}

}  // namespace zuvaro::app
