/*
 * Drives the own-profile page the way a user would: a test opens the editor, scripts what the
 * camera or the file dialog returns, saves, and then reads the recorded requests and the snack
 * bar. The fixture builds on SettingsScreenFixture, whose m_world holds the service double, the
 * provider container and the virtual clock. initEditor comes first and cleanupEditor last, and
 * openEditor has to succeed before the helpers that read m_world are used. Waits are bounded in
 * real time, while the client's own delays move only with the virtual clock.
 */
#pragma once

// The own-profile screens over a signed-in client of the service double, under offscreen.
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/page_route.h"
#include "app/core/services/auth/auth_service.h"
#include "app/features/auth/pages/register_steps.h"
#include "app/features/settings/pages/personalization_page.h"
#include "app/features/settings/pages/profile_editor_views.h"
#include "app/features/settings/pages/profile_page.h"
#include "app/features/settings/pages/profile_qr_code_page.h"
#include "app/shared/utils/camera_capture.h"
#include "app/shared/widgets/avatar/avatar_crop_page.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "tests/settings/settings_screen_fixture.h"
#include "tests/support/fake_create_chat_knobs.h"
#include "tests/support/fake_profile_editor_routes.h"
#include "tests/support/fake_routes.h"
#include "tests/support/haptics_recorder.h"

#include <QCborValue>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using zuvaro::testing::FakeService;
using zuvaro::testing::HapticsRecorder;
using zuvaro::testing::RecordedRequest;

// A camera of the test: hands back the photo it holds, or none (no camera).
class ScriptedCamera : public CameraCapture {
public:
    using CameraCapture::CameraCapture;
    // Copied out on each request, so one photo serves repeated requests until the test changes it.
    std::optional<CapturedPhoto> photo;
    int requests = 0;
    Options lastOptions;

    QCoro::Task<std::optional<CapturedPhoto>> takePhoto(Options options, QWidget*) override {
        ++requests;
        lastOptions = options;
        co_return photo;
    }
};

class ProfileEditorFixture : public SettingsScreenFixture {
protected:
    void initEditor() {
        initFixture();
        // A known text, so that a test can tell whether the page has written to the clipboard.
        QGuiApplication::clipboard()->setText(u"untouched"_s);
    }
    void cleanupEditor() {
        cleanupFixture();
        // Dropped after the client is cleaned up, so the picture file stays on disk while a page
        // may still be reading it.
        m_files.reset();
    }

    // Returns null when signing in fails. The two objects are passed on in the opposite order,
    // settings first, so swapping them at a call would compile unnoticed.
    ProfilePage* openEditor(bool inDesktopPanel = false, const QJsonObject& userFields = {},
                            const QJsonObject& settings = {}) {
        if (!startSignedIn(settings, userFields))
            return nullptr;
        return show<ProfilePage>(inDesktopPanel);
    }
    // Runs Done once and waits for that run to end.
    bool runSave(ProfilePage* page) {
        // The spy is in place before the save starts, so a run that finishes within saveProfile()
        // is still seen. The result is false when none finishes in ten seconds.
        QSignalSpy finished(page, &ProfilePage::saveFinished);
        page->saveProfile();
        return QTest::qWaitFor([&] { return !finished.isEmpty(); }, 10000);
    }

    FakeService& service() { return m_world->env.service; }
    ProviderContainer& container() { return m_world->container(); }

    QList<RecordedRequest> puts() const {
        return m_world->env.service.requestsTo(u"/api/v1/user/me"_s, "PUT");
    }
    QList<RecordedRequest> checks() const {
        return m_world->env.service.requestsTo(u"/api/v1/user/check-username"_s, "POST");
    }
    static QJsonObject bodyOf(const RecordedRequest& request) {
        return QJsonDocument::fromJson(request.body).object();
    }

    // The bar shown over the page now, or null.
    static PlainSnackBar* bar(QWidget* page) {
        return PlainSnackBar::current(PlainSnackBar::defaultHost(page));
    }
    static QString barText(QWidget* page) {
        PlainSnackBar* shown = bar(page);
        return shown ? shown->text() : QString();
    }

    // Moves the virtual clock by `span` and lets what falls due run.
    void advance(std::chrono::milliseconds span) {
        // Events already queued run first, so that timers they start are counted from the time
        // before the jump; the second pass delivers what the jump made due.
        QCoreApplication::processEvents();
        m_world->env.clock.advance(span);
        QCoreApplication::processEvents();
    }

    // A picture the file dialog hands out.
    QString playFileDialog() {
        // A second call replaces the folder and deletes the earlier picture with it, so only the
        // latest returned path is usable.
        m_files = std::make_unique<QTemporaryDir>();
        const QString source = m_files->filePath(u"photo.png"_s);
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(QColor(200, 80, 40));
        image.save(source, "PNG");
        engine::MethodChannel(ImagePicker::channelName())
            .setMethodCallHandler([this, source](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
                ++m_dialogCalls;
                co_return engine::MethodResult::success(QCborValue(source));
            });
        return source;
    }

    // Confirms the crop dialog once it shows.
    bool confirmCrop(const QString& title = u"Crop Avatar"_s) {
        AvatarCropDialog* dialog = nullptr;
        if (!QTest::qWaitFor([&] { return (dialog = window().findChild<AvatarCropDialog*>()) != nullptr; },
                             10000))
            return false;
        // The dialog can be found before it has a page, and the page before its picture is ready,
        // so both are waited for ahead of the title check and the save.
        if (!QTest::qWaitFor([&] { return dialog->page() && dialog->page()->isReady(); }, 10000))
            return false;
        if (dialog->page()->title() != title)
            return false;
        dialog->page()->save();
        const QPointer<AvatarCropDialog> alive(dialog);
        return QTest::qWaitFor(
            [&] {
                // The dialog's closing may hang on virtual time, so each poll moves the clock by
                // 50 ms; ten polls give the client half a second. The QPointer turns null once the
                // dialog is deleted, which ends the wait.
                m_world->env.clock.advance(50ms);
                return !alive;
            },
            10000);
    }

    std::unique_ptr<QTemporaryDir> m_files;
    int m_dialogCalls = 0;
};
