#pragma once

#include "app/core/i18n/app_language.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class AvatarWidget;
class SubpageTapArea;

// A common group's avatar address against the API origin (no "/api/v1"): a path under
// "/uploads" follows the origin directly, any other text not starting with "http" follows it
// after a "/", and anything else stays as it is. An empty avatar stays empty.
QString completeGroupAvatarUrl(const QString& avatar, const QString& apiOrigin);
// "1 member" and "n members" in English; elsewhere the count, a blank and "members_count".
QString groupMembersText(qint64 count, AppLanguage language);
// "/chat/{id}?name=<the group's fallback name, encoded>&type=group".
QString commonGroupChatLocation(const QJsonObject& group);

// The groups the signed-in user shares with the viewed user, as the profile screen loaded
// them, each on its card; a tap opens the group's chat. Keeps nothing of its own.
class CommonGroupsPage : public QWidget {
    Q_OBJECT

public:
    // `onBack` runs for the back arrow.
    CommonGroupsPage(ProviderContainer& container, QList<QJsonObject> groups, QString userName,
                     std::function<void()> onBack, QWidget* parent = nullptr);

    QString title() const;
    // The group cards in order; empty when the empty view shows.
    const QList<SubpageTapArea*>& rows() const { return m_rows; }
    const QList<AvatarWidget*>& avatars() const { return m_avatars; }
    QWidget* emptyView() const { return m_empty; }
    // As a tap on the card at `index`.
    void openGroup(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProviderContainer& m_container;
    QList<QJsonObject> m_groups;
    QString m_userName;
    QList<SubpageTapArea*> m_rows;
    QList<AvatarWidget*> m_avatars;
    QWidget* m_empty = nullptr;
};

}  // namespace zuvaro::app
