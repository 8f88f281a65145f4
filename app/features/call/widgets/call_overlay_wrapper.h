#pragma once

#include "app/shared/widgets/floating_chip.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

class CallActionButton;
class CallService;

// The floating call chip: a small dark card over every page while the user has minimised a
// call. It names the peer, shows the call's kind and how long it has been connected, and
// offers reopening the call screen, mute and hang-up. Dragged, it stays inside its host.
class CallOverlay : public FloatingChip {
    Q_OBJECT

public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 100;
    static constexpr QPoint kStart{20, 100};

    explicit CallOverlay(ProviderContainer& container, QWidget* parent = nullptr);
    ~CallOverlay() override;

    int elapsedSeconds() const { return m_elapsed; }
    QString durationText() const;

protected:
    // A tap elsewhere on the card opens the page, as the open button does.
    void tapped() override { _openCallPage(); }

private:
    void _refresh();
    void _startTimer();
    void _openCallPage();
    void _toggleMute();
    void _endCall();

    ProviderContainer& m_container;
    QPointer<CallService> m_calls;
    ClockTimer* m_timer;
    int m_elapsed = 0;
    QLabel* m_name;
    QLabel* m_kindIcon;
    QLabel* m_duration;
    CallActionButton* m_open;
    CallActionButton* m_mute;
    CallActionButton* m_end;
};

// Wraps the pages and stacks the call chip over them exactly while a call is active and
// minimised; a new chip each time, so its place and count start afresh.
class CallOverlayWrapper : public QWidget {
    Q_OBJECT

public:
    CallOverlayWrapper(ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    // The chip on screen, or nullptr.
    CallOverlay* overlay() const { return m_overlay; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _sync();

    ProviderContainer& m_container;
    QPointer<CallService> m_calls;
    QPointer<QWidget> m_child;
    QPointer<CallOverlay> m_overlay;
};

}  // namespace zuvaro::app
