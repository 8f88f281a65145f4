#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class PrivacyAccountActions;
class PrivacyAppLockSetup;
class PrivacyTwoStep;
class SettingsCard;
class SettingsScreenFrame;
class SwitchTile;
class TapTile;

// The privacy and security screen: who sees what, how others find the user, the security
// options (two-step, device lock, biometric unlock, the app-lock passcode, auto-lock, the
// password reset), the sessions, the inactive-account deletion, the blocked users and the
// account deletion. As a page it has a title and a back arrow; in the desktop panel its body
// alone.
class PrivacySettingsPage : public QWidget {
    Q_OBJECT

public:
    PrivacySettingsPage(ProviderContainer& container, bool desktopPanel, QWidget* parent = nullptr);
    ~PrivacySettingsPage() override;

    bool desktopPanel() const { return m_desktopPanel; }

    // For tests and pictures.
    SettingsScreenFrame* frame() const;
    SettingsCard* privacyCard() const;
    SettingsCard* securityCard() const;
    bool biometricsAvailable() const;
    bool blockedCountLoading() const;
    int blockedCount() const;
    // The rows by their object names ("lastSeenRow", "appLockRow", ...).
    TapTile* tapRow(const QString& objectName) const;
    SwitchTile* switchRow(const QString& objectName) const;
    PrivacyAppLockSetup& appLockSetup() const;
    PrivacyTwoStep& twoStep() const;
    PrivacyAccountActions& accountActions() const;

    // Opens the three pickers as their rows do.
    void showLastSeenPicker();
    void showPhonePicker();
    void showGroupsPicker();
    void showAutoLockPicker();
    void showAutoDeletePicker();

Q_SIGNALS:
    // The blocked count or the biometric check answered.
    void dataLoaded();

private:
    struct Ui;
    void rebuild();
    void refresh();
    void checkBiometrics();
    void loadData();
    void showPrivacyPicker(const QString& rowTitle, const QString& current,
                           std::function<void(QString)> operation, const QString& heading = {});

    ProviderContainer& m_container;
    bool m_desktopPanel;
    std::unique_ptr<Ui> ui_;
};

}  // namespace zuvaro::app
