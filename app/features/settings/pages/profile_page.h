#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

class AvatarWidget;
class ColoredNameWidget;
class GenderSelector;
class ModalBottomSheet;
class ProfileActionItem;
class UsernameChangeConfirm;
class UsernameStatusMark;

// The signed-in user's own profile: the avatar (taken, picked, cropped and uploaded at once, or
// deleted), the nickname, the username (checked for availability as it is typed, confirmed
// before a change, as it is also the login account), the gender and the bio, kept on the screen
// until Done; from it the name colours, the QR card and the invite link. A page of its own
// (`inDesktopPanel` false: a top bar with the back arrow, the title and Done) or the body alone in
// the desktop side panel, with Done above it.
class ProfilePage : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kCheckDebounce{500};
    static constexpr int kAvatarQuality = 85;
    static constexpr int kAvatarBound = 1200;
    static constexpr std::chrono::milliseconds kShortSnack{1000};

    ProfilePage(ProviderContainer& container, bool inDesktopPanel, QWidget* parent = nullptr);
    ~ProfilePage() override;

    bool inDesktopPanel() const { return m_inDesktopPanel; }

    // The controls.
    QLineEdit* nicknameField() const;
    QLineEdit* usernameField() const;
    QPlainTextEdit* bioField() const;
    QAbstractButton* doneButton() const;
    QAbstractButton* backButton() const;  // none in the panel
    GenderSelector* genderSelector() const;
    UsernameStatusMark* statusMark() const;
    QWidget* avatarBlock() const;
    AvatarWidget* avatarView() const;
    ColoredNameWidget* nameView() const;
    QWidget* copyUsernameButton() const;
    ProfileActionItem* colorItem() const;
    ProfileActionItem* qrCodeItem() const;
    ProfileActionItem* inviteItem() const;
    // The avatar sheet and the username question while they are open.
    ModalBottomSheet* avatarSheet() const;
    UsernameChangeConfirm* usernameConfirm() const;

    // The state.
    QString gender() const { return m_gender; }
    QString savedUsername() const { return m_savedUsername; }
    bool isSaving() const { return m_saving; }
    bool isAvatarBusy() const { return m_avatarBusy; }
    bool isSavePending() const { return m_savePending; }
    bool isChecking() const { return m_checking; }
    std::optional<bool> available() const { return m_available; }
    std::optional<QString> checkMessage() const { return m_checkMessage; }

    // What the controls run.
    void saveProfile();
    ModalBottomSheet* changeAvatar();
    void pickAvatarFromCamera();
    void pickAvatarFromGallery();
    void deleteAvatar();
    void copyUsername();
    void copyInviteLink();
    void showQRCode();
    void openPersonalization();

Q_SIGNALS:
    // Each run of the save has ended, whatever it did.
    void saveFinished();
    // An avatar upload or deletion has ended (after its pending save, if any).
    void avatarOperationFinished(bool succeeded);
    // The invite link was copied, or the configuration hint shown.
    void inviteLinkFinished();
    // The answer of a check for `name` arrived (also when it no longer counts).
    void usernameCheckAnswered(const QString& name);

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Ui;

    void build();
    void applyTexts();
    // The parts built in the colours of a theme, in those of the theme at the time.
    void applyColours();
    void renderUser();
    void renderStatusMark();
    void _onUsernameChanged();
    QCoro::Task<void> _checkUsernameAvailability(QString name);
    QCoro::Task<void> _saveProfile();
    QCoro::Task<bool> _showUsernameChangeConfirm(QString username);
    void _closeProfilePage();
    QCoro::Task<void> _pickAvatarFromCamera();
    QCoro::Task<void> _pickAvatarFromGallery();
    QCoro::Task<void> _cropAndUploadAvatar(QString path);
    QCoro::Task<void> _uploadAvatar(QString path);
    QCoro::Task<void> _deleteAvatar();
    QCoro::Task<void> _continuePendingSaveAfterAvatarOperation(bool succeeded);
    QCoro::Task<void> _copyInviteLink();
    void showError(const QString& text);
    void showNotice(const QString& text, std::optional<std::chrono::milliseconds> duration = std::nullopt);

    ProviderContainer& m_container;
    bool m_inDesktopPanel;
    std::unique_ptr<Ui> ui_;
    // The avatar's action sheet while it is open.
    QPointer<ModalBottomSheet> m_sheet;
    QString m_gender;
    QString m_savedUsername;
    bool m_saving = false;
    bool m_avatarBusy = false;
    bool m_savePending = false;
    bool m_checking = false;
    std::optional<bool> m_available;
    std::optional<QString> m_checkMessage;
    ClockTimer* m_debounce;
    QString m_debouncedName;
};

}  // namespace zuvaro::app
