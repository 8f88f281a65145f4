#pragma once

#include "app/core/services/desktop/notification_sound_service.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ModalBottomSheet;
class RootDialog;

// One tone of the alert-tone sheet: a square (a play symbol for a tone with a sound, which
// previews it; a muted symbol for none, which does nothing of its own), the label, and a check
// when selected. A tap anywhere else on the row, or on none's square, selects.
class SoundOptionTile : public QWidget {
    Q_OBJECT

public:
    SoundOptionTile(SoundOption option, bool selected, bool dark, QWidget* parent = nullptr);

    SoundOption option() const { return m_option; }
    bool isSelected() const { return m_selected; }
    // The play square, or none's muted square.
    QWidget* square() const { return m_square; }

Q_SIGNALS:
    void previewRequested();
    void selectRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SoundOption m_option;
    bool m_selected;
    QWidget* m_square;
};

// The notification switches, the alert tone with its previews, and the reset to the defaults.
// It shows the settings of NotificationSoundService and hands every change to it whole; its
// haptics are the platform's own, which the in-app vibration switch does not silence. A page
// of its own (`inDesktopPanel` false: the back arrow and the title) or the list alone in the
// desktop side panel.
class NotificationSettingsPage : public QWidget {
    Q_OBJECT

public:
    NotificationSettingsPage(ProviderContainer& container, bool inDesktopPanel, QWidget* parent = nullptr);
    ~NotificationSettingsPage() override;

    bool desktopPanel() const { return m_desktopPanel; }

    // Opens the tone sheet (as the tone row does); the sheet while open.
    void showSoundPicker();
    ModalBottomSheet* soundSheet() const;
    // Opens the reset confirmation (as the reset row does).
    void showResetConfirm();
    RootDialog* resetDialog() const;

private:
    struct Ui;
    // Saves `settings` (a copy of the shown ones with one field changed), without waiting.
    void _updateSettings(const NotificationSoundSettings& settings);
    void rebuild();

    ProviderContainer& m_container;
    bool m_desktopPanel;
    std::unique_ptr<Ui> ui_;
};

}  // namespace zuvaro::app
