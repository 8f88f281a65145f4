#pragma once
// The views of sharing a profile: the share sheet with its preview card and four actions, the
// friend picker that the contact card goes to, and the QR card with its code. The steps that
// run behind them are the profile screen's own (user_profile_sharing.cpp).

#include "app/features/profile/pages/profile_subpage_kit.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ChatListNotifier;
class ContactListNotifier;
struct ChatListState;
struct ContactItem;

// What a profile can be shared as in text: the account link (possibly empty) and the QR payload.
struct ProfileShareTarget {
    QString accountLink;
    QString qrPayload;

    // The link when there is one, else the QR payload.
    QString primaryText() const { return accountLink.isEmpty() ? qrPayload : accountLink; }
    bool isAvailable() const { return !primaryText().isEmpty(); }
    friend bool operator==(const ProfileShareTarget&, const ProfileShareTarget&) = default;
};

// The account link: `registerBaseUrl` trimmed without its trailing "/"s, "/user/", the id as a
// URI component, then "?name=…&avatar=…" in form encoding for the trimmed values that are not
// empty. Empty when the base is.
QString buildProfileShareLink(const QString& registerBaseUrl, const QString& userId,
                              const QString& displayName, const QString& avatar);

// One person the contact card can go to.
struct FriendItem {
    QString id;
    QString name;
    std::optional<QString> avatar;
    std::optional<QString> username;
    friend bool operator==(const FriendItem&, const FriendItem&) = default;
};

// The contacts in list order (under the trimmed uuid, else the trimmed id), then the private
// chats, pinned first (under the trimmed target uuid, else the trimmed target id). One person
// is listed once: a candidate whose uuid or numeric id equals either id of one listed before is
// left out. Two people of one name are both listed.
QList<FriendItem> friendCandidates(const QList<ContactItem>& contacts, const ChatListState& chats);

// The card at the top of the share sheet: avatar, the name in its colour, "@username" and the
// bio on one line.
class ProfileSharePreview : public QWidget {
    Q_OBJECT

public:
    ProfileSharePreview(QString displayName, QString username, std::optional<QString> avatar, QString userId,
                        std::optional<QString> nameColor, QString bio, bool dark, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_dark;
};

// One action tile of the share sheet: the icon in its colour on a tile tinted with it, and the
// label under it, centred, in up to two lines.
class ProfileShareAction : public QWidget {
    Q_OBJECT

public:
    ProfileShareAction(SubpageIcon icon, QString label, QColor color, bool dark, std::function<void()> onTap,
                       QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    QColor color() const { return m_color; }
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_label;
    QColor m_color;
    std::function<void()> m_onTap;
};

// The share sheet's content: "Profile Card", the preview, the four actions and the cancel line.
class ProfileShareSheet : public QWidget {
    Q_OBJECT

public:
    struct Action {
        SubpageIcon icon;
        QString label;
        QColor color;
        std::function<void()> onTap;
    };
    ProfileShareSheet(ProfileSharePreview* preview, const QList<Action>& actions, bool dark,
                      QWidget* parent = nullptr);

    const QList<ProfileShareAction*>& actions() const { return m_actions; }
    SubpageTapArea* cancelRow() const { return m_cancel; }

Q_SIGNALS:
    void cancelled();

private:
    QList<ProfileShareAction*> m_actions;
    SubpageTapArea* m_cancel = nullptr;
};

// The friend picker: the candidates of the shared contact and chat lists, rebuilt whenever
// either changes, with Refresh (not waited for) and a close icon.
class FriendSelectorSheet : public QWidget {
    Q_OBJECT

public:
    using Handler =
        std::function<void(const QString& id, const QString& name, const std::optional<QString>& avatar)>;

    FriendSelectorSheet(ProviderContainer& container, Handler onSelected, QWidget* parent = nullptr);

    const QList<FriendItem>& candidates() const { return m_candidates; }
    const QList<SubpageTapArea*>& rows() const { return m_rows; }
    QWidget* emptyView() const { return m_empty; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* closeButton() const { return m_close; }
    // As a tap on the row at `index`.
    void choose(int index);

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    ProviderContainer& m_container;
    Handler m_onSelected;
    QPointer<ContactListNotifier> m_contacts;
    QPointer<ChatListNotifier> m_chats;
    QList<FriendItem> m_candidates;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    QList<SubpageTapArea*> m_rows;
    QWidget* m_empty = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_close = nullptr;
};

// The QR code of a payload on a 232 px white square with a thin border: square finder patterns
// and square modules in `ink`. Drawn on screen only.
class ProfileQrCodeView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSide = 232;
    static constexpr int kQuietMargin = 14;

    ProfileQrCodeView(QString payload, QColor ink, QColor border, QWidget* parent = nullptr);
    const QString& payload() const { return m_payload; }
    bool hasCode() const { return !m_modules.isNull(); }
    // What the view draws, at `ratio` device pixels to the logical one.
    QImage render(qreal ratio = 1.0) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_payload;
    QColor m_ink;
    QColor m_border;
    QImage m_modules;
};

// The QR card's content: title, avatar and name, "@username", the code, the caption, the two
// buttons, and the cancel line.
class ProfileQrCard : public QWidget {
    Q_OBJECT

public:
    ProfileQrCard(QString displayName, QString username, std::optional<QString> avatar, QString userId,
                  std::optional<QString> nameColor, QString payload, QWidget* parent = nullptr);

    ProfileQrCodeView* codeView() const { return m_code; }
    QPushButton* shareButton() const { return m_share; }
    QPushButton* copyButton() const { return m_copy; }
    SubpageTapArea* cancelRow() const { return m_cancel; }

Q_SIGNALS:
    void shareRequested();
    void copyRequested();
    void cancelled();

private:
    ProfileQrCodeView* m_code = nullptr;
    QPushButton* m_share = nullptr;
    QPushButton* m_copy = nullptr;
    SubpageTapArea* m_cancel = nullptr;
};

}  // namespace zuvaro::app
