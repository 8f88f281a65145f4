/*
 * Checks that the theme mode and chat background are read from stored preferences, published to
 * watchers and written back, and that the system brightness follows answers and change messages
 * from a host. The preference tests fill a store on a temporary file first and construct the
 * notifier afterwards, because the stored values are expected right after construction. The
 * brightness tests play the host themselves through a local messenger, so calls and replies need
 * the event loop to turn. The remaining checks cover plain lookups such as the gradient presets
 * and the choice of brightness.
 */
#include "app/core/theme/chat_background_notifier.h"
#include "app/core/theme/system_color_scheme.h"
#include "app/core/theme/theme_mode_notifier.h"
#include "app/core/utils/preferences_provider.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "tests/support/brightness_metatype.h"
#include "tests/support/optional_metatypes.h"
#include "tests/support/test_class_runner.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zuvaro;
using namespace zuvaro::app;

// QTest::addColumn and QFETCH carry values as QVariant, so these types must be declared as
// metatypes, at global scope and before their first use as a column.
Q_DECLARE_METATYPE(zuvaro::app::ThemeMode)
Q_DECLARE_METATYPE(zuvaro::app::ChatBackground)

// Holds the host's answer back until the test opens it.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // A handler that co_awaits this signal resumes at the next emission. A signal is not
    // remembered, so emitting it before the handler has started waiting would leave the handler
    // suspended.
    void opened();
};

namespace {

// A preferences file of the test's own.
struct PreferencesFile {
    // Must stay above path, whose initialiser calls dir.filePath and members are initialised in
    // declaration order. The directory is deleted with this struct, so tests declare it before the
    // Preferences that uses it and it is destroyed last.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("preferences.ini"));
};

// Runs what the messenger has queued: a call and its reply each take a turn of the loop.
void drainEvents() {
    // processEvents returns at once when nothing is pending, so this is a fixed number of turns
    // and not a wait. A call and its reply need two, and ten leaves room for follow-up work.
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::processEvents();
    }
}

// Sends one call and blocks until its reply is there. QCoro::waitFor spins a nested event loop
// meanwhile, so other messages already queued can be delivered during this call too.
engine::MethodResult invoke(const engine::MethodChannel& channel, const QString& method,
                            const QString& argument) {
    return QCoro::waitFor(channel.invokeMethod(method, argument));
}

}  // namespace

// Qt Test runs the private slots in declaration order and calls a slot once per row when a slot of
// the same name ending in _data exists. The class has no fields, so tests pass nothing to each
// other through it.
class ThemePreferencesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void themeModeLoads_data();
    void themeModeLoads();
    void themeModePublishesThenPersists();
    void resolvesBrightness_data();
    void resolvesBrightness();

    void presets();
    void backgroundLoads_data();
    void backgroundLoads();
    void solidColorPersists_data();
    void solidColorPersists();
    void gradientPersistsWithItsIndex();
    void changesAfterDisposeAreIgnored();
    void providersUseTheGivenPreferences();

    void systemSchemeFromHost_data();
    void systemSchemeFromHost();
    void systemSchemeFollowsChanges();
    void lateAnswerDoesNotUndoAChange();
    void systemSchemeStopsListeningWhenGone();
};

void ThemePreferencesTest::themeModeLoads_data() {
    // The optional tells a missing key from a stored empty string; both are expected to give
    // ThemeMode::system. Matching is case-sensitive, so "Dark" also falls back to system.
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("nothing stored") << std::optional<QString>() << ThemeMode::system;
    QTest::newRow("dark") << std::optional<QString>(QStringLiteral("dark")) << ThemeMode::dark;
    QTest::newRow("light") << std::optional<QString>(QStringLiteral("light")) << ThemeMode::light;
    QTest::newRow("system") << std::optional<QString>(QStringLiteral("system")) << ThemeMode::system;
    QTest::newRow("Dark in capitals") << std::optional<QString>(QStringLiteral("Dark")) << ThemeMode::system;
    QTest::newRow("empty") << std::optional<QString>(QStringLiteral("")) << ThemeMode::system;
}

void ThemePreferencesTest::themeModeLoads() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(ThemeMode, mode);
    PreferencesFile file;
    Preferences preferences(file.path);
    if (stored) {
        preferences.setString(QStringLiteral("theme_mode"), *stored);
    }
    // Created after the seeding above, so it counts only what the notifier writes. Loading must
    // not write, even when the stored text is unusable and the mode falls back.
    QSignalSpy writes(&preferences, &Preferences::changed);
    const ThemeModeNotifier notifier(preferences);
    QCOMPARE(notifier.state(), mode);
    QCOMPARE(writes.count(), 0);
}

void ThemePreferencesTest::themeModePublishesThenPersists() {
    PreferencesFile file;
    {
        // The inner block destroys the notifier and then the store before the file is opened
        // again, so the final check depends on what reached the disk and not on values held in
        // memory.
        Preferences preferences(file.path);
        ThemeModeNotifier notifier(preferences);
        // Each entry pairs the published mode with the text the store holds at the moment of the
        // signal, which makes the order of publishing and writing visible afterwards.
        QList<std::pair<ThemeMode, QString>> seen;
        connect(&notifier, &NotifierBase::stateChanged, this, [&] {
            seen.append({notifier.state(), preferences.getString(QStringLiteral("theme_mode"))});
        });
        notifier.setThemeMode(ThemeMode::dark);
        // Watchers saw the new mode before it was written.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].first, ThemeMode::dark);
        // Nothing was stored before the first change, so an empty string here shows the write had
        // not happened yet. Writing before publishing would put "dark" in this entry.
        QCOMPARE(seen[0].second, QString());
        QCOMPARE(preferences.getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
        notifier.setThemeMode(ThemeMode::light);
        QCOMPARE(preferences.getString(QStringLiteral("theme_mode")), QStringLiteral("light"));
    }
    Preferences reopened(file.path);
    QCOMPARE(ThemeModeNotifier(reopened).state(), ThemeMode::light);
}

void ThemePreferencesTest::resolvesBrightness_data() {
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<Brightness>("system");
    QTest::addColumn<Brightness>("brightness");
    // Only ThemeMode::system passes the desktop's brightness through. The two fixed modes are each
    // paired with the opposite brightness, so a result that merely copied the desktop would fail.
    QTest::newRow("system follows dark") << ThemeMode::system << Brightness::dark << Brightness::dark;
    QTest::newRow("system follows light") << ThemeMode::system << Brightness::light << Brightness::light;
    QTest::newRow("light ignores a dark desktop")
        << ThemeMode::light << Brightness::dark << Brightness::light;
    QTest::newRow("dark ignores a light desktop") << ThemeMode::dark << Brightness::light << Brightness::dark;
}

void ThemePreferencesTest::resolvesBrightness() {
    QFETCH(ThemeMode, mode);
    QFETCH(Brightness, system);
    QFETCH(Brightness, brightness);
    QCOMPARE(resolveBrightness(mode, system), brightness);
}

void ThemePreferencesTest::presets() {
    const QList<ChatGradient>& presets = chatGradientPresets();
    QCOMPARE(presets.size(), 24);
    for (const ChatGradient& gradient : presets) {
        // Begin and end are fractions of the painted area, not pixels: x 0.5 is the middle, and y
        // runs from 0 at the top to 1 at the bottom.
        QCOMPARE(gradient.begin, QPointF(0.5, 0.0));
        QCOMPARE(gradient.end, QPointF(0.5, 1.0));
        QCOMPARE(gradient.colors.size(), 3);
        for (const QColor& color : gradient.colors) {
            QCOMPARE(color.alpha(), 255);
        }
    }
    QCOMPARE(presets[0].colors[0].rgba(), QRgb(0xFFF8FAFC));
    QCOMPARE(presets[13].colors[1].rgba(), QRgb(0xFF203A43));
    QCOMPARE(presets[23].colors[2].rgba(), QRgb(0xFFCBD5E1));
    const ChatBackground defaults = ChatBackground::defaults();
    QCOMPARE(defaults.type, ChatBackgroundType::gradient);
    QCOMPARE(defaults.gradient->colors,
             (QList<QColor>{QColor::fromRgba(0xFFE5E7EB), QColor::fromRgba(0xFFD1D5DB),
                            QColor::fromRgba(0xFF9CA3AF)}));
    // A background carries only the value that belongs to its type, so a gradient leaves the
    // colour and the image path unset.
    QVERIFY(!defaults.color && !defaults.imagePath);
    // Out-of-range indexes are clamped to the nearest preset: -1 gives the first and 99 gives
    // number 23, the last of 24.
    QCOMPARE(chatGradientPreset(-1), presets[0]);
    QCOMPARE(chatGradientPreset(99), presets[23]);
    // Drawn from the top centre to the bottom centre of the area, colours spread evenly.
    const QLinearGradient linear = presets[2].toLinearGradient(QRectF(10, 20, 100, 200));
    // The fractions are scaled by the rectangle and shifted by its origin: x is 10 + 0.5 * 100 =
    // 60, and y runs from 20 + 0 * 200 = 20 to 20 + 1 * 200 = 220.
    QCOMPARE(linear.start(), QPointF(60, 20));
    QCOMPARE(linear.finalStop(), QPointF(60, 220));
    QCOMPARE(linear.stops().size(), 3);
    QCOMPARE(linear.stops()[1].first, 0.5);
    QCOMPARE(linear.stops()[1].second.rgba(), QRgb(0xFFD1D5DB));
}

void ThemePreferencesTest::backgroundLoads_data() {
    QTest::addColumn<std::optional<QString>>("type");
    QTest::addColumn<std::optional<qint64>>("color");
    QTest::addColumn<std::optional<QString>>("image");
    QTest::addColumn<std::optional<qint64>>("index");
    QTest::addColumn<ChatBackground>("background");
    // Kept apart from the background because the two can disagree: the index is expected back as
    // stored, while the gradient comes from the clamped lookup.
    QTest::addColumn<int>("gradientIndex");
    const std::optional<QString> noText;
    const std::optional<qint64> noNumber;
    // Test data must have exactly the column's type, so these helpers wrap plain values in the
    // optional that the columns declare.
    const auto text = [](const char* value) { return std::optional<QString>(QString::fromUtf8(value)); };
    const auto number = [](qint64 value) { return std::optional<qint64>(value); };
    const ChatBackground defaults = ChatBackground::defaults();

    QTest::newRow("empty store") << noText << noNumber << noText << noNumber << defaults << 2;
    QTest::newRow("an index without a type keeps the default but marks the index")
        << noText << noNumber << noText << number(7) << defaults << 7;
    QTest::newRow("solid without a colour")
        << text("solid") << noNumber << noText << noNumber << defaults << 2;
    // 4280191205 is 0xFF1E88E5 in decimal. It is larger than a signed 32-bit integer can hold,
    // which is why the column uses qint64.
    QTest::newRow("solid") << text("solid") << number(4280191205) << noText << noNumber
                           << ChatBackground::solid(QColor::fromRgba(0xFF1E88E5)) << 2;
    QTest::newRow("solid keeps a low alpha") << text("solid") << number(0x401E88E5) << noText << noNumber
                                             << ChatBackground::solid(QColor::fromRgba(0x401E88E5)) << 2;
    QTest::newRow("gradient at its index") << text("gradient") << noNumber << noText << number(13)
                                           << ChatBackground::fromGradient(chatGradientPreset(13)) << 13;
    QTest::newRow("gradient without an index") << text("gradient") << noNumber << noText << noNumber
                                               << ChatBackground::fromGradient(chatGradientPreset(2)) << 2;
    // Index 30 shows preset 23 but is still reported as 30, and below, -4 shows preset 0 and is
    // reported as -4. Loading does not correct the number.
    QTest::newRow("gradient index above the presets")
        << text("gradient") << noNumber << noText << number(30)
        << ChatBackground::fromGradient(chatGradientPreset(23)) << 30;
    QTest::newRow("gradient index below the presets")
        << text("gradient") << noNumber << noText << number(-4)
        << ChatBackground::fromGradient(chatGradientPreset(0)) << -4;
    QTest::newRow("pattern is never shown")
        << text("pattern") << noNumber << noText << noNumber << defaults << 2;
    QTest::newRow("image from an asset")
        << text("image") << noNumber << text("assets/images/chat_bg/sea.jpg") << noNumber
        << ChatBackground::image(QStringLiteral("assets/images/chat_bg/sea.jpg")) << 2;
    QTest::newRow("image from the web")
        << text("image") << noNumber << text("https://media.example/bg.png") << noNumber
        << ChatBackground::image(QStringLiteral("https://media.example/bg.png")) << 2;
    QTest::newRow("image without a path") << text("image") << noNumber << noText << noNumber << defaults << 2;
    // A type that is not recognised takes the gradient path, so the stored colour is ignored and
    // index 5 decides. The match is case-sensitive, hence the same outcome for "Solid" below.
    QTest::newRow("unknown type counts as gradient")
        << text("unknown") << number(0xFF000000) << noText << number(5)
        << ChatBackground::fromGradient(chatGradientPreset(5)) << 5;
    QTest::newRow("type in capitals counts as gradient")
        << text("Solid") << number(0xFF000000) << noText << noNumber
        << ChatBackground::fromGradient(chatGradientPreset(2)) << 2;
}

void ThemePreferencesTest::backgroundLoads() {
    QFETCH(std::optional<QString>, type);
    QFETCH(std::optional<qint64>, color);
    QFETCH(std::optional<QString>, image);
    QFETCH(std::optional<qint64>, index);
    QFETCH(ChatBackground, background);
    QFETCH(int, gradientIndex);
    PreferencesFile file;
    Preferences preferences(file.path);
    // Keys are written only for the values a row provides, so the missing-key cases really run
    // against an absent key and not against an empty or zero value.
    if (type) {
        preferences.setString(QStringLiteral("chat_bg_type"), *type);
    }
    if (color) {
        preferences.setInt(QStringLiteral("chat_bg_color"), *color);
    }
    if (image) {
        preferences.setString(QStringLiteral("chat_bg_image"), *image);
    }
    if (index) {
        preferences.setInt(QStringLiteral("chat_bg_gradient_index"), *index);
    }
    QSignalSpy writes(&preferences, &Preferences::changed);
    const ChatBackgroundNotifier notifier(preferences);
    QCOMPARE(notifier.state(), background);
    QCOMPARE(notifier.gradientIndex(), gradientIndex);
    QCOMPARE(writes.count(), 0);
}

// All three colours have the top bit set, so as signed 32-bit numbers they would be negative.
// White, for example, must be stored as 4294967295 and not as -1.
void ThemePreferencesTest::solidColorPersists_data() {
    QTest::addColumn<QRgb>("color");
    QTest::newRow("opaque") << QRgb(0xFF1E88E5);
    QTest::newRow("translucent") << QRgb(0x80123456);
    QTest::newRow("white") << QRgb(0xFFFFFFFF);
}

void ThemePreferencesTest::solidColorPersists() {
    QFETCH(QRgb, color);
    PreferencesFile file;
    {
        Preferences preferences(file.path);
        ChatBackgroundNotifier notifier(preferences);
        QSignalSpy published(&notifier, &NotifierBase::stateChanged);
        notifier.setSolidColor(QColor::fromRgba(color));
        // Choosing a colour changes both the type and the colour in the store, yet watchers must
        // be told once, with the complete new background.
        QCOMPARE(published.count(), 1);
        QCOMPARE(notifier.state(), ChatBackground::solid(QColor::fromRgba(color)));
        QCOMPARE(preferences.getString(QStringLiteral("chat_bg_type")), QStringLiteral("solid"));
        // Stored as the unsigned 32-bit ARGB value.
        QCOMPARE(preferences.getInt(QStringLiteral("chat_bg_color")), qint64(color));
    }
    Preferences reopened(file.path);
    QCOMPARE(ChatBackgroundNotifier(reopened).state(), ChatBackground::solid(QColor::fromRgba(color)));
}

void ThemePreferencesTest::gradientPersistsWithItsIndex() {
    PreferencesFile file;
    {
        Preferences preferences(file.path);
        // Starting from a stored solid colour means the gradient has to replace an existing type;
        // an empty store would load as a gradient anyway.
        preferences.setString(QStringLiteral("chat_bg_type"), QStringLiteral("solid"));
        preferences.setInt(QStringLiteral("chat_bg_color"), 0xFF1E88E5);
        ChatBackgroundNotifier notifier(preferences);
        QList<int> indexSeenByWatchers;
        // Reads the index from inside the signal. The notifier must therefore set its index before
        // it publishes the state, or watchers would record the old 2 instead of 17.
        connect(&notifier, &NotifierBase::stateChanged, this,
                [&] { indexSeenByWatchers.append(notifier.gradientIndex()); });
        notifier.setGradient(chatGradientPreset(17), 17);
        QCOMPARE(notifier.state(), ChatBackground::fromGradient(chatGradientPreset(17)));
        QCOMPARE(indexSeenByWatchers, QList<int>{17});
        QCOMPARE(notifier.gradientIndex(), 17);
        QCOMPARE(preferences.getString(QStringLiteral("chat_bg_type")), QStringLiteral("gradient"));
        QCOMPARE(preferences.getInt(QStringLiteral("chat_bg_gradient_index")), qint64(17));
    }
    Preferences reopened(file.path);
    const ChatBackgroundNotifier next(reopened);
    QCOMPARE(next.state(), ChatBackground::fromGradient(chatGradientPreset(17)));
    QCOMPARE(next.gradientIndex(), 17);
}

void ThemePreferencesTest::changesAfterDisposeAreIgnored() {
    PreferencesFile file;
    Preferences preferences(file.path);
    ChatBackgroundNotifier notifier(preferences);
    notifier.dispose();
    QVERIFY(notifier.isDisposed());
    // Both spies start after dispose(), so they count only what the two setters below cause. The
    // state stays readable and keeps its loaded values, the default background and index 2.
    QSignalSpy published(&notifier, &NotifierBase::stateChanged);
    QSignalSpy writes(&preferences, &Preferences::changed);
    notifier.setSolidColor(QColor::fromRgba(0xFF1E88E5));
    notifier.setGradient(chatGradientPreset(9), 9);
    QCOMPARE(notifier.state(), ChatBackground::defaults());
    QCOMPARE(notifier.gradientIndex(), 2);
    QCOMPARE(published.count(), 0);
    QCOMPARE(writes.count(), 0);
    QVERIFY(preferences.keys().isEmpty());
}

void ThemePreferencesTest::providersUseTheGivenPreferences() {
    PreferencesFile file;
    {
        Preferences seed(file.path);
        // The seeded values differ from the fallbacks, which are the system mode and index 2, so
        // reading dark and 4 later proves that the notifiers used this file.
        seed.setString(QStringLiteral("theme_mode"), QStringLiteral("dark"));
        seed.setString(QStringLiteral("chat_bg_type"), QStringLiteral("gradient"));
        seed.setInt(QStringLiteral("chat_bg_gradient_index"), 4);
    }
    ProviderContainer container;
    // Set before the first read, so the notifiers are built on this store. The factory captures
    // file by reference, which holds because file is declared before the container and outlives
    // it.
    container.overrideProvider(preferencesProvider, [&file](ProviderContainer&) {
        return std::make_unique<Preferences>(file.path);
    });
    QCOMPARE(container.read(themeModeProvider).state(), ThemeMode::dark);
    QCOMPARE(container.read(chatBackgroundProvider).gradientIndex(), 4);
    // Both share the one store of the container.
    container.read(themeModeProvider).setThemeMode(ThemeMode::light);
    QCOMPARE(container.read(preferencesProvider).getString(QStringLiteral("theme_mode")),
             QStringLiteral("light"));
}

void ThemePreferencesTest::systemSchemeFromHost_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("implemented");
    QTest::addColumn<Brightness>("brightness");
    QTest::newRow("dark") << QStringLiteral("dark") << true << Brightness::dark;
    QTest::newRow("light") << QStringLiteral("light") << true << Brightness::light;
    QTest::newRow("unknown is light") << QStringLiteral("unknown") << true << Brightness::light;
    QTest::newRow("nonsense is light") << QStringLiteral("Dark") << true << Brightness::light;
    // Here no handler is registered, so the answer column is unused and the scheme has to stay at
    // its light starting value.
    QTest::newRow("no host is light") << QString() << false << Brightness::light;
}

void ThemePreferencesTest::systemSchemeFromHost() {
    QFETCH(QString, answer);
    QFETCH(bool, implemented);
    QFETCH(Brightness, brightness);
    engine::BinaryMessenger messenger;
    bool asked = false;
    if (implemented) {
        // The channel object is a temporary, but the handler stays registered with the messenger
        // after it is gone. It is set before the scheme is built, because the scheme asks without
        // being told to.
        engine::MethodChannel(SystemColorScheme::channelName(), &messenger)
            .setMethodCallHandler(
                [&asked, answer](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
                    if (call.method != u"getColorScheme") {
                        co_return engine::MethodResult::notImplemented();
                    }
                    asked = true;
                    co_return engine::MethodResult::success(answer);
                });
    }
    SystemColorScheme scheme(&messenger);
    QCOMPARE(scheme.state(), Brightness::light);
    // QTRY_COMPARE runs the event loop until the values match. With no host both are false from
    // the start, so it passes at once.
    QTRY_COMPARE(asked, implemented);
    // Only a dark answer changes the state and can be waited for. A light result equals the
    // starting value and would pass before the reply was handled.
    if (brightness == Brightness::dark) {
        QTRY_COMPARE(scheme.state(), Brightness::dark);
    } else {
        // Let the reply arrive before judging that nothing changed.
        drainEvents();
        QCOMPARE(scheme.state(), Brightness::light);
    }
}

void ThemePreferencesTest::systemSchemeFollowsChanges() {
    engine::BinaryMessenger messenger;
    engine::MethodChannel(SystemColorScheme::channelName(), &messenger)
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(QStringLiteral("light"));
        });
    SystemColorScheme scheme(&messenger);
    QSignalSpy changes(&scheme, &NotifierBase::stateChanged);
    // Messages go the other way here: the test sends as the host, and the handler that the scheme
    // registered on the events channel receives them.
    const engine::MethodChannel events(SystemColorScheme::eventsChannelName(), &messenger);
    QCOMPARE(invoke(events, QStringLiteral("onColorSchemeChanged"), QStringLiteral("dark")),
             engine::MethodResult::success());
    QCOMPARE(scheme.state(), Brightness::dark);
    QCOMPARE(invoke(events, QStringLiteral("onColorSchemeChanged"), QStringLiteral("unknown")),
             engine::MethodResult::success());
    QCOMPARE(scheme.state(), Brightness::light);
    // One change to dark and one back to light. The host's own "light" answer to the scheme's
    // question must not add a third signal.
    QCOMPARE(changes.count(), 2);
    // An unknown method is refused even though its argument is a valid scheme name, and the state
    // stays light, so "dark" was not applied.
    QVERIFY(invoke(events, QStringLiteral("somethingElse"), QStringLiteral("dark")).isNotImplemented());
    QCOMPARE(scheme.state(), Brightness::light);
}

void ThemePreferencesTest::lateAnswerDoesNotUndoAChange() {
    engine::BinaryMessenger messenger;
    Gate gate;
    engine::MethodChannel(SystemColorScheme::channelName(), &messenger)
        .setMethodCallHandler([&gate](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            // Suspends the reply to the scheme's question until the test emits the signal, while
            // messages on the events channel still get through.
            co_await qCoro(&gate, &Gate::opened);
            co_return engine::MethodResult::success(QStringLiteral("light"));
        });
    SystemColorScheme scheme(&messenger);
    const engine::MethodChannel events(SystemColorScheme::eventsChannelName(), &messenger);
    // Returns only when the change has been handled, and its event loop also gives the scheme's
    // queued question the chance to reach the gated handler.
    invoke(events, QStringLiteral("onColorSchemeChanged"), QStringLiteral("dark"));
    QCOMPARE(scheme.state(), Brightness::dark);
    // The first question is answered only now, with what was true before the change.
    Q_EMIT gate.opened();
    drainEvents();
    // The outdated "light" has arrived by now. Applying it would turn the state back to light, so
    // a change message must take precedence over an answer still on its way.
    QCOMPARE(scheme.state(), Brightness::dark);
}

void ThemePreferencesTest::systemSchemeStopsListeningWhenGone() {
    engine::BinaryMessenger messenger;
    // Declared outside the block so that the sending side, like the messenger, outlives the scheme
    // and can still call it after its destruction.
    const engine::MethodChannel events(SystemColorScheme::eventsChannelName(), &messenger);
    {
        SystemColorScheme scheme(&messenger);
        QVERIFY(messenger.hasHandler(SystemColorScheme::eventsChannelName()));
    }
    // The destructor must remove the handler, because the messenger lives on and would otherwise
    // deliver the next message to a destroyed object. The call below then completes as not
    // implemented.
    QVERIFY(!messenger.hasHandler(SystemColorScheme::eventsChannelName()));
    QVERIFY(
        invoke(events, QStringLiteral("onColorSchemeChanged"), QStringLiteral("dark")).isNotImplemented());
}

// The moc include after this line has to stay: both Q_OBJECT classes are defined in a .cpp, and
// without it their meta-object code would be missing when linking.
ZUVARO_TEST_MAIN(ThemePreferencesTest)
#include "tst_theme_preferences.moc"
