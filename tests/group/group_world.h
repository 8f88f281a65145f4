#pragma once
// One signed-in client over the double with a group whose members and roles a case chooses,
// the window its screens open in, and the waits and reads the group tests share. Built anew for
// every case: nothing of one case reaches the next.

#include "app/core/models/chat_member.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_service.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zuvaro {
class ProviderContainer;
namespace router {
class Router;
}
}  // namespace zuvaro

namespace zuvaro::app {
class AddMemberSheet;
class GroupProfilePage;
class MemberCell;
class PanelActionSheet;
class RootDialog;
}  // namespace zuvaro::app

namespace zuvaro::testing {

class GroupWorld {
public:
    static constexpr qint64 kMe = 43001;
    static constexpr qint64 kBo = 43002;        // the owner, unless the viewer is
    static constexpr qint64 kCy = 43003;        // an admin
    static constexpr qint64 kDee = 43004;       // a member muted for ten minutes, online, a VIP
    static constexpr qint64 kEve = 43005;       // a member muted for good
    static constexpr qint64 kFay = 43006;       // a plain member with "&" and a blank in her name
    static constexpr qint64 kOutsider = 43100;  // the first of the users outside the group

    GroupWorld();
    ~GroupWorld();

    bool start();

    FakeService& service() { return m_env->service; }
    ApiEnvironment& env() { return *m_env; }
    ProviderContainer& container() { return *m_container; }
    router::Router& router();
    QWidget* window() { return m_window.get(); }

    static QString uuidOf(qint64 userId);
    // A public group named "Harbour" with the invite link "inv123" and the public ID "harbour":
    // the viewer in `myRole` (0: outside), Bo, Cy, Dee, Eve and Fay; with join approval and
    // `pending` waiting requests of outsiders. `extra` is laid over the record.
    qint64 addGroup(int myRole, bool approval = false, const QJsonObject& extra = {}, int pending = 0);
    // A request as another user sends it, over HTTP with their own token; the answer's code.
    int requestAs(qint64 userId, const QByteArray& method, const QString& path, const QJsonObject& body = {});
    QJsonObject storedMember(qint64 chatId, qint64 userId) const;

    app::GroupProfilePage* open(qint64 chatId, std::optional<QString> name = QStringLiteral("Harbour"),
                                std::optional<QString> avatar = std::nullopt, bool embedded = false);
    // The page once its chat detail and member list arrived.
    app::GroupProfilePage* openLoaded(qint64 chatId, std::optional<QString> name = QStringLiteral("Harbour"),
                                      std::optional<QString> avatar = std::nullopt);
    bool loadChatList();
    // Another member's own installation over the same double, signed in (password "pw") with
    // its chat list loaded; null when a step failed. The caller ends it before the world.
    std::unique_ptr<ProviderContainer> signInMember(qint64 userId, const QString& username);
    // Whether the chat list of `container` holds a row of `chatId`.
    static bool lists(ProviderContainer& container, qint64 chatId);

    QList<RecordedRequest> requests(const QString& path, const QByteArray& method = {}) const;
    bool settle(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));
    bool finish(QCoro::Task<void> task);
    QString barText() const;
    QColor barColor() const;
    app::RootDialog* openDialog() const;
    app::PanelActionSheet* sheet(app::GroupProfilePage* page) const;
    // Taps the item labelled `label` of the open sheet; false when there is none.
    bool tapSheetItem(app::GroupProfilePage* page, const QString& label) const;
    bool answerDialog(const QString& button);
    // No add-members sheet is left on the window (the closed one deleted).
    bool addSheetGone() const;

private:
    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
    int m_outsiders = 0;
};

// What the group test executables share: a fresh world for every case (the language back to
// English after it) and the reads and taps their cases are written in.
class GroupTestCase : public QObject {
    Q_OBJECT

protected:
    GroupWorld& w() { return *m_world; }

    static QString chatPath(qint64 id, const QString& rest = {});
    // The double's answer to joining the chat: approval is needed, with `message` (the channel's
    // subscribing goes the same way).
    void scriptJoinAwaitingApproval(qint64 id, const QJsonValue& message);
    // The loaded member of `userId`; an empty one when the list holds none.
    static app::ChatMember memberOf(app::GroupProfilePage* page, qint64 userId);
    int memberReads(qint64 id);
    int detailReads(qint64 id);
    // Opens the member's sheet and taps `entry`.
    bool choose(app::GroupProfilePage* page, qint64 userId, const QString& entry);
    // Contacts "Outsider 0" .. of the first `count` users outside the group.
    void addContacts(int count);
    app::AddMemberSheet* openSheet(app::GroupProfilePage* page);
    static QStringList candidateNames(app::AddMemberSheet* sheet);

    static QString labelText(QWidget* root, const QString& objectName);
    // The user IDs of the member rows, in the list's order.
    static QStringList memberKeys(app::GroupProfilePage* page);
    static app::MemberCell* memberCell(app::GroupProfilePage* page, qint64 userId);
    static QString listStateText(app::GroupProfilePage* page);
    // Types into the member search field as a user does, one key at a time.
    void type(app::GroupProfilePage* page, const QString& text, std::chrono::milliseconds gap = {});

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

private:
    std::unique_ptr<GroupWorld> m_world;
};

}  // namespace zuvaro::testing
