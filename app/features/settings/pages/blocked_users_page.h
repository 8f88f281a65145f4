#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// One blocked user as the service lists it.
struct BlockedUser {
    QString id;
    QString userId;  // empty: no id to unblock by
    QString username;
    QString nickname;
    std::optional<QString> avatar;

    // "username" and "nickname" of another kind than text throw std::invalid_argument.
    static BlockedUser fromJson(const QJsonObject& json);
    friend bool operator==(const BlockedUser&, const BlockedUser&) = default;
};

// The users the signed-in user has blocked, each with Unblock. Loaded once when made; a
// failed load shows its error with Retry. A page of its own, pushed by the privacy screen.
class BlockedUsersPage : public QWidget {
    Q_OBJECT

public:
    explicit BlockedUsersPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~BlockedUsersPage() override;

    const QList<BlockedUser>& users() const;
    bool isLoading() const;
    // The load failed and its error shows.
    bool showsError() const;
    bool showsEmptyState() const;
    void retry();
    // Starts the unblock flow of the entry at `index`, as its button does.
    void unblock(int index);

Q_SIGNALS:
    void loaded();
    void unblockFinished();

private:
    struct Ui;
    void rebuild();
    void load();

    ProviderContainer& m_container;
    std::unique_ptr<Ui> ui_;
};

}  // namespace zuvaro::app
