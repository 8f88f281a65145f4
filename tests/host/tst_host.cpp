/*
 * Checks the host at two distances. Some tests start the built program as a separate process and
 * judge it by its exit status and the prefixed lines it prints; others open a HostWindow inside
 * the test process and steer the test application over a method channel. The process tests give
 * each run a temporary folder, so runs do not share files, while the window tests share one
 * process-wide messenger that has to be reset between them. Many window checks retry, because
 * frames, resizes and D-Bus values arrive through the event loop rather than during the call that
 * causes them.
 */
#include "engine/binary_messenger.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/method_channel.h"
#include "engine/view_controller.h"
#include "host/command_line.h"
#include "host/host_window.h"
#include "host/platform/color_scheme_monitor.h"
#include "plugins/plugin_registry.h"
#include "tests/support/dev_service_process.h"

#include "fake_portal.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace zuvaro;

namespace {

// A program folder of its own: a copy of the host with `appCode` as data/app.so.
class ProgramFolder {
public:
    // An empty `appCode` leaves the data folder without app.so, which is how the "missing" case is
    // made. The source of the copy has to be complete and closed by now, because it is read here
    // and not when the program starts.
    explicit ProgramFolder(const QString& appCode) {
        QDir(m_dir.path()).mkpath(QStringLiteral("data"));
        QFile::copy(QStringLiteral(ZUVARO_HOST_PATH), program());
        if (!appCode.isEmpty())
            QFile::copy(appCode, m_dir.filePath(QStringLiteral("data/app.so")));
    }
    QString program() const { return m_dir.filePath(QStringLiteral("zuvaro")); }
    QString path() const { return m_dir.path(); }

private:
    // Deletes the folder with its contents on destruction, so a ProgramFolder has to outlive the
    // run. runProgram fits this: it waits for the process to end before it returns.
    QTemporaryDir m_dir;
};

// What one run left behind. The defaults describe a run that did not finish: runProgram returns
// them untouched after a timeout, so the comparison with NormalExit fails in the test.
struct RunResult {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QList<QByteArray> lines;

    // Gives the rest of the first line that starts with `prefix`: "geometry:10,10,1280,720" asked
    // for "geometry:" yields "10,10,1280,720". Later lines with the same prefix are not looked at.
    QByteArray valueOf(const QByteArray& prefix) const {
        for (const QByteArray& line : lines) {
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        // A line that is absent and a line with nothing after its prefix give the same empty
        // answer.
        return {};
    }
};

// Runs the program with raw arguments (they may be invalid UTF-8, which QProcess cannot
// pass itself, so a shell passes them) and the given extra environment.
RunResult runProgram(const ProgramFolder& folder, const QList<QByteArray>& arguments,
                     const QStringList& environment = {}) {
    // `$0` is the program path, handed to the shell after the script. `exec` puts the program in
    // the shell's place, so the exit status and a kill concern the program itself and not a shell
    // around it.
    QByteArray script = "exec \"$0\"";
    for (const QByteArray& argument : arguments) {
        // Each byte is written as a three-digit octal escape for printf: "a" is 97 and becomes
        // \141, 0xff becomes \377. The script itself therefore stays plain ASCII whatever the
        // argument holds. The cast to uchar matters where char is signed, since 0xff would
        // otherwise be formatted as a negative number. An argument must not end in a newline,
        // because command substitution drops trailing ones.
        script += " \"$(printf '";
        for (const char c : argument)
            script += "\\" + QByteArray::number(uchar(c), 8).rightJustified(3, '0');
        // The double quotes keep the shell from splitting an argument at spaces, and keep an empty
        // argument as an argument of its own.
        script += "')\"";
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The copied program runs from a temporary folder, so the loader is told where to look for
    // shared libraries.
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(ZUVARO_BIN_DIR));
    // Splits at the first '=' and keeps later ones in the value. These entries are inserted after
    // the defaults above, so a test can override them.
    for (const QString& entry : environment)
        env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QString::fromLatin1(script), folder.program()});
    RunResult result;
    // Also false when the process could not be started. After a kill the second wait lets the
    // process end before the QProcess object is destroyed; the result keeps its defaults.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.status = process.exitStatus();
    // Standard error is not part of the result. Output that ends in a newline leaves one empty
    // last element, which does no harm to valueOf.
    result.lines = process.readAllStandardOutput().split('\n');
    return result;
}

// The project read from the data folder comes first, because the assignments after it replace the
// code path and the arguments. With "--mount" among the arguments the application draws by itself;
// without it a test decides the moment by calling "mount".
engine::EngineProject testAppProject(QList<QByteArray> arguments = {}) {
    engine::EngineProject project = engine::EngineProject::fromDataFolder(QStringLiteral("data"));
    project.applicationCodePath = QStringLiteral(ZUVARO_TEST_APP_PATH);
    project.entryPointArguments = std::move(arguments);
    return project;
}

// Waits for the reply while the event loop runs, so other pending events may be handled before
// this returns. The temporary channel lives until the end of the full expression and so covers the
// whole wait.
engine::MethodResult callTestApp(const QString& method) {
    return QCoro::waitFor(engine::MethodChannel(QStringLiteral("test_app")).invokeMethod(method));
}

}  // namespace

// QtTest pairs each `name_data` slot with the slot `name` and calls the latter once per row;
// cleanup() follows each of these calls, also after a failed one.
class HostTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void commandLineArguments_data();
    void commandLineArguments();
    void geometryFollowsScreenDpi_data();
    void geometryFollowsScreenDpi();
    void argumentsReachTheApplication_data();
    void argumentsReachTheApplication();
    void missingApplicationCodeExitsWithOne_data();
    void missingApplicationCodeExitsWithOne();
    void closingTheRealProgramEndsItCleanly_data();
    void closingTheRealProgramEndsItCleanly();

    void windowStaysHiddenUntilFirstFrame();
    void windowShownByTheApplicationIsLeftAlone();
    void stateSetWhileHiddenSurvivesTheFirstFrameShow();
    void childViewFillsTheClientArea();
    void pluginsRegisterInTableOrder();
    void eventsReachTheEngineFirst();
    void portalColorScheme_data();
    void portalColorScheme();
    void titleBarFollowsTheColorScheme();
};

// The messenger instance is shared by all tests of this process. An empty handler replaces
// whatever is still registered for "test_app", so that the next test's calls do not reach a
// handler left by the previous window.
void HostTest::cleanup() {
    engine::BinaryMessenger::instance().setMessageHandler(QStringLiteral("test_app"), {});
}

// The first entry of `argv` is the program name and is not expected back. An argument that is not
// valid UTF-8 turns into an empty one instead of being dropped, so the arguments after it keep
// their positions.
void HostTest::commandLineArguments_data() {
    QTest::addColumn<QList<QByteArray>>("argv");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::newRow("none") << QList<QByteArray>{"zuvaro"} << QList<QByteArray>{};
    QTest::newRow("a b") << QList<QByteArray>{"zuvaro", "a", "b"} << QList<QByteArray>{"a", "b"};
    QTest::newRow("invalid keeps its place")
        << QList<QByteArray>{"zuvaro", "a", "\xff\xfe", "b"} << QList<QByteArray>{"a", "", "b"};
    // The three bytes follow the UTF-8 pattern but encode a surrogate, which UTF-8 does not allow.
    // The whole argument becomes a single empty string.
    QTest::newRow("lone surrogate encoded")
        << QList<QByteArray>{"zuvaro", "\xed\xa0\x80"} << QList<QByteArray>{""};
    QTest::newRow("non-ascii") << QList<QByteArray>{"zuvaro", "\xe4\xbd\xa0\xe5\xa5\xbd"}
                               << QList<QByteArray>{"\xe4\xbd\xa0\xe5\xa5\xbd"};
}

void HostTest::commandLineArguments() {
    QFETCH(QList<QByteArray>, argv);
    QFETCH(QList<QByteArray>, expected);
    // Holds pointers into the byte arrays of `argv`, which therefore must stay alive and unchanged
    // during the call. No null pointer closes the list, so the count is what bounds it.
    std::vector<const char*> raw;
    for (const QByteArray& argument : argv)
        raw.push_back(argument.constData());
    QCOMPARE(host::commandLineArguments(int(raw.size()), raw.data()), expected);
}

// The expected values are the origin 10,10 and the size 1280x720 times the scale. For 1.25 that is
// 12.5, expected as 12 and not 13, and 1600x900; for 1.5 it is 15 and 1920x1080.
void HostTest::geometryFollowsScreenDpi_data() {
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QByteArray>("geometry");
    QTest::newRow("96 dpi") << QStringLiteral("1") << QByteArray("10,10,1280,720");
    QTest::newRow("120 dpi") << QStringLiteral("1.25") << QByteArray("12,12,1600,900");
    QTest::newRow("144 dpi") << QStringLiteral("1.5") << QByteArray("15,15,1920,1080");
}

void HostTest::geometryFollowsScreenDpi() {
    QFETCH(QString, scale);
    QFETCH(QByteArray, geometry);
    const ProgramFolder folder(QStringLiteral(ZUVARO_TEST_APP_PATH));
    // The DPI is simulated through Qt's own scale variable: a factor of 1.25 on the base of 96
    // stands for 120 dpi, 1.5 for 144.
    const RunResult run = runProgram(
        folder, {"--mount", "--report", "--close"},
        {QStringLiteral("QT_SCREEN_SCALE_FACTORS=") + scale, QStringLiteral("QT_ENABLE_HIGHDPI_SCALING=1")});
    // QCOMPARE leaves the function at the first failure. With the status first, a crash or a
    // timeout is reported as such and not as an empty geometry.
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.valueOf("geometry:"), geometry);
    QCOMPARE(run.valueOf("visible:"), QByteArray("1 maximized:0 minimized:0"));
    QCOMPARE(run.exitCode, 0);
}

void HostTest::argumentsReachTheApplication_data() {
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("none") << QList<QByteArray>{} << QStringList{};
    QTest::newRow("a b") << QList<QByteArray>{"a", "b"}
                         << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    // The byte 0xff cannot occur in UTF-8, so this argument arrives empty. A null QString compares
    // equal to an empty one, so QString() matches the empty string read from the JSON.
    QTest::newRow("invalid") << QList<QByteArray>{"a", "\xff"} << QStringList{QStringLiteral("a"), QString()};
}

void HostTest::argumentsReachTheApplication() {
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QStringList, expected);
    // The closing flags go last so that they do not move the arguments under test.
    const ProgramFolder folder(QStringLiteral(ZUVARO_TEST_APP_PATH));
    // The application sees the closing flags too, which is why they are added to the expected list
    // below.
    const RunResult run = runProgram(folder, arguments + QList<QByteArray>{"--mount", "--close"});
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QStringList received;
    // The application prints its arguments as a JSON array. A missing or malformed line gives an
    // empty array, and that cannot pass, since the expected list holds at least the two closing
    // flags.
    for (const QJsonValue& value : QJsonDocument::fromJson(run.valueOf("args:")).array())
        received.append(value.toString());
    const QStringList closingFlags{QStringLiteral("--mount"), QStringLiteral("--close")};
    QCOMPARE(received, expected + closingFlags);
}

void HostTest::missingApplicationCodeExitsWithOne_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("not a library") << QStringLiteral("garbage");
    QTest::newRow("no entry point") << QStringLiteral("no-entry");
}

void HostTest::missingApplicationCodeExitsWithOne() {
    QFETCH(QString, kind);
    // Stays empty for the "missing" kind, so ProgramFolder creates no app.so at all.
    QString appCode;
    QTemporaryDir scratch;
    if (kind == QLatin1String("garbage")) {
        appCode = scratch.filePath(QStringLiteral("garbage.so"));
        // Closed and flushed at the end of this block, before ProgramFolder copies it. `scratch`
        // is declared outside the block so that the file still exists then.
        QFile file(appCode);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is not a shared library");
    } else if (kind == QLatin1String("no-entry")) {
        // A real shared library, so loading it is not what fails; it stands for a library that
        // lacks the application's entry point.
        appCode = QStringLiteral(ZUVARO_ENGINE_LIBRARY_PATH);
    }
    const ProgramFolder folder(appCode);
    const RunResult run = runProgram(folder, {"--mount", "--close"});
    QCOMPARE(run.status, QProcess::NormalExit);
    // Code 1 together with NormalExit means that the host noticed the problem and ended by itself
    // instead of crashing.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.valueOf("args:").isEmpty(), "the application must not run");
}

// An empty `signIn` stays on the login page; otherwise it is "user:password". `closeOn` names the
// screen that must show before the window is closed.
void HostTest::closingTheRealProgramEndsItCleanly_data() {
    QTest::addColumn<QString>("signIn");
    QTest::addColumn<QString>("closeOn");
    QTest::addColumn<bool>("withoutSessionBus");
    QTest::newRow("signed out") << QString() << QStringLiteral("LoginPage") << false;
    QTest::newRow("signed in") << QStringLiteral("demo:demo1234") << QStringLiteral("HomeDesktopPage")
                               << false;
    // As `xvfb-run -a scripts/run` starts it on a machine without a desktop: the sign-in is
    // stored in the throw-away keyring of a private session instead of waiting on a prompt.
    QTest::newRow("signed in, no D-Bus session")
        << QStringLiteral("demo:demo1234") << QStringLiteral("HomeDesktopPage") << true;
}

// The program as built, with the application's own start-up, closed the way a person closes
// it: on the login page, or signed in to the local service on the home screen. Everything the
// application holds ends while the program still runs, so it exits with 0 and prints nothing
// beyond the offscreen platform's notes.
void HostTest::closingTheRealProgramEndsItCleanly() {
    QFETCH(QString, signIn);
    QFETCH(QString, closeOn);
    QFETCH(bool, withoutSessionBus);
    // HOME and the XDG folders below all point into this directory, so the run neither reads nor
    // changes the settings of the person running the tests.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString config = home.filePath(QStringLiteral("config"));
    // Declared outside the condition and before `program`, so the service object lives until the
    // program is done with it.
    testing::DevServiceProcess service(QStringLiteral(ZUVARO_DEV_SERVICE_PATH));
    if (!signIn.isEmpty()) {
        // The endpoints are written before the program starts, into the config folder that
        // XDG_CONFIG_HOME names below. The signed-out row skips both steps.
        QVERIFY(service.waitReady());
        service.writeEndpoints(config + QStringLiteral("/zuvaro/preferences.ini"));
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
#ifdef ZUVARO_SANITIZER_RUNTIME
    // The sanitizer runtime comes first in the list, because it has to be loaded ahead of other
    // libraries to intercept their calls.
    const QString preload = QStringLiteral(ZUVARO_SANITIZER_RUNTIME ":" ZUVARO_WINDOW_CLOSER_PATH);
#else
    const QString preload = QStringLiteral(ZUVARO_WINDOW_CLOSER_PATH);
#endif
    env.insert(QStringLiteral("ZUVARO_TEST_CLOSE_ON"), closeOn);
    // Set but empty in the signed-out row, which the window closer takes as no sign-in.
    env.insert(QStringLiteral("ZUVARO_TEST_SIGN_IN"), signIn);
    if (withoutSessionBus) {
        // Removing the address is not enough: D-Bus clients may fall back to a socket in
        // XDG_RUNTIME_DIR. A fresh, empty runtime folder hides that one as well, and it gets
        // owner-only permissions because a runtime folder is required to have them.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("run"))));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Preloaded into the program alone, not into the session and keyring it may be started in.
    program.setProcessEnvironment(env);
    const QStringList command{QStringLiteral("/usr/bin/env"), QStringLiteral("LD_PRELOAD=") + preload,
                              QStringLiteral(ZUVARO_HOST_PATH)};
    // The script gets the whole command as its arguments, while a direct start needs the program
    // split from its arguments. Both ways run the same command.
    if (withoutSessionBus)
        program.start(QStringLiteral(ZUVARO_RUN_CLIENT_SCRIPT), command);
    else
        program.start(command.first(), command.mid(1));
    // Longer than the 60 seconds after which the window closer gives up, so a screen that never
    // shows normally ends in its "timed out" line and not in this limit.
    QVERIFY(program.waitForFinished(90000));

    const QByteArray output = program.readAllStandardOutput();
    QByteArrayList errors;
    for (const QByteArray& line : program.readAllStandardError().split('\n')) {
        // The offscreen platform's notes, and the private session's bus refusing to raise
        // its own file limit.
        if (!line.isEmpty() && !line.startsWith("This plugin does not support") &&
            !line.contains("Failed to set fd limit"))
            errors.append(line);
    }
    // The closer prints this line only once the screen was found; after its time limit it prints
    // "timed out" and closes anyway, so a plain exit would not prove that the screen was reached.
    QVERIFY2(output.contains(QByteArray(QByteArray("closer: closing on ") + closeOn.toUtf8())),
             output.constData());
    QVERIFY2(errors.isEmpty(), errors.join('\n').constData());
    // Nothing that the screen does not need is loaded: no web engine, no Qt Quick, no OpenGL
    // driver, no Qt Multimedia with its audio client.
    QByteArray libraries;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("closer: libraries "))
            libraries = line;
    }
    QVERIFY2(libraries.contains("libQt6Widgets"), output.constData());
    for (const char* unneeded : {"libQt6WebEngineCore", "libQt6Quick", "libQt6Qml", "libLLVM", "_dri.so",
                                 "libQt6Multimedia", "libpulse"})
        QVERIFY2(!libraries.contains(unneeded), libraries.constData());
    // Checked in both directions: the line must be there in the private-session row and must be
    // absent in the others.
    QCOMPARE(output.contains("No D-Bus session: "), withoutSessionBus);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// Started without "--mount", so the application runs but draws nothing until the test asks for it.
void HostTest::windowStaysHiddenUntilFirstFrame() {
    host::HostWindow window(testAppProject(), QStringLiteral("/"), {});
    QVERIFY(window.openWindow(QStringLiteral("Zuvaro"), QPoint(10, 10), QSize(1280, 720)));
    QCOMPARE(window.windowTitle(), QStringLiteral("Zuvaro"));
    QVERIFY(!window.isVisible());

    // The application runs but has not drawn: a round trip proves its entry point ran.
    QVERIFY(callTestApp(QStringLiteral("unknown")).isNotImplemented());
    // Gives a show that might have been queued the chance to take effect before the window is
    // checked again.
    QCoreApplication::processEvents();
    QVERIFY(!window.isVisible());
    QCOMPARE(window.viewController()->view()->framesPresented(), 0);

    // The reply does not wait for the frame to be presented, so the visibility is retried below.
    QCOMPARE(callTestApp(QStringLiteral("mount")), engine::MethodResult::success(true));
    QTRY_VERIFY(window.isVisible());
    QCOMPARE(window.windowState(), Qt::WindowNoState);
}

void HostTest::windowShownByTheApplicationIsLeftAlone() {
    host::HostWindow window(testAppProject(), QStringLiteral("/"), {});
    QVERIFY(window.openWindow(QStringLiteral("Zuvaro"), QPoint(10, 10), QSize(1280, 720)));
    QCOMPARE(callTestApp(QStringLiteral("maximize")), engine::MethodResult::success(true));
    QVERIFY(window.isMaximized());
    QCOMPARE(callTestApp(QStringLiteral("mount")), engine::MethodResult::success(true));
    // Visibility says nothing here, as the window already shows since "maximize"; the frame count
    // tells that the first frame has passed. The extra round of events then lets anything queued
    // by that frame happen before the state is checked.
    QTRY_COMPARE(window.viewController()->view()->framesPresented(), 1);
    QCoreApplication::processEvents();
    QVERIFY(window.isVisible());
    QVERIFY(window.isMaximized());
}

// The window service may maximise the window before the first frame without showing it; the
// host's show then keeps that state instead of making the window normal.
void HostTest::stateSetWhileHiddenSurvivesTheFirstFrameShow() {
    host::HostWindow window(testAppProject(), QStringLiteral("/"), {});
    QVERIFY(window.openWindow(QStringLiteral("Zuvaro"), QPoint(10, 10), QSize(1280, 720)));
    // On a hidden widget this records the state without showing it.
    window.setWindowState(Qt::WindowMaximized);
    QVERIFY(!window.isVisible());
    QCOMPARE(callTestApp(QStringLiteral("mount")), engine::MethodResult::success(true));
    QTRY_VERIFY(window.isVisible());
    QTRY_COMPARE(window.viewController()->view()->framesPresented(), 1);
    QCoreApplication::processEvents();
    QVERIFY(window.isMaximized());
    // False because the window is already visible; the call must leave the maximized state alone.
    QVERIFY(!window.showIfHidden());
    QVERIFY(window.isMaximized());
}

void HostTest::childViewFillsTheClientArea() {
    host::HostWindow window(testAppProject({"--mount"}), QStringLiteral("/"), {});
    QVERIFY(window.openWindow(QStringLiteral("Zuvaro"), QPoint(10, 10), QSize(1280, 720)));
    QWidget* view = window.viewController()->view();
    QCOMPARE(view->parentWidget(), &window);
    // Checked before the first frame, so the view is already placed while the window is still
    // hidden.
    QCOMPARE(view->geometry(), window.clientArea());
    QTRY_VERIFY(window.isVisible());
    window.resize(900, 640);
    QTRY_COMPARE(view->geometry(), window.clientArea());
    // The client area takes up the full 900x640, with nothing set aside around the view.
    QCOMPARE(view->size(), QSize(900, 640));
}

void HostTest::pluginsRegisterInTableOrder() {
    host::HostWindow window(testAppProject(), QStringLiteral("/"), &plugins::registerNativePlugins);
    QVERIFY(window.openWindow(QStringLiteral("Zuvaro"), QPoint(10, 10), QSize(1280, 720)));
    QStringList expected;
    for (const auto& plugin : plugins::nativePlugins())
        expected.append(plugin.name.toString());
    // Both lists below come from the same table, so an entry lost from it would go unnoticed by
    // the comparison. The fixed count catches that, and has to change along with the table.
    QCOMPARE(expected.size(), 27);
    QCOMPARE(window.viewController()->engine()->registeredPlugins(), expected);
}

void HostTest::eventsReachTheEngineFirst() {
    host::HostWindow window(testAppProject({"--mount"}), QStringLiteral("/"), {});
    QVERIFY(window.openWindow(QStringLiteral("Zuvaro"), QPoint(10, 10), QSize(1280, 720)));
    window.setQuitOnClose(false);
    QTRY_VERIFY(window.isVisible());
    int seen = 0;
    // Returning false passes an event on to the window's own handling; returning true ends it
    // here. Ignoring the close event as well is what makes QWidget::close() leave the window open.
    window.viewController()->engine()->addTopLevelWindowEventDelegate([&seen](QWidget*, QEvent* event) {
        if (event->type() != QEvent::Close)
            return false;
        ++seen;
        event->ignore();  // the engine keeps the window open
        return true;
    });
    window.close();
    QCOMPARE(seen, 1);
    QVERIFY(window.isVisible());
    // The view controller still exists, so the window's own reaction to a close did not run.
    QVERIFY(window.viewController());
}

// The optional keeps "no preference" apart from "light". Values outside the known ones count as no
// preference, as 7 does here.
void HostTest::portalColorScheme_data() {
    QTest::addColumn<uint>("value");
    QTest::addColumn<std::optional<bool>>("dark");
    QTest::newRow("no preference") << 0u << std::optional<bool>();
    QTest::newRow("dark") << 1u << std::optional<bool>(true);
    QTest::newRow("light") << 2u << std::optional<bool>(false);
    QTest::newRow("unknown") << 7u << std::optional<bool>();
}

void HostTest::portalColorScheme() {
    QFETCH(uint, value);
    QFETCH(std::optional<bool>, dark);
    QCOMPARE(host::platform::ColorSchemeMonitor::darkFromPortalValue(value), dark);
}

void HostTest::titleBarFollowsTheColorScheme() {
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a D-Bus session (scripts/test provides one)");
    // Starts out at 1, which means dark, and is running before the window opens so that the window
    // can read that first value.
    FakePortal portal(1);
    QVERIFY(portal.start());

    host::HostWindow window(testAppProject(), QStringLiteral("/"), {});
    QVERIFY(window.openWindow(QStringLiteral("Zuvaro"), QPoint(10, 10), QSize(1280, 720)));
    // Retried because the value travels over D-Bus. A property not set yet is an invalid QVariant
    // and so does not equal `true` by accident.
    QTRY_COMPARE(window.property("titleBarDark"), QVariant(true));
    // The application reads the same preference from the engine and hears its changes.
    const engine::MethodChannel appearance(engine::Engine::appearanceChannel());
    QCOMPARE(QCoro::waitFor(appearance.invokeMethod(QStringLiteral("getColorScheme"))),
             engine::MethodResult::success(QStringLiteral("dark")));
    QStringList changes;
    const engine::MethodChannel events(engine::Engine::appearanceChannel() + QStringLiteral("/events"));
    // Installed after the first value was seen, so the list is expected to hold the one change to
    // "light" and no "dark" before it.
    events.setMethodCallHandler([&changes](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
        changes.append(call.arguments.toString());
        co_return engine::MethodResult::success();
    });

    portal.setColorScheme(2);
    QTRY_COMPARE(window.property("titleBarDark"), QVariant(false));
    QTRY_COMPARE(changes, QStringList{QStringLiteral("light")});
    // The handler refers to the local `changes`, so it is removed before that goes out of scope;
    // the changes below are followed through the window's property alone.
    events.setMethodCallHandler({});
    portal.setColorScheme(0);  // no preference: the last choice stays
    portal.setColorScheme(1);
    QTRY_COMPARE(window.property("titleBarDark"), QVariant(true));
}

// Runs the tests under a QApplication, which the widgets need. The moc output is included after it
// because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(HostTest)
#include "tst_host.moc"
#include "moc_fake_portal.cpp"
