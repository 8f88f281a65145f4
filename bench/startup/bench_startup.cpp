// Start-up time and memory of the real program beside a bare Qt widget window, started one
// after the other in the same session: the time from starting the process to its first window
// being shown, to its first frame with content and to the screen being shown, and the resident
// set 3 s after the screen shows. Rows: the sign-in screen (a fresh profile each start, the service double
// reachable), the home shell signed in with the double's demo account holding --chats chats (each start from
// a copy of one signed-in profile), and the first web view opened in a settled process. Prints the medians
// and their ratios to the bare window. A benchmark: it reports, it never fails for slowness.
//
// Run through bench/startup/run, which builds it and gives it an X server (1920 x 1080) and a
// private D-Bus session with a throw-away keyring: the signed-in rows keep a sign-in there.

#include "tests/support/dev_service_process.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

namespace {

// Starts programs as separate processes, each on a profile folder of its own, and compares their
// times and memory. A preloaded library prints "closer:" lines with time stamps, startOnce turns
// these into a Start, and rows of starts are reduced to medians for the table. The sign-in rows
// run first, then one sign-in makes the profile that the home rows copy, and last come the web
// view processes. Progress and failures go to standard error, the table to standard output. A
// start that fails ends the whole run with code 1.
constexpr int kSettleMs = 3000;

// A steady clock does not jump when the wall time is set. The stamps printed by the child are
// subtracted from this one, so both must come from the same clock.
qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// An even count gives the mean of the two middle values: 1, 3, 5 and 9 give 4. No values give 0.
double median(QList<double> values) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Times are milliseconds from just before the process was started. A figure whose line was not
// printed stays 0.
struct Start {
    double shownMs = 0;
    double frameMs = 0;
    double screenMs = 0;
    double residentMb = 0;
    QList<QByteArray> parts;  // "<kB> <mapping>", largest first
};

struct Scenario {
    QString closeOn;  // empty: the first window
    QString signIn;   // "user:password", typed into the login page
};

// Points the home, configuration, data and cache folders into one profile, so starts share no
// files through them. The rest of the caller's environment is kept, and with it the display and
// the session bus that the child needs.
QProcessEnvironment profileEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ZUVARO_WINDOW_CLOSER));
    return env;
}

// Starts `program` on the profile in `home`, waits for it to end and reads what the window
// closer printed; nothing when the start did not reach its screen.
std::optional<Start> startOnce(const QString& program, const QString& home, const Scenario& scenario,
                               int settleMs) {
    QProcessEnvironment env = profileEnvironment(home);
    env.insert(QStringLiteral("ZUVARO_TEST_CLOSE_ON"), scenario.closeOn);
    env.insert(QStringLiteral("ZUVARO_TEST_SIGN_IN"), scenario.signIn);
    env.insert(QStringLiteral("ZUVARO_TEST_SETTLE_MS"), QString::number(settleMs));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QProcess::nullDevice());
    // Taken right before the start, so that creating the process and loading its libraries count
    // in the times.
    const qint64 startedNs = steadyNs();
    process.start(program, {});
    // A process that fails to start or runs longer than two minutes takes this branch. The second
    // wait collects the killed process; whatever it printed is still read below, and missing lines
    // then make the start fail.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    const QByteArray output = process.readAllStandardOutput();
    Start start;
    bool framed = false;
    bool shown = false;
    // The lines may come in any order. A repeated time replaces the earlier one, while the parts
    // add up to a list.
    for (const QByteArray& line : output.split('\n')) {
        const auto sinceStart = [&](const char* prefix) {
            // Nanoseconds to milliseconds: a stamp of 5,000,000,000 with a start at 4,400,000,000
            // gives 600 ms.
            return (line.mid(qstrlen(prefix)).toLongLong() - startedNs) / 1e6;
        };
        if (line.startsWith("closer: window shown ")) {
            start.shownMs = sinceStart("closer: window shown ");
        } else if (line.startsWith("closer: first frame ")) {
            start.frameMs = sinceStart("closer: first frame ");
            framed = true;
        } else if (line.startsWith("closer: screen ")) {
            start.screenMs = sinceStart("closer: screen ");
            shown = true;
        } else if (line.startsWith("closer: resident ")) {
            // 17 is the length of the prefix, as 13 is for the parts below. The number is in kB,
            // so 204800 becomes 200 MB.
            start.residentMb = line.mid(17).toLongLong() / 1024.0;
        } else if (line.startsWith("closer: part ")) {
            start.parts.append(line.mid(13));
        }
    }
    // A shown window alone is not enough: both the first frame and the screen must have been
    // reported. The output is printed to show how far the start came.
    if (!framed || !shown) {
        std::fprintf(stderr, "%s did not reach %s:\n%s\n", qPrintable(program),
                     qPrintable(scenario.closeOn.isEmpty() ? QStringLiteral("its window") : scenario.closeOn),
                     output.constData());
        return std::nullopt;
    }
    return start;
}

// Copies into an existing folder, hidden entries included. A folder is listed before its contents,
// so it is there when its files are copied. QFile::copy does not overwrite, so the target should
// start empty; the first failure stops the copy and leaves what was done.
bool copyFolder(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // Swaps the root of the path: with from "/a" and to "/b", "/a/data/x" becomes "/b/data/x".
        const QString target = to + source.mid(from.size());
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFile::copy(source, target)) {
            return false;
        }
    }
    return true;
}

// The starts of one table row. Each figure has its own median, so the numbers printed side by side
// need not come from the same start.
struct Row {
    QString name;
    QList<Start> starts;

    double shownMs() const { return median(collect(&Start::shownMs)); }
    double frameMs() const { return median(collect(&Start::frameMs)); }
    double screenMs() const { return median(collect(&Start::screenMs)); }
    double residentMb() const { return median(collect(&Start::residentMb)); }

private:
    // Takes a pointer to a member, so one loop serves all four figures.
    QList<double> collect(double Start::*field) const {
        QList<double> values;
        for (const Start& start : starts)
            values.append(start.*field);
        return values;
    }
};

void printParts(const Row& row) {
    if (row.starts.isEmpty())
        return;
    std::printf("\nLargest parts of the resident set, %s (last start):\n", qPrintable(row.name));
    for (const QByteArray& part : row.starts.last().parts) {
        // Splits at the first space only, so a mapping whose name has spaces stays whole: "51200
        // some name" prints 50.0 MB and "some name".
        const qsizetype space = part.indexOf(' ');
        std::printf("  %7.1f MB  %s\n", part.left(space).toLongLong() / 1024.0,
                    part.mid(space + 1).constData());
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Start-up time and memory of Zuvaro beside a bare Qt window."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Starts of each row (default 7)."),
                      QStringLiteral("n"), QStringLiteral("7")});
    parser.addOption({QStringLiteral("chats"), QStringLiteral("Chats of the signed-in account (default 50)."),
                      QStringLiteral("n"), QStringLiteral("50")});
    parser.addOption({QStringLiteral("web-view-runs"),
                      QStringLiteral("Processes that open their first web view (default 5; 0: none)."),
                      QStringLiteral("n"), QStringLiteral("5")});
    parser.process(app);
    // Text that is not a number reads as 0, and the lower bounds then apply: one run, two chats,
    // no web view.
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    const int chats = std::max(2, parser.value(QStringLiteral("chats")).toInt());
    const int webViewRuns = std::max(0, parser.value(QStringLiteral("web-view-runs")).toInt());

    // Checked before anything is started, so a refused run leaves the keyring untouched. The
    // options are parsed earlier, so the help works without a private session.
    if (qEnvironmentVariable("ZUVARO_BENCH_OWN_SESSION") != u"1" || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs(
            "Run through bench/startup/run: the signed-in starts keep a sign-in in the keyring of the "
            "session, which must be a private one with a throw-away keyring, on an X server.\n",
            stderr);
        return 2;
    }

    // Lives until main returns, since the program's starts below are pointed at it.
    zuvaro::testing::DevServiceProcess service(QStringLiteral(ZUVARO_DEV_SERVICE),
                                               {QStringLiteral("--chats"), QString::number(chats)});
    if (!service.waitReady()) {
        std::fputs("The service double did not start.\n", stderr);
        return 1;
    }
    const auto freshProfile = [&service](QTemporaryDir& home) {
        // The path must lie under the configuration folder that profileEnvironment sets, or the
        // program would not find the service's endpoints.
        service.writeEndpoints(home.filePath(QStringLiteral("config/zuvaro/preferences.ini")));
    };
    const QString program = QStringLiteral(ZUVARO_PROGRAM);
    const QString bare = QStringLiteral(ZUVARO_BARE_WINDOW);
    const Scenario signInScreen{QStringLiteral("LoginPage"), {}};
    const Scenario homeShell{QStringLiteral("HomeDesktopPage"), {}};

    Row bareRow{QStringLiteral("bare Qt widget window"), {}};
    Row signInRow{QStringLiteral("sign-in screen"), {}};
    Row homeRow{QStringLiteral("home shell, signed in, %1 chats").arg(chats), {}};
    // Adds a start to its row only when it succeeded, and returns false otherwise so that the
    // caller can give up.
    const auto measure = [&](Row& row, const QString& which, const QString& home, const Scenario& scenario) {
        std::optional<Start> start = startOnce(which, home, scenario, kSettleMs);
        if (!start)
            return false;
        row.starts.append(*start);
        std::fprintf(stderr, "  %-34s window %6.0f ms, first frame %6.0f ms, screen %6.0f ms, %6.1f MB\n",
                     qPrintable(row.name), start->shownMs, start->frameMs, start->screenMs,
                     start->residentMb);
        return true;
    };

    // The sign-in screen first: a start signed in leaves its sign-in in the session's keyring.
    for (int i = 0; i < runs; ++i) {
        // New folders for each pass, removed at its end. The bare window and the program take
        // turns, so a change in the machine's load meets both rows alike.
        QTemporaryDir bareHome;
        QTemporaryDir home;
        freshProfile(home);
        if (!measure(bareRow, bare, bareHome.path(), {}) ||
            !measure(signInRow, program, home.path(), signInScreen))
            return 1;
    }

    // One sign-in through the login page makes the profile that each home start copies.
    QTemporaryDir signedIn;
    freshProfile(signedIn);
    // Called directly and not through measure, so this longer start with its typed sign-in enters
    // no row.
    if (!startOnce(program, signedIn.path(),
                   {QStringLiteral("HomeDesktopPage"), QStringLiteral("demo:demo1234")}, kSettleMs))
        return 1;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir bareHome;
        QTemporaryDir home;
        // Each home start gets its own copy, so what one start writes does not change where the
        // next begins.
        if (!copyFolder(signedIn.path(), home.path())) {
            std::fputs("Could not copy the signed-in profile.\n", stderr);
            return 1;
        }
        // The bare window is started in this loop too, so its row holds twice as many starts as
        // the others: 14 with the default of 7 runs.
        if (!measure(bareRow, bare, bareHome.path(), {}) ||
            !measure(homeRow, program, home.path(), homeShell))
            return 1;
    }

    QList<double> openMs;
    QList<double> grownMb;
    for (int i = 0; i < webViewRuns; ++i) {
        QTemporaryDir home;
        QProcess process;
        QProcessEnvironment env = profileEnvironment(home.path());
        // This process prints its own result and ends by itself, so the window closer must not be
        // loaded into it.
        env.remove(QStringLiteral("LD_PRELOAD"));
        process.setProcessEnvironment(env);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QStringLiteral(ZUVARO_WEB_VIEW_OPEN), {});
        process.waitForFinished(120000);
        const QByteArray output = process.readAllStandardOutput();
        bool read = false;
        for (const QByteArray& line : output.split('\n')) {
            // Reads "open " in milliseconds and "grown " in kB. Only the first decides whether the
            // run counts as read.
            if (line.startsWith("open "))
                openMs.append(line.mid(5).toDouble()), read = true;
            else if (line.startsWith("grown "))
                grownMb.append(line.mid(6).toLongLong() / 1024.0);
        }
        if (!read) {
            std::fprintf(stderr, "The first web view did not open:\n%s\n", output.constData());
            return 1;
        }
        std::fprintf(stderr, "  %-34s %6.0f ms, %+6.1f MB\n", "first web view open", openMs.last(),
                     grownMb.last());
    }

    // The bare medians are the divisors of the table: a first window after 300 ms against 120 ms
    // for the bare one prints 2.50. The bare row itself goes through the same loop and shows 1.00.
    const double bareShown = bareRow.shownMs();
    const double bareFrame = bareRow.frameMs();
    const double bareResident = bareRow.residentMb();
    std::printf(
        "\nMedians of %d starts per row (bare window: %d), one after the other, a fresh profile each "
        "start; resident set %d s after the screen shows.\n\n",
        runs, int(bareRow.starts.size()), kSettleMs / 1000);
    std::printf("%-34s %12s %7s %12s %7s %12s %11s %7s\n", "", "window shown", "x bare", "first frame",
                "x bare", "screen", "resident", "x bare");
    for (const Row* row : {&bareRow, &signInRow, &homeRow}) {
        std::printf("%-34s %9.0f ms %7.2f %9.0f ms %7.2f %9.0f ms %8.1f MB %7.2f\n", qPrintable(row->name),
                    row->shownMs(), row->shownMs() / bareShown, row->frameMs(), row->frameMs() / bareFrame,
                    row->screenMs(), row->residentMb(), row->residentMb() / bareResident);
    }
    // Left out when no web view was opened, as with a run count of 0. The sign in the format marks
    // the memory as a change and not as a total.
    if (!openMs.isEmpty())
        std::printf("%-34s %9.0f ms %60s %+8.1f MB\n", "first web view open (settled)", median(openMs), "",
                    median(grownMb));
    std::printf(
        "\nwindow shown: the first window is mapped; first frame: the first frame with the program's own "
        "content; screen: the row's screen is seen (looked for every 50 ms).\n");
    // Shows the last start of each row, not a median, since the list of mappings can differ from
    // start to start.
    printParts(signInRow);
    printParts(homeRow);
    return 0;
}
