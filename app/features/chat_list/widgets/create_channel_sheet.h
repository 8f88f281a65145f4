#pragma once

#include "app/features/chat_list/widgets/create_chat_sheet_base.h"

class QLineEdit;
class QPlainTextEdit;

namespace zuvaro::app {

class GroupTypeOption;

// The sheet that creates a channel: name, avatar, an optional description, public or private
// (public unless the user picks private).
class CreateChannelSheet : public CreateChatSheet {
    Q_OBJECT

public:
    CreateChannelSheet(ProviderContainer& container, QWidget* screen, QWidget* parent = nullptr);
    ~CreateChannelSheet() override;

    bool canCreate() const override;

    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    GroupTypeOption* publicOption() const { return m_publicOption; }
    GroupTypeOption* privateOption() const { return m_privateOption; }
    bool isPublic() const { return m_isPublic; }

protected:
    QCoro::Task<void> runCreate() override;

private:
    void setPublic(bool isPublic);

    ChatListNotifier& m_chatList;
    QLineEdit* m_name;
    QPlainTextEdit* m_description;
    GroupTypeOption* m_publicOption;
    GroupTypeOption* m_privateOption;
    bool m_isPublic = true;
};

}  // namespace zuvaro::app
