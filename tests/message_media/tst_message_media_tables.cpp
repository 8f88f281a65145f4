// The pure tables of media sending: content types by extension, extensions of addresses and
// paths, and the file names that go into multipart headers.
#include "app/features/chat/providers/message_media_sender.h"
#include "tests/support/test_class_runner.h"

#include <QTest>

using zuvaro::app::MessageMediaSender;

// Qt Test pairs each slot with the one of the same name plus _data and runs it once per row. The
// functions under test are called without a MessageMediaSender object, so no case needs a chat or
// a server.
class MessageMediaTablesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mimeType_data();
    void mimeType();
    void extensionFromUrl_data();
    void extensionFromUrl();
    void pathExtension_data();
    void pathExtension();
    void uploadFileName_data();
    void uploadFileName();
};

void MessageMediaTablesTest::mimeType_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("type");
    // The extension doubles as the row's name, so a failure report says which one went wrong.
    const auto row = [](const char* ext, const char* type) {
        QTest::newRow(ext) << QString::fromLatin1(ext) << QString::fromLatin1(type);
    };
    row("jpg", "image/jpeg");
    row("jpeg", "image/jpeg");
    row("png", "image/png");
    row("gif", "image/gif");
    row("webp", "image/webp");
    row("heic", "image/heic");
    row("mp4", "video/mp4");
    // The type depends on the container, not on the spelling: m4v has to give the same type as
    // mp4.
    row("m4v", "video/mp4");
    row("mov", "video/quicktime");
    row("webm", "video/webm");
    row("avi", "video/x-msvideo");
    row("pdf", "application/pdf");
    row("doc", "application/msword");
    // docx is expected under the type of doc, and likewise xlsx under xls and pptx under ppt.
    // Moving the newer formats to types of their own means changing these rows too.
    row("docx", "application/msword");
    row("xls", "application/vnd.ms-excel");
    row("xlsx", "application/vnd.ms-excel");
    row("ppt", "application/vnd.ms-powerpoint");
    row("pptx", "application/vnd.ms-powerpoint");
    row("zip", "application/zip");
    row("rar", "application/x-rar-compressed");
    // Not in the table: heif (unlike the upload service's own table), unknown, empty, dotted,
    // and upper case (callers lower-case first).
    row("heif", "application/octet-stream");
    row("txt", "application/octet-stream");
    row("", "application/octet-stream");
    row(".png", "application/octet-stream");
    row("PNG", "application/octet-stream");
}

void MessageMediaTablesTest::mimeType() {
    QFETCH(QString, extension);
    QFETCH(QString, type);
    QCOMPARE(MessageMediaSender::mimeType(extension), type);
}

void MessageMediaTablesTest::extensionFromUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("extension");
    QTest::newRow("absolute") << u"https://cdn.example.com/uploads/image/a.JPG"_qs << u"jpg"_qs;
    // Both png and gif stand after the question mark, so a plain search for the last dot in the
    // whole address would give gif.
    QTest::newRow("query and fragment ignored") << u"https://h/u/pic.webp?x=1.png#y.gif"_qs << u"webp"_qs;
    QTest::newRow("relative path") << u"/uploads/image/photo.png"_qs << u"png"_qs;
    QTest::newRow("last dot wins") << u"/uploads/a.tar.gz"_qs << u"gz"_qs;
    QTest::newRow("no extension") << u"https://h/uploads/image/abc"_qs << QString();
    // The dot in v1.2 lies before the last slash. Only the last segment, "file", is searched, and
    // it has none.
    QTest::newRow("dot in a folder only") << u"https://h/v1.2/file"_qs << QString();
    QTest::newRow("trailing dot") << u"/uploads/name."_qs << QString();
    QTest::newRow("trailing slash: last non-empty segment") << u"/uploads/x.gif/"_qs << u"gif"_qs;
    // The host has a dot as well, yet "com" must not come out as an extension.
    QTest::newRow("host only") << u"https://example.com"_qs << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("hidden file") << u"/a/.png"_qs << u"png"_qs;
}

void MessageMediaTablesTest::extensionFromUrl() {
    QFETCH(QString, url);
    QFETCH(QString, extension);
    // QString compares null and empty as equal, so the rows that expect QString() accept either.
    QCOMPARE(MessageMediaSender::extensionFromUrl(url), extension);
}

void MessageMediaTablesTest::pathExtension_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    // This function lower-cases its result itself, which mimeType needs: there "PNG" would miss
    // the table.
    QTest::newRow("lower-cased") << u"/home/u/Clip.MOV"_qs << u"mov"_qs;
    // Here it differs from extensionFromUrl, which gives nothing for a name without a dot.
    QTest::newRow("no dot: the whole name") << u"/home/u/README"_qs << u"readme"_qs;
    QTest::newRow("dot in a folder only") << u"/home/u.v/name"_qs << u"name"_qs;
    // The last dot alone settles this row: png comes out whether or not the backslashes count as
    // separators.
    QTest::newRow("windows path") << u"C:\\Users\\u\\a.Png"_qs << u"png"_qs;
    QTest::newRow("header characters dropped") << u"/tmp/x.p\"n\r\ng"_qs << u"png"_qs;
    QTest::newRow("letters and digits only") << u"/tmp/x.m-p_4 "_qs << u"mp4"_qs;
    // A dot with nothing after it gives an empty result, not the whole name as when the dot is
    // missing.
    QTest::newRow("trailing dot") << u"/tmp/x."_qs << QString();
}

void MessageMediaTablesTest::pathExtension() {
    QFETCH(QString, path);
    QFETCH(QString, extension);
    QCOMPARE(MessageMediaSender::pathExtension(path), extension);
}

void MessageMediaTablesTest::uploadFileName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("plain") << u"report.pdf"_qs << u"report.pdf"_qs;
    QTest::newRow("path: base name only") << u"/home/u/secret/report.pdf"_qs << u"report.pdf"_qs;
    QTest::newRow("backslash path") << u"C:\\Users\\u\\report.pdf"_qs << u"report.pdf"_qs;
    // Characters are replaced here, not dropped as in pathExtension, so the cleaned name keeps its
    // length.
    QTest::newRow("quote") << u"a\"b.txt"_qs << u"a_b.txt"_qs;
    // The quote, the carriage return and the line feed become one underscore each, hence three in
    // a row. Colon and space stay, but without a line break the rest can't start a header line of
    // its own.
    QTest::newRow("header injection") << u"x.txt\"\r\nX-Evil: 1"_qs << u"x.txt___X-Evil: 1"_qs;
    QTest::newRow("tab and NUL") << QString(u"a\tb"_qs + QChar(0) + u"c"_qs) << u"a_b_c"_qs;
    QTest::newRow("unicode kept") << u"报告 ü.docx"_qs << u"报告 ü.docx"_qs;
}

void MessageMediaTablesTest::uploadFileName() {
    QFETCH(QString, name);
    QFETCH(QString, cleaned);
    QCOMPARE(MessageMediaSender::uploadFileName(name), cleaned);
}

ZUVARO_TEST_MAIN(MessageMediaTablesTest)
#include "tst_message_media_tables.moc"
