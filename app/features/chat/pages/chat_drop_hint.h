#pragma once

#include <QWidget>

class QLabel;

namespace zuvaro::app {

// The hint over the whole conversation page while files are dragged over it: an upload icon,
// "Release to send files" and the kinds of file it takes, over a tint of the primary colour.
// It lets every mouse event through.
class ChatDropHint : public QWidget {
    Q_OBJECT

public:
    explicit ChatDropHint(QWidget* parent = nullptr);

    // Draws the texts and colours again, in the current language and the window's theme.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_card;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_line;
};

}  // namespace zuvaro::app
