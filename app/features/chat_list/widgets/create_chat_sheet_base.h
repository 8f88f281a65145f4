#pragma once

#include "app/core/models/chat.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat_list/widgets/create_chat_sheet_parts.h"
#include "app/shared/widgets/modal_bottom_sheet.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

// What the group and channel sheets share: the frame with its header (Cancel, the title, the
// create button), the avatar pick, the create error bar and what follows a successful create.
// The sheet is the content of a ModalBottomSheet; once that closes nothing that a wait brings
// back is applied any more.
class CreateChatSheet : public QWidget {
    Q_OBJECT

public:
    // The default time of a bar that carries no action.
    static constexpr std::chrono::milliseconds kErrorBarDuration{4000};
    // The largest avatar picture asked of the picker, and its JPEG quality.
    static constexpr int kAvatarBound = 800;
    static constexpr int kAvatarQuality = 85;

    ~CreateChatSheet() override;

    // Shown in `sheet`; closing it ends this sheet's work.
    void attach(ModalBottomSheet* sheet);
    bool isOpen() const { return !m_closed; }
    ModalBottomSheet* sheet() const { return m_sheet; }

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* createButton() const { return m_create; }
    AvatarPickButton* avatarButton() const { return m_avatarButton; }
    bool isCreating() const { return m_creating; }
    const std::optional<QString>& avatarPath() const { return m_avatarPath; }
    // The error bar on screen, or nullptr.
    CreateSheetErrorBar* errorBar() const { return m_errorBar; }

    virtual bool canCreate() const = 0;

    // The failure's text with a leading "Exception:" and the blanks after it taken away, trimmed.
    static QString cleanCreateSheetError(const QString& failure);
    // Whether the cleaned text names the VIP membership ("vip" in any case, or "会员").
    static bool isVipCreateError(const QString& cleaned);

    // Starts the create when allowed and none runs (the create button).
    void startCreate();
    // Starts the avatar pick (the avatar well).
    void startAvatarPick();

protected:
    CreateChatSheet(ProviderContainer& container, QWidget* screen, QString title, QString cropTitle,
                    QWidget* parent = nullptr);

    // The body's column, below the header.
    QVBoxLayout* bodyLayout() const { return m_body; }
    void setAvatarButton(AvatarPickButton* button);
    void refreshCreateButton();
    // The create request proper; the base has already checked and set `creating`.
    virtual QCoro::Task<void> runCreate() = 0;
    // Called once when the sheet closes.
    virtual void onClosed() {}

    // Steps shared by both creates: the avatar's upload (none when there is none, or it failed,
    // and then `uploadFailed` is set), and what follows the server's answer.
    QCoro::Task<std::optional<QString>> uploadPickedAvatar(bool* uploadFailed);
    void finishCreate(const ChatListNotifier::CreateChatResult& result, bool avatarUploadFailed,
                      ChatType chatType, const QString& fallbackText);
    void showCreateSheetError(const QString& failure, const QString& fallbackText);

    ProviderContainer& m_container;
    QPointer<QWidget> m_screen;

    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> createTask();
    QCoro::Task<void> pickAvatar();
    void closeSheet();
    void dismissErrorBar();
    void placeErrorBar();
    void handleSheetClosed();

    QString m_cropTitle;
    QPointer<ModalBottomSheet> m_sheet;
    bool m_closed = false;
    bool m_creating = false;
    bool m_picking = false;
    std::optional<QString> m_avatarPath;
    QPushButton* m_cancel;
    QLabel* m_title;
    QStackedWidget* m_createStack;
    QPushButton* m_create;
    SheetSpinner* m_spinner;
    QVBoxLayout* m_body;
    AvatarPickButton* m_avatarButton = nullptr;
    QPointer<CreateSheetErrorBar> m_errorBar;
    ClockTimer* m_errorTimer;
};

}  // namespace zuvaro::app
