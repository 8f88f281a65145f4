#include "framework/async.h"
#include "framework/diagnostics.h"
#include "tests/support/test_class_runner.h"

#include <QLoggingCategory>
#include <QTest>
#include <QThread>

#include <stdexcept>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::exception_ptr)
using zuvaro::DiagnosticCapture;

class DiagnosticsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void captureCollectsAndRestores();
    void replacedSinkReceivesLines();
    void printsFromOtherThreads();
    void uncaughtExceptionsAreReported();
    void redacts_data();
    void redacts();
    void describesExceptions_data();
    void describesExceptions();
    void areaCategoryComesFromThePrefix_data();
    void areaCategoryComesFromThePrefix();
    void rulesSwitchAreasAndLevels();
};

void DiagnosticsTest::captureCollectsAndRestores() {
    DiagnosticCapture outer;
    zuvaro::debugPrint(u"one");
    {
        DiagnosticCapture inner;
        zuvaro::debugPrint(u"two");
        QCOMPARE(inner.lines(), QStringList{u"two"_s});
        QVERIFY(inner.contains(u"tw"));
        QVERIFY(!inner.contains(u"one"));
    }
    zuvaro::debugPrint(u"three");
    QCOMPARE(outer.lines(), (QStringList{u"one"_s, u"three"_s}));
    outer.clear();
    QVERIFY(outer.lines().isEmpty());
}

void DiagnosticsTest::replacedSinkReceivesLines() {
    QStringList received;
    zuvaro::setDiagnosticSink([&received](QStringView line) { received.append(line.toString()); });
    zuvaro::debugPrint(u"to the sink");
    {
        DiagnosticCapture capture;
        zuvaro::debugPrint(u"captured");
        QCOMPARE(capture.lines(), QStringList{u"captured"_s});
    }
    zuvaro::debugPrint(u"back to the sink");
    zuvaro::setDiagnosticSink({});
    zuvaro::debugPrint(u"to the default sink");
    QCOMPARE(received, (QStringList{u"to the sink"_s, u"back to the sink"_s}));
}

void DiagnosticsTest::printsFromOtherThreads() {
    DiagnosticCapture capture;
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        threads.append(QThread::create([t] {
            for (int i = 0; i < 100; ++i) {
                zuvaro::debugPrint(QString(u"thread "_s + QString::number(t)));
            }
        }));
        threads.last()->start();
    }
    for (QThread* thread : std::as_const(threads)) {
        QVERIFY(thread->wait());
        delete thread;
    }
    QCOMPARE(capture.lines().size(), 400);
}

void DiagnosticsTest::uncaughtExceptionsAreReported() {
    DiagnosticCapture capture;
    auto failing = []() -> QCoro::Task<int> {
        throw std::runtime_error("request to https://x.test/a?token=abc failed");
        co_return 1;
    };
    zuvaro::fireAndForget(failing());
    auto fine = []() -> QCoro::Task<> { co_return; };
    zuvaro::fireAndForget(fine());
    QCOMPARE(capture.lines(), QStringList{u"[Uncaught] request to https://x.test/a?<redacted> failed"_s});
}

void DiagnosticsTest::redacts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("bearer token") << u"Bearer eyJhbGciOi.J9.abc-_="_s << u"Bearer <redacted>"_s;
    QTest::newRow("authorization header, bearer")
        << u"Authorization: Bearer abc123 sent"_s << u"Authorization: Bearer <redacted> sent"_s;
    QTest::newRow("authorization header, basic")
        << u"authorization: Basic dXNlcjpwYXNz"_s << u"authorization: Basic <redacted>"_s;
    QTest::newRow("authorization header, bare")
        << u"Authorization: abc123"_s << u"Authorization: <redacted>"_s;
    QTest::newRow("cookie header") << u"Cookie: sid=1; theme=dark"_s << u"Cookie: <redacted>"_s;
    QTest::newRow("query of a URL") << u"GET https://api.test/v1/users/7?token=abc&page=2 200"_s
                                    << u"GET https://api.test/v1/users/7?<redacted> 200"_s;
    QTest::newRow("fragment of a URL")
        << u"open app://x/cb#access_token=abc"_s << u"open app://x/cb#<redacted>"_s;
    QTest::newRow("password in a URL")
        << u"wss://bob:hunter2@ws.test/live"_s << u"wss://bob:<redacted>@ws.test/live"_s;
    QTest::newRow("URL without query stays")
        << u"https://api.test/v1/ping"_s << u"https://api.test/v1/ping"_s;
    QTest::newRow("form body")
        << u"phone=13800000000&code=123456&password=pw&refresh_token=r1"_s
        << u"phone=13800000000&code=<redacted>&password=<redacted>&refresh_token=<redacted>"_s;
    QTest::newRow("sms code name") << u"sms_code=8841 ok"_s << u"sms_code=<redacted> ok"_s;
    QTest::newRow("json body")
        << uR"({"phone":"138","password":"p\"w","code": 1234,"accessToken":"a","name":"n"})"_s
        << uR"({"phone":"138","password":"<redacted>","code": "<redacted>","accessToken":"<redacted>","name":"n"})"_s;
    QTest::newRow("secret as a header") << u"X-Api-Key: k-123, next"_s << u"X-Api-Key: <redacted>, next"_s;
    QTest::newRow("client secret") << u"client_secret: s3cr3t"_s << u"client_secret: <redacted>"_s;
    QTest::newRow("status code stays") << u"request failed, code: 500"_s << u"request failed, code: 500"_s;
    QTest::newRow("plain text stays") << u"connected to chat 42"_s << u"connected to chat 42"_s;
    QTest::newRow("redacting twice changes nothing")
        << u"Bearer <redacted> token=<redacted>"_s << u"Bearer <redacted> token=<redacted>"_s;
}

void DiagnosticsTest::redacts() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(zuvaro::redactSecrets(text), expected);
}

void DiagnosticsTest::describesExceptions_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("expected");
    QTest::newRow("standard") << std::make_exception_ptr(std::runtime_error("disk full")) << u"disk full"_s;
    QTest::newRow("utf-8 text") << std::make_exception_ptr(std::logic_error("密钥缺失")) << u"密钥缺失"_s;
    QTest::newRow("not a std::exception") << std::make_exception_ptr(42) << u"unknown error"_s;
    QTest::newRow("none") << std::exception_ptr() << QString();
}

void DiagnosticsTest::describesExceptions() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, expected);
    QCOMPARE(zuvaro::exceptionText(error), expected);
}

void DiagnosticsTest::areaCategoryComesFromThePrefix_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("category");
    QTest::newRow("area") << QStringLiteral("[Window] Initialized") << QStringLiteral("zuvaro.window");
    QTest::newRow("camel case") << QStringLiteral("[TokenStorage] read")
                                << QStringLiteral("zuvaro.tokenstorage");
    QTest::newRow("spaces and dots") << QStringLiteral("[Chat list.v2] x")
                                     << QStringLiteral("zuvaro.chat_list_v2");
    QTest::newRow("no prefix") << QStringLiteral("plain line") << QStringLiteral("zuvaro");
    QTest::newRow("empty brackets") << QStringLiteral("[] x") << QStringLiteral("zuvaro");
    QTest::newRow("unclosed") << QStringLiteral("[Window x") << QStringLiteral("zuvaro");
}

void DiagnosticsTest::areaCategoryComesFromThePrefix() {
    QFETCH(QString, line);
    QFETCH(QString, category);
    QCOMPARE(zuvaro::diagnosticCategoryName(line), category);
}

// Qt's logging rules switch an area and a level off and on again while the program runs; the
// lines that pass keep their text, prefix included.
void DiagnosticsTest::rulesSwitchAreasAndLevels() {
    zuvaro::DiagnosticCapture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("zuvaro.window.debug=false"));
    zuvaro::debugPrint(u"[Window] moved");
    zuvaro::warningPrint(u"[Window] could not save");
    zuvaro::debugPrint(u"[Tray] shown");
    QCOMPARE(capture.lines(),
             (QStringList{QStringLiteral("[Window] could not save"), QStringLiteral("[Tray] shown")}));

    capture.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("zuvaro*=false\nzuvaro.tray.info=true"));
    zuvaro::debugPrint(u"[Tray] shown");
    zuvaro::infoPrint(u"[Tray] labels updated");
    zuvaro::warningPrint(u"[Window] could not save");
    zuvaro::debugPrint(u"no area");
    QCOMPARE(capture.lines(), QStringList{QStringLiteral("[Tray] labels updated")});

    capture.clear();
    QLoggingCategory::setFilterRules(QString());
    zuvaro::debugPrint(u"[Window] moved");
    QCOMPARE(capture.lines(), QStringList{QStringLiteral("[Window] moved")});
}

ZUVARO_TEST_MAIN(DiagnosticsTest)
#include "tst_diagnostics.moc"
