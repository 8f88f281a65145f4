#pragma once
// The channel tests' shared reads on top of the group world: a channel of the double (type 3)
// with the group world's people as subscribers, and the channel screen opened in its window.

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/features/profile/common/group_profile_kit.h"
#include "app/features/profile/common/join_requests_page.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/pages/channel_profile_page.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "framework/router/router.h"
#include "tests/group/group_world.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <memory>
#include <optional>

namespace zuvaro::testing {

class ChannelTestCase : public GroupTestCase {
protected:
    static inline const QString kName = QStringLiteral("Harbour News");

    // "Harbour News" with the public ID "harbournews" and the invite link "chinv"; the viewer in
    // `myRole` (0: not subscribed). `extra` is laid over the record.
    qint64 addChannel(int myRole, bool approval = false, QJsonObject extra = {}, int pending = 0) {
        QJsonObject record{{QStringLiteral("type"), 3},
                           {QStringLiteral("name"), kName},
                           {QStringLiteral("description"), QStringLiteral("Tides every morning")},
                           {QStringLiteral("username"), QStringLiteral("harbournews")},
                           {QStringLiteral("invite_link"), QStringLiteral("chinv")}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            record.insert(it.key(), it.value());
        return w().addGroup(myRole, approval, record, pending);
    }

    app::ChannelProfilePage* openChannel(qint64 id, std::optional<QString> name = kName,
                                         std::optional<QString> avatar = std::nullopt,
                                         bool embedded = false) {
        // The screen follows the client's language holder, which starts from the stored choice:
        // it takes the language the case chose.
        const app::AppLanguage chosen = app::AppLocalizations::currentLanguage();
        w().container().read(app::languageProvider).setLanguage(chosen);
        auto* page = new app::ChannelProfilePage(w().container(), QString::number(id), name, avatar, embedded,
                                                 w().window());
        page->resize(w().window()->size());
        page->show();
        return page;
    }

    // The screen once its chat detail answered and the media counts were asked for and answered.
    app::ChannelProfilePage* openLoadedChannel(qint64 id, std::optional<QString> name = kName,
                                               std::optional<QString> avatar = std::nullopt,
                                               bool embedded = false) {
        app::ChannelProfilePage* page = openChannel(id, std::move(name), std::move(avatar), embedded);
        const QString counts = QStringLiteral("/message/media/count");
        if (!w().settle([&] {
                return page->chatLoaded() && !w().requests(counts).isEmpty() &&
                       w().service().pendingRequestCount() == 0 && !page->pendingCount()->isLoading();
            }))
            return nullptr;
        // Past the REST client's throttle of a repeated read, so that a case's reloads reach the double.
        w().env().clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
        return page;
    }

    static QString rowLabel(app::ChannelProfilePage* page, const QString& row, const QString& objectName) {
        return labelText(page->row(row), objectName);
    }

    // The value of an info cell of the info section.
    static QString infoValue(app::ChannelProfilePage* page, const QString& objectName) {
        QWidget* section = page->row(QStringLiteral("info"));
        auto* cell = section ? section->findChild<app::PanelInfoCell*>(objectName) : nullptr;
        return cell ? cell->value() : QString();
    }

    static app::PanelCell* cell(app::ChannelProfilePage* page, const QString& row,
                                const QString& objectName) {
        QWidget* section = page->row(row);
        return section ? section->findChild<app::PanelCell*>(objectName) : nullptr;
    }

    bool tapItem(app::ChannelProfilePage* page, const QString& label) {
        app::PanelActionSheet* open = page->openSheet();
        if (!open)
            return false;
        const int index = int(open->labels().indexOf(label));
        if (index < 0)
            return false;
        open->tapItem(index);
        return true;
    }

    // A join-requests answer of `count` made-up requests for `chatId`, for as long as the case runs.
    void scriptPending(qint64 chatId, int count) {
        QJsonArray list;
        for (int i = 0; i < count; ++i) {
            list.append(QJsonObject{{QStringLiteral("id"), i + 1},
                                    {QStringLiteral("user_id"), QString::number(90000 + i)},
                                    {QStringLiteral("nickname"), QStringLiteral("Applicant %1").arg(i)},
                                    {QStringLiteral("username"), QStringLiteral("app%1").arg(i)}});
        }
        Script answer;
        answer.method = "GET";
        answer.path = QStringLiteral("/api/v1") + chatPath(chatId, QStringLiteral("/join-requests"));
        answer.reply =
            FakeReply::ok(QJsonObject{{QStringLiteral("list"), list}, {QStringLiteral("total"), count}});
        answer.times = Script::kPersistent;
        w().service().addScript(answer);
    }

    // The page on top of the router's stack, built as the shell would build it.
    QWidget* buildTopPage() {
        router::Router& router = w().router();
        QWidget* view = router.stack().last().page.view(router.state());
        if (view) {
            view->setParent(w().window());
            view->resize(w().window()->size());
            view->show();
        }
        return view;
    }
};

}  // namespace zuvaro::testing
