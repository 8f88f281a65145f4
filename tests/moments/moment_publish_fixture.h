#pragma once

// What the publish screen's tests share: the pickers' folder tree with six pictures and a clip,
// the screen embedded as the desktop panel or pushed as a route, and picking through the real
// media picker.
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/moments/pages/media_picker_page.h"
#include "app/features/moments/pages/moment_publish_page.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/utils/photo_library.h"
#include "framework/router/router.h"
#include "tests/moments/moment_screen_host.h"
#include "tests/support/test_video.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

class MomentPublishTestBase : public MomentStateTestBase {
protected:
    // Once per class: the folder tree the pickers read.
    void makePickerTree();
    void cleanUpPublish();

    MomentPublishPage* newPublish(bool embedded);
    MediaPickerPage* topPicker();
    void pickPictures(MomentPublishPage* page, int count);
    void pickVideo(MomentPublishPage* page, const QString& name);
    QJsonObject lastPublished();

    QTemporaryDir m_tree;
    QString m_video;
    ScreenHost m_host;
    std::unique_ptr<QWidget> m_pushed;
};

inline void MomentPublishTestBase::makePickerTree() {
    QVERIFY(m_tree.isValid());
    const QDir root(m_tree.path());
    QVERIFY(root.mkpath(u"Pictures"_s));
    QVERIFY(root.mkpath(u"Videos"_s));
    const QList<QColor> colors{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
    for (int i = 0; i < colors.size(); ++i) {
        QImage image(200 + i * 10, 150, QImage::Format_RGB32);
        image.fill(colors.at(i));
        const QString path = root.filePath(u"Pictures/p%1.png"_s.arg(i));
        QVERIFY(image.save(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // p0 newest.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * (i + 1)),
                                 QFileDevice::FileModificationTime));
    }
    QString error;
    // A small clip, as every picker and the screen decode it again; two seconds long, so that a
    // loaded machine that drops frames still shows one before the end.
    m_video = makeTestVideo(root.filePath(u"Videos"_s), &error, QSize(320, 180), 60);
    QVERIFY2(!m_video.isEmpty(), qPrintable(error));
}

inline void MomentPublishTestBase::cleanUpPublish() {
    PhotoLibraryPermission::setRefusedForTesting(false);
    m_pushed.reset();
    m_host = {};
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tearDown();
}

inline MomentPublishPage* MomentPublishTestBase::newPublish(bool embedded) {
    MomentPublishPage* page = nullptr;
    if (embedded) {
        m_container->read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(DesktopPanelType::momentPublish, u"publish"_s));
        m_host = hostScreen(new MomentPublishPage(*m_container, false, true), QSize(360, 820));
        page = m_host.as<MomentPublishPage>();
    } else {
        router::Router& router = m_container->read(appRouterProvider);
        pushPageRoute(router, u"momentPublish"_s, [c = m_container.get()]() -> QWidget* {
            return new MomentPublishPage(*c, false, false);
        });
        // The page on a window of its own, as the shell's page area holds it.
        m_host = hostScreen(router.stack().last().page.view(router.state()), QSize(420, 820));
        page = m_host.as<MomentPublishPage>();
    }
    PhotoLibrary::Roots roots;
    roots.images = {QDir(m_tree.path()).filePath(u"Pictures"_s)};
    roots.videos = {QDir(m_tree.path()).filePath(u"Videos"_s)};
    page->setPhotoLibrary(PhotoLibrary(roots));
    return page;
}

inline MediaPickerPage* MomentPublishTestBase::topPicker() {
    router::Router& router = m_container->read(appRouterProvider);
    if (router.stack().isEmpty() || router.topName() != u"mediaPicker"_s) {
        return nullptr;
    }
    // The router shows no pages here: the test builds the top one, as the shell would.
    auto* page = qobject_cast<MediaPickerPage*>(router.stack().last().page.view(router.state()));
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->resize(420, 760);
    page->show();
    return page;
}

inline void MomentPublishTestBase::pickPictures(MomentPublishPage* page, int count) {
    const int before = int(page->images().size());
    QTest::mouseClick(page->toolButton(1), Qt::LeftButton);
    MediaPickerPage* picker = nullptr;
    QTRY_VERIFY((picker = topPicker()) != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!picker->isLoading(), 20000);
    for (int i = 0; i < count; ++i) {
        picker->_toggleSelect(picker->items().at(i));
    }
    QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
    QTRY_COMPARE(page->images().size(), before + count);
    delete picker;
}

inline void MomentPublishTestBase::pickVideo(MomentPublishPage* page, const QString& name) {
    QTest::mouseClick(page->toolButton(3), Qt::LeftButton);
    MediaPickerPage* picker = nullptr;
    QTRY_VERIFY((picker = topPicker()) != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!picker->isLoading(), 20000);
    const auto found =
        std::find_if(picker->items().cbegin(), picker->items().cend(),
                     [&](const PhotoItem& item) { return QFileInfo(item.path).fileName() == name; });
    QVERIFY(found != picker->items().cend());
    // The tiles' stills first: one video decoded at a time keeps the decoder's timing out of it.
    for (MediaThumbnailTile* tile : picker->tiles()) {
        QTRY_VERIFY_WITH_TIMEOUT(!tile->isLoadingThumbnail(), 30000);
    }
    picker->_toggleSelect(*found);
    QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
    QTRY_VERIFY(page->video() && QFileInfo(*page->video()).fileName() == name);
    delete picker;
}

inline QJsonObject MomentPublishTestBase::lastPublished() {
    const QList<QJsonObject>& bodies = fakeMoments(service()).publishedBodies;
    return bodies.isEmpty() ? QJsonObject() : bodies.last();
}
