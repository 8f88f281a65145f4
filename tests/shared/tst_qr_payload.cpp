/*
 * Checks the text carried by a QR code in both directions. parse() runs a table of texts against
 * the payload each should give, or none; builders() fixes the exact text made from an identifier.
 * roundTrip() feeds the builders' output to the parser and shows which identifiers survive,
 * because the builders do not escape while the parser decodes and trims.
 */
#include "app/core/utils/qr_payload.h"
#include "tests/support/test_class_runner.h"

#include <QTest>

using namespace zuvaro::app;

// Lets the optional payload be a column of the test table; it has to stand before the first use as
// one.
Q_DECLARE_METATYPE(std::optional<zuvaro::app::TandeloQrPayload>)

namespace {
std::optional<TandeloQrPayload> payload(TandeloQrType type, const char* value) {
    return TandeloQrPayload{type, QString::fromUtf8(value)};
}
const std::optional<TandeloQrPayload> kNothing;
}  // namespace

class QrPayloadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void builders();
    void roundTrip_data();
    void roundTrip();
};

void QrPayloadTest::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<TandeloQrPayload>>("expected");
    // Takes UTF-8 literals, so a row can hold Chinese text.
    const auto row = [](const char* name, const char* text, std::optional<TandeloQrPayload> expected) {
        QTest::newRow(name) << QString::fromUtf8(text) << expected;
    };
    row("user", "tandelo://user/u_1001", payload(TandeloQrType::user, "u_1001"));
    row("group", "tandelo://group/g-42", payload(TandeloQrType::group, "g-42"));
    row("login ticket", "tandelo://login/9f1c2e7a", payload(TandeloQrType::login, "9f1c2e7a"));
    row("scheme and host in capitals keep the value's case", "TANDELO://USER/AbC",
        payload(TandeloQrType::user, "AbC"));
    row("white space and line breaks around", " \n\ttandelo://user/u1 \r\n",
        payload(TandeloQrType::user, "u1"));
    // The value is the first path segment: "g1" is taken, "extra/more" is not.
    row("later segments, query and fragment are ignored", "tandelo://group/g1/extra/more?x=1#frag",
        payload(TandeloQrType::group, "g1"));
    row("query right after the value", "tandelo://user/u1?from=card", payload(TandeloQrType::user, "u1"));
    // The bytes E5 BC A0 are UTF-8 for 张, and %20 is a space.
    row("percent escapes are decoded", "tandelo://user/%E5%BC%A0%20san",
        payload(TandeloQrType::user, "张 san"));
    row("decoded spaces at the ends are trimmed", "tandelo://user/%20u1%20",
        payload(TandeloQrType::user, "u1"));
    // The path is split before it is decoded; the other way round this would give "a".
    row("an escaped slash stays in the value", "tandelo://group/a%2Fb", payload(TandeloQrType::group, "a/b"));
    // "%of" is no escape, as "o" is not a hexadecimal digit.
    row("a stray percent is taken literally", "tandelo://user/50%off",
        payload(TandeloQrType::user, "50%off"));
    row("user with nothing after the slash", "tandelo://user/", kNothing);
    row("user without the slash", "tandelo://user", kNothing);
    // The segment right after the host is empty, and the parser does not search on to "u1".
    row("empty first segment", "tandelo://user//u1", kNothing);
    // The value is tested for being empty after decoding and trimming.
    row("only spaces as the value", "tandelo://user/%20%20", kNothing);
    row("another host", "tandelo://channel/c1", kNothing);
    row("another scheme", "https://user/u1", kNothing);
    row("a web address", "https://zuvaro.app/user/u1", kNothing);
    row("scheme with a colon and no slashes", "tandelo:user/u1", kNothing);
    row("scheme alone", "tandelo:", kNothing);
    row("empty", "", kNothing);
    row("blank", "   \n", kNothing);
    row("plain text", "hello world", kNothing);
    // A port must be a number, so the whole address is invalid.
    row("bad port", "tandelo://user:abc/u1", kNothing);
    row("nothing but symbols", "://", kNothing);
}

void QrPayloadTest::parse() {
    QFETCH(QString, text);
    QFETCH(std::optional<TandeloQrPayload>, expected);
    QCOMPARE(parseTandeloQrPayload(text), expected);
}

void QrPayloadTest::builders() {
    QCOMPARE(buildUserQrPayload(QStringLiteral("u_1001")), QStringLiteral("tandelo://user/u_1001"));
    QCOMPARE(buildGroupQrPayload(QStringLiteral("g-42")), QStringLiteral("tandelo://group/g-42"));
    // Nothing is added or removed.
    QCOMPARE(buildUserQrPayload(QStringLiteral(" a b/c ")), QStringLiteral("tandelo://user/ a b/c "));
    QCOMPARE(buildGroupQrPayload(QString()), QStringLiteral("tandelo://group/"));
}

void QrPayloadTest::roundTrip_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("uri-safe id") << QStringLiteral("0b7c-11ef_X") << QStringLiteral("0b7c-11ef_X");
    // Identifiers are expected to be URI-safe: these do not come back the same.
    QTest::newRow("id with a slash") << QStringLiteral("a/b") << QStringLiteral("a");
    // The spaces go into the text unescaped and are trimmed on reading.
    QTest::newRow("id with spaces around") << QStringLiteral(" a ") << QStringLiteral("a");
}

void QrPayloadTest::roundTrip() {
    QFETCH(QString, id);
    QFETCH(QString, readBack);
    // An empty optional never equals a payload, so a failed parse fails the comparison too.
    QCOMPARE(parseTandeloQrPayload(buildUserQrPayload(id)),
             (TandeloQrPayload{TandeloQrType::user, readBack}));
    QCOMPARE(parseTandeloQrPayload(buildGroupQrPayload(id)),
             (TandeloQrPayload{TandeloQrType::group, readBack}));
}

ZUVARO_TEST_MAIN(QrPayloadTest)
#include "tst_qr_payload.moc"
