/*
 * Makes small PNG and animation bytes in memory and serves seeded files over the GET routes of the
 * service double. Seeding splits by depth: a picture or animation exactly two segments below
 * "uploads/" goes to the store of the upload routes, while others, and every file seeded as a
 * download, go into the MediaLibrary kept in the service's family state. The GET handlers rebuild
 * the key from the path arguments and look it up per request, so a test may seed before or after
 * registration. Failures don't touch the files; they are scripts laid over the same addresses.
 */
#include "tests/support/fake_upload_media_routes.h"

#include "tests/support/fake_http.h"
#include "tests/support/fake_media_files.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QHash>
#include <QtEndian>

namespace zuvaro::testing {

namespace {

struct MediaLibrary {
    struct File {
        QByteArray body;
        QByteArray contentType;
        FakeMediaShape shape;
    };
    QHash<QString, File> files;  // the path below "uploads/"
};

// The CRC-32 that PNG chunks need, computed bit by bit without a table. The register starts as all
// ones and is inverted at the end; without either step decoders would reject the chunk.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        // The cast matters where char is signed: 0x89 would widen to 0xFFFFFF89 and disturb the
        // upper 24 bits.
        crc ^= quint8(byte);
        // Subtracting the lowest bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is mixed in just when the bit shifted out is 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its integers big-endian: 96 becomes 00 00 00 60. All four bytes are overwritten, so
// the uninitialized buffer doesn't show.
QByteArray be32(quint32 value) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The length counts the data alone, while the checksum covers type and data. An empty IEND
// therefore has length 0 but still the checksum of its four type letters. `type` must supply at
// least four characters.
QByteArray chunk(const char* type, const QByteArray& data) {
    const QByteArray body = QByteArray(type, 4) + data;
    return be32(quint32(data.size())) + body + be32(crc32(body));
}

void store(FakeService& service, const QString& relativePath, const QByteArray& body,
           const QByteArray& type) {
    QString path = relativePath;
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    // Cuts off the eight characters of "uploads/" without comparing them, so callers have to pass
    // a path that starts with it, with or without a leading slash.
    const QString below = path.mid(QStringLiteral("uploads/").size());
    const qsizetype slash = below.indexOf(u'/');
    // "stickers/rocket.png" has one slash and is handed over; "rocket.png" and
    // "stickers/space/rocket.png" stay in the library.
    if (slash > 0 && below.indexOf(u'/', slash + 1) < 0) {
        // Two segments: the upload routes already serve those.
        seedFakeMediaFile(service, below.left(slash), below.mid(slash + 1), body, type);
        return;
    }
    service.familyState<MediaLibrary>().files.insert(below, {body, type});
}

}  // namespace

QByteArray fakePicturePng(int width, int height, quint32 rgb) {
    QByteArray header;
    header += be32(quint32(width));
    header += be32(quint32(height));
    header += char(8);  // bit depth
    header += char(2);  // truecolour
    header += QByteArray(3, '\0');
    QByteArray raw;
    // One filter byte plus three colour bytes per pixel for each row: 96 x 96 takes (288 + 1) * 96
    // = 27744 bytes.
    raw.reserve((width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        for (int x = 0; x < width; ++x) {
            raw += char((rgb >> 16) & 0xFF);
            raw += char((rgb >> 8) & 0xFF);
            raw += char(rgb & 0xFF);
        }
    }
    // An IDAT chunk holds a bare zlib stream, so the four length bytes must go or the picture
    // can't be decoded.
    const QByteArray zlib = qCompress(raw).mid(4);  // qCompress puts the length first
    return QByteArrayLiteral("\x89PNG\r\n\x1a\n") + chunk("IHDR", header) + chunk("IDAT", zlib) +
           chunk("IEND", QByteArray());
}

QByteArray fakeAnimationJson() {
    // Frames 0 to 30 at 30 frames a second make one second, and the rotation keys span the same
    // frames. Change the frame range and the keys together to keep the turn whole.
    return QByteArrayLiteral(
        R"({"v":"5.7.0","fr":30,"ip":0,"op":30,"w":100,"h":100,"layers":[{"ty":4,"ind":1,"ip":0,"op":30,"st":0,)"
        R"("ks":{"o":{"a":0,"k":100},"r":{"a":1,"k":[{"t":0,"s":[0]},{"t":30,"s":[360]}]},)"
        R"("p":{"a":0,"k":[50,50,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},)"
        R"("shapes":[{"ty":"rc","d":1,"s":{"a":0,"k":[60,60]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":8}},)"
        R"({"ty":"fl","c":{"a":0,"k":[0.2,0.47,0.96,1]},"o":{"a":0,"k":100}}]}]})");
}

void seedFakeMediaPicture(FakeService& service, const QString& relativePath, int width, int height,
                          quint32 rgb) {
    store(service, relativePath, fakePicturePng(width, height, rgb), QByteArrayLiteral("image/png"));
}

void seedFakeMediaAnimation(FakeService& service, const QString& relativePath) {
    store(service, relativePath, fakeAnimationJson(), QByteArrayLiteral("application/json"));
}

int failFakeMedia(FakeService& service, const QString& relativePath, int httpStatus, const QByteArray& body,
                  const QByteArray& contentType) {
    // The scripts need a leading slash: "uploads/a/b.png" is matched as "/media/uploads/a/b.png",
    // then as "/uploads/a/b.png" and "/api/v1/uploads/a/b.png".
    QString path = relativePath;
    if (!path.startsWith(u'/'))
        path.prepend(u'/');
    Script script;
    script.method = "GET";
    script.path = QStringLiteral("/media") + path;
    script.reply = body.isEmpty()
                       ? FakeReply::failure(httpStatus, QStringLiteral("media unavailable"), httpStatus)
                       : FakeReply::raw(httpStatus, body, contentType);
    script.times = Script::kPersistent;
    const int id = service.addScript(script);
    // The same answer where downloads ask for the file.
    if (path.startsWith(u"/uploads/")) {
        script.path = path;
        service.addScript(script);
        script.path = QStringLiteral("/api/v1") + path;
        service.addScript(script);
    }
    return id;
}

void seedFakeMediaDownload(FakeService& service, const QString& relativePath, const QByteArray& body,
                           const QByteArray& contentType, const FakeMediaShape& shape) {
    // The key has no leading slash and no "uploads/", the form in which the handlers rebuild it.
    // Seeding a path again replaces its file and shape.
    QString path = relativePath;
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    service.familyState<MediaLibrary>().files.insert(path.mid(QStringLiteral("uploads/").size()),
                                                     {body, contentType, shape});
}

void registerStaticMapRoute(FakeService& mapHost) {
    // Drawn once at registration and captured by value, so requests reuse the same bytes.
    const QByteArray png = fakePicturePng(800, 360, 0xA5D6A7);
    mapHost.registerRoute("GET", QStringLiteral("/staticmap.php"), [png](const FakeRequest&) {
        return FakeReply::raw(200, png, QByteArrayLiteral("image/png"));
    });
}

// GET /media/uploads/{kind}/{folder}/{name} and one level deeper: what was seeded, else 404.
void registerUploadMediaRoutes(FakeService& service) {
    // Holds the service by reference, so the service must outlive its routes.
    const auto serve = [&service](const QString& below) {
        const auto& files = service.familyState<MediaLibrary>().files;
        const auto found = files.constFind(below);
        if (found == files.cend())
            return FakeReply::notFound();
        FakeReply reply = FakeReply::raw(200, found->body, found->contentType);
        reply.omitContentLength = found->shape.omitContentLength;
        reply.cutAfterBytes = found->shape.cutAfterBytes;
        reply.chunkBytes = found->shape.chunkBytes;
        reply.chunkIntervalMs = found->shape.chunkIntervalMs;
        return reply;
    };
    // Joins the arguments in the order of `names`, which must match the pattern: "stickers",
    // "space" and "rocket.png" give back the key "stickers/space/rocket.png".
    const auto joined = [](const FakeRequest& request, const QStringList& names) {
        QStringList parts;
        for (const QString& name : names)
            parts.append(request.pathArg(name));
        return parts.join(u'/');
    };
    // Files of one to three folders under "uploads", at the media base, the origin and the API.
    const QList<QStringList> shapes{
        {QStringLiteral("name")},
        {QStringLiteral("kind"), QStringLiteral("name")},
        {QStringLiteral("kind"), QStringLiteral("folder"), QStringLiteral("name")},
        {QStringLiteral("kind"), QStringLiteral("folder"), QStringLiteral("sub"), QStringLiteral("name")}};
    for (const QString& prefix :
         {QStringLiteral("/media/uploads"), QStringLiteral("/uploads"), QStringLiteral("/api/v1/uploads")}) {
        // Four depths under three prefixes, less the two shallow ones under "/media/uploads",
        // register ten patterns.
        for (const QStringList& names : shapes) {
            // Two segments under /media/uploads are the upload routes' own.
            if (prefix == u"/media/uploads" && names.size() <= 2)
                continue;
            QString pattern = prefix;
            for (const QString& name : names)
                pattern += QStringLiteral("/{") + name + u'}';
            service.registerRoute("GET", pattern, [serve, joined, names](const FakeRequest& request) {
                return serve(joined(request, names));
            });
        }
    }
}

}  // namespace zuvaro::testing
