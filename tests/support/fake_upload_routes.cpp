/*
 * Takes multipart uploads, keeps their files in memory and serves them again by kind and file
 * name. The POST handler consults the failure switches first, then parses the form and stores the
 * part named "file"; the GET handler reads the same map, which seedFakeMediaFile can also fill
 * directly. The record of uploads doesn't come from that map: it is parsed afresh from the
 * service's request log with the same multipart parser, so refused requests appear in it too.
 * Switches, counters and the log's starting point live in the service's family state.
 */
#include "tests/support/fake_routes.h"

#include "tests/support/fake_create_chat_knobs.h"

#include "tests/support/fake_media_files.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_upload_media_routes.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>

namespace zuvaro::testing {

// Walks the body from delimiter to delimiter. The result is empty when the content type names no
// boundary; a part with no delimiter after it ends the walk and is dropped, and a part without the
// blank line after its headers is skipped.
QList<MultipartPart> parseMultipart(const QByteArray& contentType, const QByteArray& body) {
    // Accepts the boundary quoted or bare: both boundary="abc" and boundary=abc give the delimiter
    // "--abc".
    static const QRegularExpression boundaryPattern(QStringLiteral("boundary=\"?([^\";]+)\"?"),
                                                    QRegularExpression::CaseInsensitiveOption);
    const auto match = boundaryPattern.match(QString::fromLatin1(contentType));
    if (!match.hasMatch()) {
        return {};
    }
    const QByteArray delimiter = QByteArray("--") + match.captured(1).toLatin1();
    QList<MultipartPart> parts;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--") {
            break;  // closing delimiter
        }
        if (body.mid(pos, 2) == "\r\n") {
            pos += 2;
        }
        // The line break before a delimiter belongs to the delimiter. Searching for both together
        // keeps those two bytes out of the part's body, so the stored size equals what was sent.
        const QByteArray separator = QByteArray("\r\n") + delimiter;
        const qsizetype next = body.indexOf(separator, pos);
        if (next < 0) {
            break;
        }
        const QByteArray raw = body.mid(pos, next - pos);
        const qsizetype headerEnd = raw.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            MultipartPart part;
            for (const QByteArray& line : raw.left(headerEnd).split('\n')) {
                // Splitting at '\n' leaves a '\r' at the end of each line, which the trim removes.
                const QByteArray header = line.trimmed();
                const qsizetype colon = header.indexOf(':');
                if (colon < 0) {
                    continue;
                }
                // Header names are case-insensitive, so they are lowered before the comparison.
                const QByteArray name = header.left(colon).trimmed().toLower();
                const QByteArray value = header.mid(colon + 1).trimmed();
                if (name == "content-type") {
                    part.contentType = value;
                } else if (name == "content-disposition") {
                    // "name" must follow the start or a semicolon. Without that, the tail of
                    // filename="a.png" would match as a name when the file name comes first.
                    static const QRegularExpression field(QStringLiteral("(?:^|;)\\s*name=\"([^\"]*)\""));
                    static const QRegularExpression file(QStringLiteral(";\\s*filename=\"([^\"]*)\""));
                    const QString text = QString::fromUtf8(value);
                    // A failed match captures an empty string, so a plain text field ends up with
                    // an empty fileName; recordedUploads tells files from fields by this.
                    part.name = field.match(text).captured(1);
                    part.fileName = file.match(text).captured(1);
                }
            }
            part.body = raw.mid(headerEnd + 4);
            parts.append(part);
        }
        // Skips just the line break and lands on the dashes of the next delimiter, where the top
        // of the loop expects to be.
        pos = next + 2;
    }
    return parts;
}

namespace {

// What arrived through the upload routes, served again under /media/uploads/.
struct UploadedMedia {
    struct File {
        QByteArray body;
        QByteArray contentType;
    };
    QHash<QString, File> files;  // "<kind>/<file name>"
};

}  // namespace

namespace {

// The avatar upload's failure switch (setAvatarUploadFails).
struct AvatarUploadKnob {
    // Stays in force until it is switched off, whereas failNthUpload refuses a single upload.
    bool fails = false;
};

// failNthUpload: per kind, how many uploads of it have arrived since it was set, and which one fails.
struct NthUploadKnob {
    // Both maps are filled together by failNthUpload. The count goes on past the chosen number and
    // so matches it once; a number below 1 is never reached.
    QHash<QString, int> seen;
    QHash<QString, int> failing;
};

// Where the upload log starts after clearRecordedUploads.
struct UploadLogStart {
    // An index into the request log. Clearing moves it forward and leaves the log itself whole for
    // other checks.
    qsizetype requests = 0;
};

}  // namespace

// Read back from the request log, so that requests a script answered or dropped count too.
QList<RecordedUpload> recordedUploads(FakeService& service, const QString& kind) {
    static const QString prefix = QStringLiteral("/api/v1/upload/");
    const QList<RecordedRequest> requests = service.requests();
    QList<RecordedUpload> uploads;
    for (qsizetype i = service.familyState<UploadLogStart>().requests; i < requests.size(); ++i) {
        const RecordedRequest& request = requests.at(i);
        if (request.method != "POST" || !request.path.startsWith(prefix))
            continue;
        RecordedUpload upload;
        // Everything after the prefix counts as the kind, so an upload of a kind the route answers
        // with 404 is still listed.
        upload.kind = request.path.mid(prefix.size());
        if (!kind.isEmpty() && upload.kind != kind)
            continue;
        for (const MultipartPart& part :
             parseMultipart(request.header(QByteArrayLiteral("Content-Type")), request.body)) {
            upload.partNames.append(part.name);
            if (part.name == u"duration")
                upload.duration = QString::fromUtf8(part.body);
            // The first part with a file name is taken, whatever the part is called. The route, in
            // contrast, insists on the name "file", so a wrongly named part can be seen here
            // although it was refused there.
            if (upload.partName.isEmpty() && !part.fileName.isEmpty()) {
                upload.partName = part.name;
                upload.fileName = part.fileName;
                upload.contentType = part.contentType;
                upload.size = part.body.size();
            }
        }
        uploads.append(upload);
    }
    return uploads;
}

void setAvatarUploadFails(FakeService& service, bool fails) {
    service.familyState<AvatarUploadKnob>().fails = fails;
}

void failNthUpload(FakeService& service, const QString& kind, int n) {
    auto& knob = service.familyState<NthUploadKnob>();
    // Restarts the count: with n = 2 set after three images, the fifth image is the one refused.
    knob.seen.insert(kind, 0);
    knob.failing.insert(kind, n);
}

void clearRecordedUploads(FakeService& service) {
    service.familyState<UploadLogStart>().requests = service.requests().size();
}

void seedFakeMediaFile(FakeService& service, const QString& kind, const QString& name, const QByteArray& body,
                       const QByteArray& contentType) {
    // Uses the key the upload handler writes, so a seeded file and an upload of the same kind and
    // name replace each other.
    service.familyState<UploadedMedia>().files.insert(kind + u'/' + name, {body, contentType});
}

// POST /api/v1/upload/{kind} (avatar, image, video, voice, file): a multipart form with one
// part "file"; answers with where it is kept and what arrived, and keeps the file.
// GET /media/uploads/{kind}/{name}: a kept file with the content type it was sent with, 404
// for any other. While setAvatarUploadFails is on, "avatar" answers code 500 and keeps nothing.
void registerUploadRoutes(FakeService& service) {
    service.registerRoute(
        "POST", QStringLiteral("/api/v1/upload/{kind}"), requireAuth([&service](const FakeRequest& request) {
            static const QStringList kinds{QStringLiteral("avatar"), QStringLiteral("image"),
                                           QStringLiteral("video"), QStringLiteral("voice"),
                                           QStringLiteral("file")};
            const QString kind = request.pathArg(QStringLiteral("kind"));
            if (!kinds.contains(kind)) {
                return FakeReply::notFound();
            }
            // Comes before the counter below, so an avatar refused by this switch doesn't count
            // towards failNthUpload.
            if (kind == u"avatar" && service.familyState<AvatarUploadKnob>().fails) {
                return FakeReply::failure(500, QStringLiteral("upload failed"));
            }
            auto& nth = service.familyState<NthUploadKnob>();
            if (nth.failing.contains(kind)) {
                // Counted before the form is parsed: an upload without a file part uses up a
                // number as well.
                const int seen = ++nth.seen[kind];
                if (seen == nth.failing.value(kind)) {
                    return FakeReply::failure(500, QStringLiteral("upload failed"));
                }
            }
            const QList<MultipartPart> parts =
                parseMultipart(request.header(QByteArrayLiteral("Content-Type")), request.body);
            const auto file = std::find_if(parts.cbegin(), parts.cend(),
                                           [](const MultipartPart& part) { return part.name == u"file"; });
            if (file == parts.cend()) {
                return FakeReply::failure(400, QStringLiteral("missing file part"), 400);
            }
            // The client's file name is the key, so a second upload of the same kind and name
            // overwrites the first.
            service.familyState<UploadedMedia>().files.insert(kind + u'/' + file->fileName,
                                                              {file->body, file->contentType});
            // The "url" leaves out the "/media" under which the GET route below serves the file.
            // Passing both values in one arg() call keeps a file name containing "%1" as it is,
            // since inserted text isn't searched again.
            return FakeReply::ok(QJsonObject{
                {QStringLiteral("url"), QStringLiteral("/uploads/%1/%2").arg(kind, file->fileName)},
                {QStringLiteral("filename"), file->fileName},
                {QStringLiteral("content_type"), QString::fromLatin1(file->contentType)},
                {QStringLiteral("size"), file->body.size()},
                {QStringLiteral("parts"), int(parts.size())},
            });
        }));
    service.registerRoute(
        "GET", QStringLiteral("/media/uploads/{kind}/{name}"), [&service](const FakeRequest& request) {
            const auto& files = service.familyState<UploadedMedia>().files;
            const auto found = files.constFind(request.pathArg(QStringLiteral("kind")) + u'/' +
                                               request.pathArg(QStringLiteral("name")));
            if (found == files.cend()) {
                return FakeReply::notFound();
            }
            // A file kept without a content type is sent as plain binary data.
            return FakeReply::raw(200, found->body,
                                  found->contentType.isEmpty() ? QByteArrayLiteral("application/octet-stream")
                                                               : found->contentType);
        });
}

}  // namespace zuvaro::testing
