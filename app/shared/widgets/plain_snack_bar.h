#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <chrono>

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

// The plain floating bar at the bottom of a widget: one text for a while, red for failures, on
// the app's clock. A new bar on the same host replaces the one shown.
class PlainSnackBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMargin = 16;
    // The standard time of the plain form.
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};

    PlainSnackBar(const QString& text, bool isError, int durationMs, QWidget* parent);
    ~PlainSnackBar() override;

    // The plain form: `text` alone for the standard 4 s over the window's page area (the root
    // view's snack bar area when `context` lies in one, else its window), so a bar shown as
    // its screen closes stays its full time.
    static PlainSnackBar* showPlain(QWidget* context, const QString& text);

    const QString& text() const { return m_text; }
    bool isError() const { return m_error; }
    QColor background() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QString m_text;
    bool m_error;
    ClockTimer* m_timer;
};

}  // namespace zuvaro::app
