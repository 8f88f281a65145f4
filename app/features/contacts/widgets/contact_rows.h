#pragma once

#include "app/features/chat/models/chat_item.h"
#include "app/features/contacts/models/contact_item.h"
#include "app/shared/accessibility/accessible_text.h"

#include <QAbstractButton>
#include <QWidget>

namespace zuvaro::app {

class AvatarWidget;

// One quick entry of the contacts tab, 54 high: its icon (the groups or the campaign mark) in the
// accent colour, then its label.
class PanelActionTile : public QAbstractButton {
    Q_OBJECT

public:
    enum class Icon { groups, campaign };
    static constexpr int kHeight = 54;
    static constexpr int kIconSize = 24;
    // Where the label starts; the tile's divider starts there too.
    static constexpr int kLabelStart = 16 + kIconSize + 12;

    PanelActionTile(Icon icon, const QString& label, QWidget* parent = nullptr);

    Icon icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon m_icon;
};

// The thin line between two rows, in the theme's divider colour, from `indent` to the right edge.
class ContactDivider : public QWidget {
    Q_OBJECT

public:
    explicit ContactDivider(int indent, QWidget* parent = nullptr);

    int indent() const { return m_indent; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_indent;
};

// One contact row, 68 high: the 44-pixel avatar with its online dot, the coloured name with the
// emoji status, the membership badge and the official badge, and the status line.
class ContactListItem : public QWidget, public AccessibleText {
    Q_OBJECT

public:
    static constexpr int kHeight = 68;
    // Where the name starts, past the avatar; the divider below a row starts there too.
    static constexpr int kTextStart = 16 + 44 + 12;

    ContactListItem(const ContactItem& contact, bool official, const QString& statusText, bool online,
                    QWidget* parent = nullptr);

    const ContactItem& contact() const { return m_contact; }
    AvatarWidget* avatar() const { return m_avatar; }
    QString statusText() const { return m_statusText; }
    bool showsOfficialBadge() const { return m_official; }
    bool showsVipBadge() const;

    // A button named after the person that opens them as a tap does; the status line and the
    // badges are its description.
    QString accessibleTextName() const override { return m_contact.name; }
    QString accessibleTextDescription() const override;
    Role accessibleTextRole() const override { return Role::button; }
    bool accessibleTextPressable() const override { return true; }
    void accessibleTextPress() override { Q_EMIT tapped(); }

Q_SIGNALS:
    void tapped();
    void avatarTapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ContactItem m_contact;
    bool m_official;
    QString m_statusText;
    AvatarWidget* m_avatar;
    QWidget* m_onlineDot = nullptr;  // while online, above the avatar
};

// One row of a group or channel directory, 68 high.
class DirectoryChatTile : public QWidget, public AccessibleText {
    Q_OBJECT

public:
    DirectoryChatTile(const ChatItem& chat, QWidget* parent = nullptr);

    const ChatItem& chat() const { return m_chat; }
    QString subtitle() const { return m_subtitle; }
    // The unread pill's text, empty without one.
    QString unreadText() const { return m_unread; }

    QString accessibleTextName() const override { return m_chat.name; }
    QString accessibleTextDescription() const override;
    Role accessibleTextRole() const override { return Role::button; }
    bool accessibleTextPressable() const override { return true; }
    void accessibleTextPress() override { Q_EMIT tapped(); }

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ChatItem m_chat;
    QString m_subtitle;
    QString m_unread;
};

}  // namespace zuvaro::app
