#pragma once

#include "framework/router/location.h"

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

class AuthDesktopLayout;
class ClockAnimation;
class RegisterAccountStep;
class RegisterProfileStep;
class RegisterStepPages;
class StepIndicator;
enum class AgreementType;

// The screen at "/register": step 1 asks for a user name (checked against the service while
// it is typed) and a password, step 2 for an optional avatar, a nickname, a gender, an invite
// code and the agreement, then registers, uploads the avatar and goes to the post-login
// location.
class RegisterPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDebounceMs = 500;

    explicit RegisterPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~RegisterPage() override;

    int step() const { return m_step; }
    bool isBusy() const { return m_busy; }
    bool isChecking() const { return m_checking; }
    std::optional<bool> availability() const { return m_availability; }
    const std::optional<QString>& errorText() const { return m_error; }
    bool inviteRequired() const { return m_inviteRequired; }
    const std::optional<QString>& pickedAvatarPath() const { return m_pickedAvatar; }
    RegisterAccountStep* accountStep() const { return m_account; }
    RegisterProfileStep* profileStep() const { return m_profile; }
    StepIndicator* stepIndicator() const { return m_indicator; }
    QPushButton* loginLink() const { return m_loginLink; }
    AuthDesktopLayout* frame() const { return m_frame; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // The route's "redirect" through the safety rule: "/login" with it, or plain "/login".
    QString _loginLocation() const;
    QCoro::Task<void> _loadRegisterSettings();
    void _onUsernameChanged();
    QCoro::Task<void> _checkUsernameAvailability(QString name);
    void _nextStep();
    QCoro::Task<void> _register();
    void _showError(const QString& text);
    void _clearError();
    QCoro::Task<void> _pickAvatar();
    void _openAgreement(AgreementType type);
    void _goBack();
    void _goToLogin();
    static QString _serverMessage(const std::optional<QString>& message);

    void setStep(int step);
    void setBusy(bool busy);
    void clearAvailability();
    void renderAvailability();
    void renderError();
    void applyTexts();

    ProviderContainer& m_container;
    router::Location m_location;
    int m_step = 0;
    bool m_busy = false;
    bool m_checking = false;
    std::optional<bool> m_availability;
    std::optional<QString> m_availabilityMessage;
    std::optional<QString> m_error;
    std::optional<QString> m_pickedAvatar;
    bool m_inviteRequired = false;
    ClockTimer* m_debounce;

    StepIndicator* m_indicator;
    RegisterStepPages* m_steps;
    RegisterAccountStep* m_account;
    RegisterProfileStep* m_profile;
    QGraphicsOpacityEffect* m_fade;
    ClockAnimation* m_crossFade;
    QLabel* m_haveAccount;
    QPushButton* m_loginLink;
    AuthDesktopLayout* m_frame;
};

}  // namespace zuvaro::app
