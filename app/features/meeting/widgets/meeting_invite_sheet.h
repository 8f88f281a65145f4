#pragma once

#include "app/core/models/chat_member.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zuvaro::app {

// The content of the meeting screen's invite sheet: the group's candidates filtered by a query,
// selected in any order. It answers once, by `answered`: the selected ids in the order they
// were last selected (Invite), an empty list (Skip), or nothing (Cancel).
class MeetingInviteSheet : public QWidget {
    Q_OBJECT

public:
    MeetingInviteSheet(QList<ChatMember> candidates, bool dark, QWidget* parent = nullptr);
    ~MeetingInviteSheet() override;

    // The candidates a query keeps: its trimmed lower-cased text within the lower-cased
    // nickname (else username), username or user id; all for an empty one.
    static QList<ChatMember> filterCandidates(const QList<ChatMember>& candidates, const QString& query);
    // The display name, else the user id.
    static QString shownName(const ChatMember& member);
    // A small rounded tag of the sheet.
    static QLabel* buildSheetTag(bool dark, const QString& text, QWidget* parent);

    void setQuery(const QString& query);
    // A tap on the row: selects or deselects.
    void toggle(const QString& userId);
    // The row's checkbox: sets the selection to `selected`.
    void setSelected(const QString& userId, bool selected);
    const QStringList& selectedIds() const { return m_selected; }
    QStringList shownIds() const;

    void cancel();
    void skip();
    void invite();

Q_SIGNALS:
    void answered(const std::optional<QStringList>& ids);

private:
    void _rebuildRows();
    void _answer(const std::optional<QStringList>& ids);

    QList<ChatMember> m_candidates;
    bool m_dark;
    QStringList m_selected;
    QString m_query;
    bool m_answered = false;
    QPointer<QLineEdit> m_search;
    QPointer<QLabel> m_selectedTag;
    QPointer<QPushButton> m_inviteButton;
    QPointer<QWidget> m_rows;
    QPointer<QVBoxLayout> m_rowsLayout;
};

}  // namespace zuvaro::app
