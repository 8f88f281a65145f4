#pragma once

#include "app/shared/widgets/floating_chip.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class QLabel;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class GlyphTextLabel;
class MeetingSessionService;
class RootDialog;

// The floating meeting chip: a small dark card over every page while the user has minimised a
// running meeting. It shows the meeting's title, the user's part, its kind and how many take
// part, and offers reopening the meeting screen and leaving (a member) or ending (the host).
// Dragged, it stays inside its host.
class MeetingOverlay : public FloatingChip {
    Q_OBJECT

public:
    static constexpr int kWidth = 186;
    static constexpr int kHeight = 124;
    static constexpr QPoint kStart{20, 220};

    explicit MeetingOverlay(ProviderContainer& container, QWidget* parent = nullptr);
    ~MeetingOverlay() override;

    // The confirmation of the last Leave or End while it is open, or nullptr.
    RootDialog* openDialog() const;

    void _openMeetingPage();
    QCoro::Task<void> _leaveOrEndMeeting();

protected:
    // A tap elsewhere on the card opens the page, as the open button does.
    void tapped() override { _openMeetingPage(); }

private:
    void _refresh();

    ProviderContainer& m_container;
    QPointer<MeetingSessionService> m_session;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_role;
    GlyphTextLabel* m_kind;
    GlyphTextLabel* m_people;
    QWidget* m_open;
    QWidget* m_end;
    QPointer<RootDialog> m_dialog;
};

// Wraps the pages (the call chip's wrapper) and stacks the meeting chip over them exactly while
// the meeting session is visible; a new chip each time, so its place starts afresh.
class MeetingOverlayWrapper : public QWidget {
    Q_OBJECT

public:
    MeetingOverlayWrapper(ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);
    ~MeetingOverlayWrapper() override;

    QWidget* child() const { return m_child; }
    // The chip on screen, or nullptr.
    MeetingOverlay* overlay() const { return m_overlay; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _sync();

    ProviderContainer& m_container;
    QPointer<MeetingSessionService> m_session;
    QPointer<QWidget> m_child;
    QPointer<MeetingOverlay> m_overlay;
};

}  // namespace zuvaro::app
