#pragma once

#include "app/core/models/chat_member.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zuvaro::app {

// What the pickers of group members differ in: the meeting screen's invitation
// (meetingScreen()) and the chat's choice before it starts a meeting (given by the chat). The
// colours come from the brightness the caller read from its own screen when the sheet opens,
// never from the sheet's place in the widget tree, which it has none of while it is built.
struct MeetingInviteSheetOptions {
    bool dark = false;
    QString objectName;
    // The card: a drag handle above the title, and the rounded top of the card.
    bool dragHandle = true;
    int cornerRadius = 18;
    QString subtitle;
    QString searchHint;
    QString emptyText;
    // The filled button: its object name and its text for the number selected.
    QString confirmName;
    std::function<QString(int selected)> confirmText;
    // The three buttons share the row equally; else each takes its natural width.
    bool equalButtons = true;
    int buttonHeight = 46;
    // A selected row is outlined in the accent; else it is tinted with it.
    bool outlineSelected = true;
    // The row's texts: bold names and a secondary colour for the second line.
    bool styledRowTexts = true;
    // Round avatars; else rounded squares.
    bool circleAvatars = true;
    QColor card;
    QColor text;
    QColor secondaryText;
    QColor outlinedText;  // Cancel and Skip
    QColor outline;       // the outlined buttons' border
    QColor rowBorder;     // an outlined row's border when not selected
    QColor accent;        // the filled button, a selected row
    QColor selectedTint;  // a selected row's background when not outlined
    QColor handle;
    // A small rounded tag of the sheet (the counts).
    std::function<QLabel*(const QString& text, QWidget* parent)> buildTag;

    // The meeting screen's invite sheet.
    static MeetingInviteSheetOptions meetingScreen(bool dark);
};

// A sheet of a group's candidates filtered by a query, selected in any order. It answers once,
// by `answered`: the selected ids in the order they were last selected (the filled button),
// an empty list (Skip), or nothing (Cancel).
class MeetingInviteSheet : public QWidget {
    Q_OBJECT

public:
    MeetingInviteSheet(QList<ChatMember> candidates, MeetingInviteSheetOptions options,
                       QWidget* parent = nullptr);
    // The meeting screen's sheet.
    MeetingInviteSheet(QList<ChatMember> candidates, bool dark, QWidget* parent = nullptr);
    ~MeetingInviteSheet() override;

    // The candidates a query keeps: its trimmed lower-cased text within the lower-cased
    // nickname (else username), username or user id; all for an empty one.
    static QList<ChatMember> filterCandidates(const QList<ChatMember>& candidates, const QString& query);
    // The display name, else the user id.
    static QString shownName(const ChatMember& member);
    // The meeting screen's small rounded tag.
    static QLabel* buildSheetTag(bool dark, const QString& text, QWidget* parent);

    void setQuery(const QString& query);
    // A tap on the row: selects or deselects.
    void toggle(const QString& userId);
    // The row's checkbox: sets the selection to `selected`.
    void setSelected(const QString& userId, bool selected);
    const QStringList& selectedIds() const { return m_selected; }
    QStringList shownIds() const;
    const QList<ChatMember>& candidates() const { return m_candidates; }

    void cancel();
    void skip();
    // The filled button.
    void confirm();
    void invite() { confirm(); }
    void start() { confirm(); }

Q_SIGNALS:
    void answered(const std::optional<QStringList>& ids);

private:
    void _rebuildRows();
    void _answer(const std::optional<QStringList>& ids);
    QPushButton* _button(const QString& name, const QString& text, bool filled);

    QList<ChatMember> m_candidates;
    MeetingInviteSheetOptions m_options;
    QStringList m_selected;
    QString m_query;
    bool m_answered = false;
    QPointer<QLineEdit> m_search;
    QPointer<QLabel> m_selectedTag;
    QPointer<QPushButton> m_confirmButton;
    QPointer<QWidget> m_rows;
    QPointer<QVBoxLayout> m_rowsLayout;
};

}  // namespace zuvaro::app
