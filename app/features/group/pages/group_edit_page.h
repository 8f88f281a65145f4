#pragma once

#include "app/core/models/chat.h"
#include "app/features/chat/models/chat_item.h"
#include "framework/state/provider_container.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zuvaro::app {

class AvatarWidget;
class ModalBottomSheet;
class PanelSpinner;
class PanelSwitch;
struct VipStatus;

// What the edit page holds while it is open, with its initial values. The working values start
// as the chat's own defaults for absent keys.
struct GroupEditState {
    bool available = true;              // the last public-ID check
    bool checking = false;              // a public-ID check waits its 500 ms
    std::optional<QString> checkError;  // of the last failed public-ID check
    bool busy = false;                  // an avatar upload or a save runs
    bool canSendMessage = true;
    bool canSendMedia = true;
    bool canSendLinks = true;
    bool canAddMembers = false;
    bool canPinMessages = false;
    bool allowAnonymous = false;
    bool allowForward = true;
    bool allowViewHistory = true;
    bool memberProtection = false;
    bool isPublic = false;
    bool joinApproval = false;
    bool publicAtLoad = false;
    bool protectedAtLoad = false;
    QString publicIdAtLoad;
    // Absent: unchanged; an uploaded address: the new avatar; empty: the avatar removed.
    std::optional<QString> pendingAvatar;
    std::optional<Chat> chatDetails;
    std::optional<ChatItem> chatEntry;
    bool loaded = false;
};

// The one edit screen of groups and channels: name, avatar and description, public or private,
// the public ID, join (or subscription) approval, a group's member permissions and member-list
// protection, and deleting the chat. Every edit stays in the page until it is saved; only a
// newly chosen avatar is uploaded at once. Opened by the route "/group/edit/:chatId" (pushed,
// with a close button, a title and "Done") and in the desktop shell's right-hand panel
// (`embedded`: the shell's panel holds the title; the page shows its body with "Save Changes").
class GroupEditPage : public QWidget {
    Q_OBJECT

public:
    enum class View { loading, notFound, form };

    static constexpr int kMaxDescription = 255;
    static constexpr int kMaxPublicId = 32;
    static constexpr int kUsernameCheckDelayMs = 500;
    static constexpr int kAvatarQuality = 85;
    static constexpr int kAvatarBound = 1200;

    GroupEditPage(ProviderContainer& container, const QString& chatId, bool embedded,
                  QWidget* parent = nullptr);
    ~GroupEditPage() override;

    const QString& chatId() const { return m_chatId; }
    bool embedded() const { return m_embedded; }

    const GroupEditState& state() const { return m_state; }
    View view() const { return m_view; }
    // The channel wording: the chat entry is a channel.
    bool isChannel() const;
    // The chat details say the user is the owner ("my_role" 3).
    bool isOwner() const;
    // The lock hints, from the entitlements of a loaded status alone.
    bool publicTypeLocked() const;
    bool publicIdLocked() const;
    bool protectionLocked() const;

    // The membership checks of the gate: the active flag and the entitlement.
    static bool _canSetPublicIdentity(const VipStatus& status);
    static bool _canEnableMemberProtection(const VipStatus& status);

    // The views, for tests and pictures.
    QLineEdit* nameField() const { return m_nameField; }
    QPlainTextEdit* descriptionField() const { return m_descField; }
    QLineEdit* usernameField() const { return m_usernameField; }
    QPushButton* saveButton() const { return m_saveButton; }
    QToolButton* doneButton() const { return m_doneButton; }
    QToolButton* closeButton() const { return m_closeButton; }
    AvatarWidget* avatarView() const { return m_avatar; }
    // The title of the view shown ("Loading...", "Edit", "Edit Group"...); empty in the panel's form.
    QString titleText() const;
    // The titles of the permission rows shown, in order.
    QStringList permissionTitles() const;
    // The avatar sheet shown now, if any.
    ModalBottomSheet* avatarSheet() const;
    QStringList avatarSheetLabels() const;
    // Taps the row of the avatar sheet labelled `label`; false when there is none.
    bool tapAvatarSheetRow(const QString& label);

    // ---- the page's operations (group_edit_page.cpp, group_edit_actions.cpp) ----
    void _loadChatData(const std::optional<Chat>& details);
    void _changeAvatar();
    QCoro::Task<void> _pickAvatarFromGallery();
    QCoro::Task<void> _cropAndUploadAvatar(QString path);
    QCoro::Task<void> _uploadGroupAvatar(QString croppedPath);
    void _removePhoto();
    void _checkUsername(const QString& text);
    void _copyLink(const QString& text);
    QCoro::Task<void> _setPublicType(bool value, bool isChannel);
    QCoro::Task<void> _setMemberProtection(bool value);
    QCoro::Task<bool> _ensureVipFeature(std::function<bool(const VipStatus&)> check, QString message);
    void _showVipFeaturePrompt(const QString& message);
    QCoro::Task<void> _saveChanges();
    bool _isEnablingPublicIdentity() const;
    static QString _groupEditServerMessage(const std::optional<QString>& message);
    void _showDeleteConfirmation(bool isChannel);
    QCoro::Task<void> _deleteChat(bool isChannel);
    // Flips the permission row with that title, as a tap on its switch does.
    bool flipPermission(const QString& title);
    void setJoinApproval(bool on);

Q_SIGNALS:
    // After each refresh of what is shown.
    void refreshed();
    // The avatar flow ended (picked, cancelled or uploaded).
    void avatarFlowEnded();
    // A save or a delete ended, whatever its outcome.
    void saveEnded();
    void deleteEnded();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    QCoro::Task<void> finishUsernameCheck(quint64 sequence, QString lower);
    QCoro::Task<void> confirmAndDelete(bool isChannel);
    void watchDetail();
    void watchVip();
    // The choice of view, run on every change of what the page watches.
    void rebuild();
    void followTheme();
    void buildStatusView();
    void buildForm();
    void refreshForm();
    void refreshPublicId();
    void refreshBusy();
    void setBusy(bool busy);
    // The shared VIP status, when one is loaded.
    std::optional<VipStatus> loadedVipStatus() const;
    void showFloating(const QString& text, bool red = false, int milliseconds = 4000);
    // Leaves the editor after a save: the panel closes, or the page is popped.
    void leave();

    QWidget* buildTopBar(QWidget* parent);
    QWidget* section(const QString& objectName, const QString& title, QWidget* card, QWidget* parent);
    QWidget* buildHeaderCard(QWidget* parent);
    QWidget* buildDescriptionCard(QWidget* parent);
    QWidget* buildTypeCard(QWidget* parent);
    QWidget* buildLinkCard(QWidget* parent);
    QWidget* buildJoinCard(QWidget* parent);
    QWidget* buildPermissionCard(QWidget* parent);
    QWidget* buildDangerCard(QWidget* parent);

    ProviderContainer& m_container;
    const QString m_chatId;
    const bool m_embedded;
    bool m_started = false;
    bool m_closing = false;
    GroupEditState m_state;
    View m_view = View::loading;
    quint64 m_checkSequence = 0;

    ProviderSubscription m_detailWatch;
    ProviderSubscription m_vipWatch;
    QList<QMetaObject::Connection> m_detailConnections;
    QMetaObject::Connection m_vipConnection;

    QStackedWidget* m_stack = nullptr;
    QWidget* m_statusView = nullptr;
    QLabel* m_statusTitle = nullptr;
    QLabel* m_statusText = nullptr;
    PanelSpinner* m_statusSpinner = nullptr;
    QWidget* m_formView = nullptr;
    QLabel* m_formTitle = nullptr;
    QToolButton* m_closeButton = nullptr;
    QToolButton* m_doneButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    PanelSpinner* m_saveSpinner = nullptr;

    AvatarWidget* m_avatar = nullptr;
    QLineEdit* m_nameField = nullptr;
    QPlainTextEdit* m_descField = nullptr;
    QLabel* m_descCounter = nullptr;
    QAbstractButton* m_publicRadio = nullptr;
    QAbstractButton* m_privateRadio = nullptr;
    QLabel* m_publicSubtitle = nullptr;
    QLabel* m_publicLock = nullptr;
    QWidget* m_usernameBox = nullptr;
    QLineEdit* m_usernameField = nullptr;
    PanelSpinner* m_usernameSpinner = nullptr;
    QLabel* m_usernameMark = nullptr;
    QLabel* m_usernameError = nullptr;
    QLabel* m_usernameHint = nullptr;
    QWidget* m_previewRow = nullptr;
    QLabel* m_previewText = nullptr;
    PanelSwitch* m_joinSwitch = nullptr;
    QWidget* m_permissionSection = nullptr;
    QList<QWidget*> m_ownerRows;
    QLabel* m_protectionSubtitle = nullptr;
    QWidget* m_dangerSection = nullptr;
    struct PermissionRow {
        QString title;
        QWidget* row = nullptr;
        PanelSwitch* toggle = nullptr;
        std::function<bool()> value;
        std::function<void()> flip;
    };
    QList<PermissionRow> m_permissionRows;

    QPointer<ModalBottomSheet> m_avatarSheet;
};

// The delete mark of the page's danger row and of the avatar sheet's "Remove Photo": a bin.
QIcon groupEditTrashIcon(const QColor& color, int size);

}  // namespace zuvaro::app
