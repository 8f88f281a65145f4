#pragma once

#include "app/core/theme/chat_background.h"

#include <QWidget>

namespace zuvaro::app {

// The area behind a conversation's message list, for the user's chat background setting and
// the theme's brightness. For now it paints the page colour of the brightness whatever the
// setting says; the message rendering work draws the setting itself.
class ChatBackgroundWidget : public QWidget {
    Q_OBJECT

public:
    ChatBackgroundWidget(const ChatBackground& background, bool isDark, QWidget* parent = nullptr);

    const ChatBackground& background() const { return m_background; }
    bool isDark() const { return m_dark; }
    // Drawn again only when either differs.
    void setBackground(const ChatBackground& background, bool isDark);
    QColor paintedColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChatBackground m_background;
    bool m_dark;
};

}  // namespace zuvaro::app
