#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuvaro::testing {

class FakeService;

// Pictures and animations under "/uploads" for avatars, thumbnails and remote stickers, at any
// depth ("uploads/stickers/space/rocket.png"): GET /media/<relativePath> serves what was seeded.
// `relativePath` starts with "uploads/".

// A PNG of `width` × `height` in one colour (0xRRGGBB), made without a GUI library.
QByteArray fakePicturePng(int width, int height, quint32 rgb);
// A small valid vector animation (a square that turns once a second).
QByteArray fakeAnimationJson();

void seedFakeMediaPicture(FakeService& service, const QString& relativePath, int width = 96, int height = 96,
                          quint32 rgb = 0x3478F6);
void seedFakeMediaAnimation(FakeService& service, const QString& relativePath);
// Makes that one address answer with `httpStatus` until the script is removed; returns its id.
// With a `body` the answer is that page as it is (an HTML error page), else the envelope.
int failFakeMedia(FakeService& service, const QString& relativePath, int httpStatus = 500,
                  const QByteArray& body = {},
                  const QByteArray& contentType = QByteArrayLiteral("text/html"));

// A media file for downloads, served under "/media/uploads/...", under "/uploads/..." at the
// service's origin and under "/api/v1/uploads/..." (where the file bubble asks, after the API
// endpoint), with the content type given and the body paced as `shape` says (its status,
// body and content type are ignored).
struct FakeMediaShape {
    bool omitContentLength = false;
    std::optional<qint64> cutAfterBytes;
    qint64 chunkBytes = 0;
    int chunkIntervalMs = 0;
};
void seedFakeMediaDownload(FakeService& service, const QString& relativePath, const QByteArray& body,
                           const QByteArray& contentType, const FakeMediaShape& shape = {});

// GET /staticmap.php on `mapHost`, a double of its own started as the static-map service: a
// 800 x 360 PNG for any query (each request and its query recorded as usual; a script can fail
// it).
void registerStaticMapRoute(FakeService& mapHost);

// What one POST /api/v1/upload/{kind} carried, in arrival order. Every request is kept, a
// refused or scripted one included (a script that answers or drops it still lets it be seen).
struct RecordedUpload {
    QString kind;            // "image", "video", "voice", "file", "avatar"
    QString partName;        // the name of the part that carried the file ("file"), empty when none did
    QString fileName;        // its file name as it arrived in the part's header
    QByteArray contentType;  // the part's own content type
    qint64 size = 0;         // the file part's bytes
    QStringList partNames;   // every part, in order
    std::optional<QString> duration;  // the text field "duration", when sent
};
QList<RecordedUpload> recordedUploads(FakeService& service, const QString& kind = {});
void clearRecordedUploads(FakeService& service);
// From now on the `n`-th upload of `kind` ("image", "video", ...), counted from 1, answers code 500.
void failNthUpload(FakeService& service, const QString& kind, int n);

}  // namespace zuvaro::testing
