#pragma once

#include "app/features/chat/models/chat_item.h"
#include "app/features/contacts/models/contact_item.h"

#include <QWidget>

namespace zuvaro::app {

class AvatarWidget;

// One contact row, 68 high: the 44-pixel avatar with its online dot, the coloured name with the
// emoji status, the membership badge and the official badge, and the status line.
class ContactListItem : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 68;

    ContactListItem(const ContactItem& contact, bool official, const QString& statusText, bool online,
                    QWidget* parent = nullptr);

    const ContactItem& contact() const { return m_contact; }
    AvatarWidget* avatar() const { return m_avatar; }
    QString statusText() const { return m_statusText; }
    bool showsOfficialBadge() const { return m_official; }
    bool showsVipBadge() const;

Q_SIGNALS:
    void tapped();
    void avatarTapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ContactItem m_contact;
    bool m_official;
    QString m_statusText;
    AvatarWidget* m_avatar;
};

// One row of a group or channel directory, 68 high.
class DirectoryChatTile : public QWidget {
    Q_OBJECT

public:
    DirectoryChatTile(const ChatItem& chat, QWidget* parent = nullptr);

    const ChatItem& chat() const { return m_chat; }
    QString subtitle() const { return m_subtitle; }
    // The unread pill's text, empty without one.
    QString unreadText() const { return m_unread; }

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
