/*
 * Checks the native plugin table against a running engine: which plugins register, in what order,
 * and how their channels answer. The tests that need an engine each build their own PluginHost, so
 * no handler state carries over between tests or data rows. Calls go through host.call and results
 * are compared as whole MethodResult values, while host.messenger shows whether a channel has a
 * handler at all.
 */
#include "plugins/plugin_registry.h"
#include "plugins/pasteboard/pasteboard_plugin.h"
#include "tests/support/plugin_host.h"
#include "tests/support/test_class_runner.h"

#include <QCborMap>
#include <QTest>

using zuvaro::engine::MethodResult;
using zuvaro::plugins::test::PluginHost;

class PluginRegistryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The list comparison is order-sensitive, so adding, removing or moving a plugin in the table
    // means editing this list at the same position.
    void registersInTheTablesOrder() {
        const QStringList expected = {
            QStringLiteral("media_engine"),
            QStringLiteral("audio_player"),
            QStringLiteral("connectivity"),
            QStringLiteral("file_drop"),
            QStringLiteral("emoji_picker"),
            QStringLiteral("file_selector"),
            QStringLiteral("push_core"),
            QStringLiteral("secure_storage"),
            QStringLiteral("webrtc"),
            QStringLiteral("gallery_saver"),
            QStringLiteral("geolocation"),
            QStringLiteral("hotkeys"),
            QStringLiteral("media_engine_bridge"),
            QStringLiteral("object_database"),
            QStringLiteral("room_client"),
            QStringLiteral("local_auth"),
            QStringLiteral("pasteboard"),
            QStringLiteral("permissions"),
            QStringLiteral("audio_recorder"),
            QStringLiteral("screen_retriever"),
            QStringLiteral("share"),
            QStringLiteral("speech_to_text"),
            QStringLiteral("tray"),
            QStringLiteral("url_launcher"),
            QStringLiteral("webview"),
            QStringLiteral("window_manager"),
            QStringLiteral("notifications"),
        };
        QStringList table;
        for (const auto& plugin : zuvaro::plugins::nativePlugins())
            table.append(plugin.name.toString());
        QCOMPARE(table, expected);

        // The table alone proves nothing about startup, so the same list is checked against what
        // the engine registered, then each name is looked up as a channel.
        PluginHost host;
        QCOMPARE(host.engine->registeredPlugins(), expected);
        for (const QString& name : expected)
            QVERIFY2(host.messenger.hasHandler(name), qPrintable(name));
    }

    // Qt Test pairs this with the test of the same name minus _data and runs that test once per
    // row; the row "webrtc", for example, fetches channel = "webrtc".
    void pluginsNotBuiltYetAnswerNotImplemented_data() {
        QTest::addColumn<QString>("channel");
        for (const char* name :
             {"media_engine", "file_drop", "emoji_picker", "push_core", "webrtc", "media_engine_bridge",
              "object_database", "room_client", "speech_to_text", "webview"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void pluginsNotBuiltYetAnswerNotImplemented() {
        QFETCH(QString, channel);
        PluginHost host;
        // A channel with no handler also answers notImplemented, as the last test shows, so the
        // handler must be confirmed first or the comparison below could pass for an unregistered
        // plugin.
        QVERIFY(host.messenger.hasHandler(channel));
        const MethodResult result =
            host.call(channel, QStringLiteral("initialize"), QCborMap{{QStringLiteral("a"), 1}});
        QCOMPARE(result, MethodResult::notImplemented());
    }

    void builtPluginsAnswerNotImplementedForAnUnknownMethod_data() {
        QTest::addColumn<QString>("channel");
        for (const char* name :
             {"audio_player", "connectivity", "file_selector", "hotkeys", "secure_storage", "pasteboard",
              "permissions", "audio_recorder", "screen_retriever", "url_launcher", "window_manager",
              "notifications", "tray", "local_auth", "gallery_saver", "share"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    // A plugin that gains or loses an implementation has to move between the two row lists.
    void builtPluginsAnswerNotImplementedForAnUnknownMethod() {
        QFETCH(QString, channel);
        PluginHost host;
        QCOMPARE(host.call(channel, QStringLiteral("noSuchMethod")), MethodResult::notImplemented());
    }

    void aDestroyedPluginLeavesItsChannel() {
        PluginHost host;
        const QString channel = QStringLiteral("pasteboard");
        {
            // Takes over the channel that the host's own plugin already holds. The inner scope
            // ends its life before the checks below.
            zuvaro::plugins::PasteboardPlugin replacement(host.registrar(channel), nullptr);
            QVERIFY(host.call(channel, QStringLiteral("text")).isSuccess());
        }
        // Destruction leaves the channel empty: the host's earlier handler does not come back.
        QVERIFY(!host.messenger.hasHandler(channel));
        QCOMPARE(host.call(channel, QStringLiteral("text")), MethodResult::notImplemented());
    }
};

// The .moc include after this is needed because the Q_OBJECT class is defined in a .cpp file.
ZUVARO_TEST_MAIN(PluginRegistryTest)
#include "plugin_registry_test.moc"
