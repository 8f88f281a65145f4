#pragma once

#include "app/core/models/chat_member.h"
#include "app/shared/accessibility/accessible_text.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace zuvaro::app {

class AvatarWidget;
class ColoredNameWidget;
class EmojiStatusWidget;
class VipBadge;

// The card rows of the members card between the header and the list share its look: the card
// colour inset 16 px from the sides, rounded where the card starts (`top`) or ends (`bottom`).
class MembersCardRow : public QWidget {
    Q_OBJECT

public:
    // `divider`: a line along the bottom, indented past the avatar.
    MembersCardRow(bool top, bool bottom, bool divider, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_top;
    bool m_bottom;
    bool m_divider;
};

// One member row of the group profile, tappable over its whole area: the avatar with its online
// dot, the name with the emoji status, VIP badge and role tag, the online state and the mute.
// Drawn on the members card's colour, so the rows of a list read as one card.
class MemberCell : public MembersCardRow, public PaintedAccessible {
    Q_OBJECT

public:
    static constexpr int kAvatarSize = 40;
    static constexpr int kOnlineDot = 12;

    MemberCell(ChatMember member, bool first, bool last, std::function<void()> onTap,
               QWidget* parent = nullptr);

    const ChatMember& member() const { return m_member; }
    AvatarWidget* avatar() const { return m_avatar; }
    // Null while the member is offline.
    QWidget* onlineDot() const { return m_onlineDot; }
    ColoredNameWidget* nameWidget() const { return m_name; }
    EmojiStatusWidget* emojiStatus() const { return m_emoji; }
    VipBadge* vipBadge() const { return m_vip; }
    // Null for a plain member.
    QLabel* roleTag() const { return m_roleTag; }
    QLabel* statusLabel() const { return m_status; }
    // Null unless muted.
    QLabel* muteLabel() const { return m_mute; }
    void tap();

    // A button named after the member, its role tag, state and mute read after the name.
    PaintedAccessibleFace accessibleFace() const override;
    void accessiblePress() override { tap(); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ChatMember m_member;
    std::function<void()> m_onTap;
    AvatarWidget* m_avatar = nullptr;
    QWidget* m_onlineDot = nullptr;
    ColoredNameWidget* m_name = nullptr;
    EmojiStatusWidget* m_emoji = nullptr;
    VipBadge* m_vip = nullptr;
    QLabel* m_roleTag = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_mute = nullptr;
};

}  // namespace zuvaro::app
