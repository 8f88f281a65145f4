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
class QVBoxLayout;

namespace zuvaro::app {

// The member picker before a group meeting: the candidates filtered by a query, ticked in any
// order. It answers once, by `answered`: the ticked ids in ticking order, an empty list
// (Skip), or nothing (Cancel, or the sheet dismissed).
class MeetingInvitePickerSheet : public QWidget {
    Q_OBJECT

public:
    explicit MeetingInvitePickerSheet(QList<ChatMember> candidates, QWidget* parent = nullptr);
    ~MeetingInvitePickerSheet() override;

    // The candidates a query keeps: its trimmed lower-cased text in the lower-cased shown name,
    // username or user id; all for an empty one.
    static QList<ChatMember> filterCandidates(const QList<ChatMember>& candidates, const QString& query);
    // The nickname, else the username, else the user id.
    static QString shownName(const ChatMember& member);

    void setQuery(const QString& query);
    // Tapping a row: ticks or clears it.
    void toggle(const QString& userId);
    const QStringList& selectedIds() const { return m_selected; }
    // The user ids of the rows shown now.
    QStringList shownIds() const;
    const QList<ChatMember>& candidates() const { return m_candidates; }

    void cancel();
    void skip();
    void start();

Q_SIGNALS:
    void answered(const std::optional<QStringList>& ids);

private:
    void rebuildRows();
    void answer(const std::optional<QStringList>& ids);

    QList<ChatMember> m_candidates;
    QStringList m_selected;
    QString m_query;
    bool m_answered = false;
    QPointer<QLineEdit> m_search;
    QPointer<QLabel> m_selectedTag;
    QPointer<QWidget> m_rows;
    QPointer<QVBoxLayout> m_rowsLayout;
};

}  // namespace zuvaro::app
