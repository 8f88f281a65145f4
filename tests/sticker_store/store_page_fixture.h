#pragma once

// The sticker store and the emoji panel over the service double: the app's container as the
// process-wide one (the store service's session), a signed-in account, a real preferences file,
// a home folder of the test's own and a shown window the screens are built in.

#include "app/core/i18n/app_localizations.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "app/shared/widgets/snack_bar_view.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "tests/support/emoji_store_world.h"
#include "tests/support/screenshots.h"

#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace zuvaro::testing {

class StoreScreenFixture : public QObject {
protected:
    void startWorld() {
        app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
        app::EmojiStoreService::clearPackCatalogCache();
        m_world = std::make_unique<StoreWorld>();
        QVERIFY(m_world->start());
        m_window = std::make_unique<QWidget>();
        m_window->resize(420, 760);
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        app::SnackBarHost::install(m_window.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void stopWorld() {
        if (!m_world)
            return;  // a case of pure rules ran without one
        engine::MethodChannel(app::ImagePicker::channelName()).setMethodCallHandler({});
        m_window.reset();
        // Loads the screens started end before the world's client goes: the retries of dropped
        // requests wait on the virtual clock, so it moves past the longest back-off (3 s) in
        // steps, with what has arrived handled between them; a request still under way is
        // dropped with its client.
        for (int step = 0; step < 13; ++step) {
            if (!m_world->env.advance(std::chrono::milliseconds(250)))
                break;
        }
        m_world->drain();
        m_world.reset();
        app::EmojiStoreService::clearPackCatalogCache();
    }
    // Puts `view` in the window, filling it.
    template <typename T>
    T* place(T* view) {
        m_window->layout()->addWidget(view);
        view->show();
        return view;
    }
    bool waitFor(const std::function<bool()>& done) {
        return m_world->advanceUntil(done, std::chrono::seconds(30));
    }
    // A second of the virtual clock with real I/O between its steps: served pictures arrive and
    // animations move before a picture is taken.
    void settle() {
        m_world->advanceUntil([] { return false; }, std::chrono::seconds(1));
    }
    // Three custom emoji of ana's, pictures in the custom-emoji folder, the newest first.
    QList<app::CustomEmojiItem> seedCustomEmoji() {
        const QString folder = app::EmojiStoreService::customEmojiFolder();
        QDir().mkpath(folder);
        QList<app::CustomEmojiItem> items;
        const QList<QColor> colours{QColor(0xFF8A65), QColor(0x4DB6AC), QColor(0x9575CD)};
        for (int i = 0; i < colours.size(); ++i) {
            QImage image(96, 96, QImage::Format_ARGB32);
            image.fill(colours.at(i));
            const QString path =
                folder + QStringLiteral("/own_") + QString::number(i) + QStringLiteral(".png");
            image.save(path);
            app::CustomEmojiItem item;
            item.id = QStringLiteral("own") + QString::number(i);
            item.path = path;
            item.createdAt = Timestamp::fromDateTime(
                QDateTime(QDate(2026, 3, 1 + colours.size() - i), QTime(9, 0), Qt::UTC));
            items.append(item);
        }
        return items;
    }
    // The picker plays the album: it hands out `path`.
    void pickerGives(const QString& path) {
        engine::MethodChannel(app::ImagePicker::channelName())
            .setMethodCallHandler([path](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
                co_return engine::MethodResult::success(path);
            });
    }
    QString picturePath(const QString& name) {
        const QString path = m_pictures.filePath(name);
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::green);
        image.save(path);
        return path;
    }
    QString shownPlainBar() const {
        const app::PlainSnackBar* bar =
            app::PlainSnackBar::current(app::PlainSnackBar::defaultHost(m_window.get()));
        return bar ? bar->text() : QString();
    }
    QString shownAppBar() const {
        const app::SnackBarHost* host = app::SnackBarHost::of(m_window.get());
        return host && host->currentBar() ? host->currentBar()->message() : QString();
    }
    static void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // A long press, as a desktop gives it: the secondary button.
    static void longPress(QWidget* widget) {
        QTest::mouseClick(widget, Qt::RightButton, {}, widget->rect().center());
    }

    std::unique_ptr<StoreWorld> m_world;
    std::unique_ptr<QWidget> m_window;
    QTemporaryDir m_pictures;
};

// What a pictures class adds to its case: the bundled assets, the folder the shots go to, and
// each row's look and language set before the world starts.
template <typename Case>
class StorePicturesCase : public Case {
protected:
    void setUpPictures(const QString& assetRoot) {
        app::MediaSourcePolicy::setAssetRoot(assetRoot);
        m_folder = screenshotFolder(QStringLiteral("sticker_store"));
    }
    void startRow(app::AppLanguage language, bool dark) {
        m_look = std::make_unique<ClientAppearance>(dark);
        this->startWorld();
        app::AppLocalizations::setCurrentLanguage(language);
    }
    void stopRow() {
        this->stopWorld();
        m_look.reset();
        app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
    }
    void save(const QString& name) {
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(!saveScreenshot(*this->m_window, m_folder, name + u'_' + row).isEmpty());
    }

private:
    std::unique_ptr<ClientAppearance> m_look;
    QString m_folder;
};

}  // namespace zuvaro::testing
