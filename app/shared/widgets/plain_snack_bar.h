#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <chrono>

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

// A plain floating message bar with a colour and a time of the caller's choosing (red for a
// failure, green or dark for success), an optional white mark before the text. It shows over the
// window's page area, so a bar outlives a viewer that closes; a new bar takes the place of the
// one on screen. `AppSnackBar` stays the fixed two-second bar of the app.
class PlainSnackBar : public QWidget {
    Q_OBJECT

public:
    enum class Mark { none, spinner, check, error };

    static constexpr int kMargin = 16;
    static constexpr std::chrono::milliseconds kStandardDuration{4000};
    static inline const QColor kRed{0xE5, 0x39, 0x35};
    static inline const QColor kGreen{0x4C, 0xAF, 0x50};
    static inline const QColor kDark{0x32, 0x32, 0x32};

    // Shows a bar over the window of `context`; the window keeps it.
    static PlainSnackBar* show(const QWidget* context, const QString& text, const QColor& background,
                               std::chrono::milliseconds duration, Mark mark = Mark::none);
    // The bar on the window of `context`, if any.
    static PlainSnackBar* current(const QWidget* context);
    // Takes away the bar on the window of `context`.
    static void hideCurrent(const QWidget* context);

    ~PlainSnackBar() override;

    const QString& text() const { return m_text; }
    QColor background() const { return m_background; }
    Mark mark() const { return m_mark; }
    std::chrono::milliseconds duration() const { return m_duration; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PlainSnackBar(const QString& text, const QColor& background, std::chrono::milliseconds duration,
                  Mark mark, QWidget* parent);
    void place();

    QString m_text;
    QColor m_background;
    std::chrono::milliseconds m_duration;
    Mark m_mark;
    ClockTimer* m_timer;
};

}  // namespace zuvaro::app
