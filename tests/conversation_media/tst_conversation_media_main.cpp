#include "tests/conversation_media/conversation_media_tests.h"

#include "app/shared/views/media_source_policy.h"

#include <QApplication>
#include <QTest>

// ZUVARO_TEST_CLASS=<class name> runs one class only, with the remaining arguments.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The attachment icons come from the build's packaged assets.
    zuvaro::app::MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
    const QByteArray only = qgetenv("ZUVARO_TEST_CLASS");
    int status = 0;
    const auto run = [&](QObject& test) {
        if (only.isEmpty() || only == test.metaObject()->className())
            status |= QTest::qExec(&test, argc, argv);
    };
    {
        ConversationMediaPanelTest panel;
        run(panel);
    }
    {
        ConversationMediaPickedTest picked;
        run(picked);
    }
    {
        ConversationMediaDropTest drops;
        run(drops);
    }
    {
        ConversationMediaVoiceTest voice;
        run(voice);
    }
    {
        ConversationMediaCameraTest camera;
        run(camera);
    }
    return status;
}
