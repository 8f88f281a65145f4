#pragma once

#include <QWidget>

class QLabel;

namespace zuvaro::app {

// The body of a page whose screen is not built yet: its title, centred, and nothing else.
class InterimPage : public QWidget {
    Q_OBJECT

public:
    explicit InterimPage(const QString& title, QWidget* parent = nullptr);

    QString title() const;

private:
    QLabel* m_title;
};

}  // namespace zuvaro::app
