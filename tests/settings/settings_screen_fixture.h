/*
 * Gives each settings test its own signed-in client and a window to build pages in. A test class
 * calls initFixture and cleanupFixture from its per-test slots, then startSignedIn, which starts
 * the world, adds the account, signs in, switches to English and shows the window, in that order.
 * Pages come from show, which parents them to the window and hands them the world's container, so
 * both have to exist first. The free helpers click widgets, build the router's top page and find a
 * sheet that is still open.
 */
#pragma once

// The settings screens over a signed-in client of the service double, under offscreen: what
// the screens' tests share.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/theme/chat_background_notifier.h"
#include "app/core/theme/theme_mode_notifier.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/auth/pages/agreement_page.h"
#include "app/features/chat/providers/chat_list_ui_providers.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/settings/pages/chat_settings_page.h"
#include "app/features/settings/pages/chat_settings_sheets.h"
#include "app/features/settings/pages/profile_page.h"
#include "app/features/settings/pages/profile_qr_code_page.h"
#include "app/features/settings/pages/settings_about_sheet.h"
#include "app/features/settings/pages/settings_page.h"
#include "app/features/settings/pages/settings_profile_header.h"
#include "app/features/settings/providers/app_version_provider.h"
#include "app/features/settings/providers/bubble_color_provider.h"
#include "app/features/settings/providers/device_count_provider.h"
#include "app/features/settings/providers/message_settings_provider.h"
#include "app/features/settings/utils/package_info.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/features/vip/providers/vip_providers.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/haptics.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/root_dialog.h"
#include "engine/method_channel.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/router/router.h"
#include "tests/support/desktop_shell_world.h"
#include "tests/support/fake_account_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_vip_routes.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::AccountState;
using zuvaro::testing::FakeReply;
using zuvaro::testing::Script;

// A null widget records a failure, but QVERIFY returns only from this helper, so the calling test
// runs on to its next check.
inline void clickWidget(QWidget* widget) {
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The widget of the router's top page, built as the router view would build it.
inline std::unique_ptr<QWidget> topPageWidget(router::Router& router) {
    // The stack must hold at least one entry, since last() on an empty list is invalid. The caller
    // owns the widget that comes back.
    const router::Router::Entry& top = router.stack().last();
    return std::unique_ptr<QWidget>(top.page.view(top.state));
}

// A dismissed sheet can remain a child of the window for a while, so dismissed ones are passed
// over. Null means that no sheet is open.
inline ModalBottomSheet* openSheet(QWidget* window) {
    const QList<ModalBottomSheet*> sheets = window->findChildren<ModalBottomSheet*>();
    for (ModalBottomSheet* sheet : sheets) {
        if (!sheet->isDismissed()) {
            return sheet;
        }
    }
    return nullptr;
}

// A fresh world for each test: the double, a client signed in as "ann" in English, and a shown
// window the screens are built in.
class SettingsScreenFixture : public QObject {
protected:
    void initFixture() {
        MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
        m_world = std::make_unique<ShellWorld>();
    }
    void cleanupFixture() {
        // The window goes first because its pages were built with the world's container and must
        // not outlive it.
        m_window.reset();
        m_world.reset();
        // The handler belongs to the channel's name, not to the object that set it, so one left by
        // a test would answer in the next.
        engine::MethodChannel(ImagePicker::channelName()).setMethodCallHandler({});
    }
    bool startSignedIn(const QJsonObject& settings = {}, const QJsonObject& userFields = {}) {
        if (!m_world->start(settings)) {
            return false;
        }
        m_userId = m_world->addAccount(u"ann"_s);
        if (!userFields.isEmpty()) {
            // The extra fields are merged over the stored user: equal keys are replaced and the
            // others stay. This happens before sign-in, so the client starts with the finished
            // profile.
            QJsonObject user = m_world->env.service.store().user(m_userId);
            for (auto it = userFields.begin(); it != userFields.end(); ++it) {
                user.insert(it.key(), it.value());
            }
            m_world->env.service.store().updateUser(m_userId, user);
        }
        if (!m_world->signIn(u"ann"_s)) {
            return false;
        }
        m_world->container().read(languageProvider).setLanguage(AppLanguage::en);
        return showWindow();
    }
    bool showWindow() {
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 800);
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window.get());
    }
    QWidget& window() { return *m_window; }
    template <typename Page>
    Page* show(bool inDesktopPanel) {
        // The window owns the page and deletes it. No layout is involved, so the size is copied by
        // hand, and a second page simply lies over the first.
        auto* page = new Page(m_world->container(), inDesktopPanel, m_window.get());
        page->resize(m_window->size());
        page->show();
        return page;
    }

    std::unique_ptr<ShellWorld> m_world;
    std::unique_ptr<QWidget> m_window;
    qint64 m_userId = 0;
};
