// A 100 MB video sent through UploadService::uploadVideo: the file must stream from disk, so
// the process grows by under 16 MB while it goes out (counter "growth_MB"), and the upload
// must report its progress at least every 5 % (counter "max_step_pct", the largest gap between
// consecutive fractions, from 0 at the start to 1 at the end).
//
// The service double keeps every request body whole in this process, which would hide what
// the client holds. The sink here is a raw QTcpServer on loopback instead: it reads the
// request bytes as they come, counts them against Content-Length, keeps only the first and
// last few of them, and answers with the envelope of the upload route.
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api/token_storage.h"
#include "app/core/services/upload/upload_service.h"
#include "framework/preferences.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QCoroTask>

#include <unistd.h>

#include <algorithm>
#include <memory>

using namespace zuvaro;
using namespace zuvaro::app;

namespace {

constexpr qint64 kVideoBytes = 100LL * 1024 * 1024;
constexpr qsizetype kReadChunk = 64 * 1024;
// The file name must lie within this many bytes of the body's start and the closing boundary
// within as many of its end, since answer() looks for them there.
constexpr qsizetype kKeptBodyBytes = 4096;
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

// The second field of statm counts resident pages, so it is scaled by the page size: 25,600 pages
// of 4,096 bytes give 100 MB. The result is 0 when the file cannot be opened or has no second
// field.
double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// What the sink saw of the last upload.
struct Received {
    // Stays -1 until a header is parsed, so a freshly reset record cannot pass for a complete
    // upload: its bodyBytes is 0.
    qint64 contentLength = -1;
    qint64 bodyBytes = 0;
    QByteArray head;  // the first bytes of the body: the part's headers
    QByteArray tail;  // the last bytes: the closing boundary
    QString fileName;
    bool complete = false;
};

// An HTTP/1.1 sink that never holds a body: every byte is read and dropped as it comes.
class Sink : public QObject {
public:
    Sink() {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    // Port 0 lets the system pick a free port, so baseUrl() is meaningful only after this has
    // succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    const Received& last() const { return m_last; }
    void reset() { m_last = Received(); }

private:
    // Parse state of one socket for the request in progress. Method and path are stored apart
    // because the header is cleared before the body arrives, while answer() needs them after it.
    struct Connection {
        QByteArray header;
        bool inBody = false;
        QByteArray method;
        QByteArray path;
        Received request;
    };

    void accept() {
        // Drains the queue, as several clients may be waiting when the signal is handled.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // The socket's own buffer stays small too: the kernel holds back the rest.
            socket->setReadBufferSize(4 * kReadChunk);
            // Owned by the readyRead lambda, so the state lives as long as that connection on the
            // socket does.
            auto connection = std::make_shared<Connection>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket, connection] { read(socket, *connection); });
            // Deletion is deferred because abort() in consume() can raise this signal while read()
            // is still using the socket.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket* socket, Connection& connection) {
        char buffer[kReadChunk];
        while (socket->bytesAvailable() > 0) {
            const qint64 n = socket->read(buffer, sizeof buffer);
            if (n <= 0) {
                return;
            }
            consume(socket, connection, QByteArrayView(buffer, n));
        }
    }

    void consume(QTcpSocket* socket, Connection& connection, QByteArrayView bytes) {
        // One chunk can hold the end of a header, body bytes and the start of the next request, so
        // the loop goes on until the chunk is used up.
        while (!bytes.isEmpty()) {
            if (!connection.inBody) {
                // The blank line may be split between chunks, so the search covers the joined
                // header and the old size is kept to find where the body starts in this chunk.
                // With 100 bytes held and the blank line at 148, used is 148 + 4 - 100 = 52, and
                // the rest of the chunk is body.
                const qsizetype before = connection.header.size();
                connection.header.append(bytes);
                const qsizetype end = connection.header.indexOf("\r\n\r\n");
                if (end < 0) {
                    // Bounds the memory a header without an end could take.
                    if (connection.header.size() > kMaxHeaderBytes) {
                        socket->abort();
                    }
                    return;
                }
                const qsizetype used = end + 4 - before;
                bytes = bytes.sliced(used);
                startBody(connection, connection.header.left(end));
                connection.header.clear();
                connection.inBody = true;
            } else {
                // Takes no more than the body still lacks; bytes beyond that stay in the view and
                // are parsed as the next request's header.
                const qint64 wanted = connection.request.contentLength - connection.request.bodyBytes;
                const QByteArrayView part = bytes.first(qsizetype(std::min<qint64>(wanted, bytes.size())));
                keep(connection.request, part);
                connection.request.bodyBytes += part.size();
                bytes = bytes.sliced(part.size());
            }
            // Checked after the header branch too: a request without a body is complete at once,
            // and no further bytes may come to trigger its answer.
            if (connection.inBody && connection.request.bodyBytes >= connection.request.contentLength) {
                answer(socket, connection);
                // Back to the header state, because the socket is kept open for further requests.
                connection = Connection();
            }
        }
    }

    static void startBody(Connection& connection, const QByteArray& header) {
        const QList<QByteArray> lines = header.split('\n');
        // Splitting at the line feed leaves a carriage return that trimmed() removes, and value()
        // gives an empty array where a part is missing instead of reading out of range.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        connection.method = requestLine.value(0);
        connection.path = requestLine.value(1);
        // Replaces the -1, so a request without a Content-Length counts as having an empty body.
        connection.request.contentLength = 0;
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0) {
                connection.request.contentLength = line.mid(colon + 1).trimmed().toLongLong();
            }
        }
    }

    static void keep(Received& request, QByteArrayView part) {
        if (request.head.size() < kKeptBodyBytes) {
            request.head.append(part.first(std::min(part.size(), kKeptBodyBytes - request.head.size())));
        }
        // At most 4,096 bytes are added to at most 4,096 held, so the tail stays within 8,192
        // before it is cut. A full tail given a part of 100 bytes drops its oldest 100.
        request.tail.append(part.last(std::min(part.size(), kKeptBodyBytes)));
        if (request.tail.size() > kKeptBodyBytes) {
            request.tail.remove(0, request.tail.size() - kKeptBodyBytes);
        }
    }

    void answer(QTcpSocket* socket, Connection& connection) {
        Received& request = connection.request;
        static const QRegularExpression fileNamePattern(QStringLiteral("filename=\"([^\"]*)\""));
        request.fileName = fileNamePattern.match(QString::fromUtf8(request.head)).captured(1);
        // A multipart body closes with a boundary followed by two hyphens; trimming removes the
        // line break that may come after them.
        request.complete = request.tail.trimmed().endsWith("--");
        QByteArray status;
        QJsonObject envelope;
        if (connection.method == "POST" && connection.path.endsWith("/upload/video")) {
            status = "200 OK";
            QJsonObject data;
            // The name found in the body goes into the URL, so the benchmark's URL check also
            // shows that the file name arrived.
            data.insert(QStringLiteral("url"), QString(QStringLiteral("/uploads/video/") + request.fileName));
            envelope.insert(QStringLiteral("code"), 0);
            envelope.insert(QStringLiteral("message"), QStringLiteral("ok"));
            envelope.insert(QStringLiteral("data"), data);
            // Recorded for the video route only, so other requests leave it alone, and before the
            // reply is written, so it is there when the client gets its URL.
            m_last = request;
        } else {
            // The bootstrap document and anything else: not here, the built-in endpoints hold.
            status = "404 Not Found";
            envelope.insert(QStringLiteral("code"), 404);
            envelope.insert(QStringLiteral("message"), QStringLiteral("not found"));
        }
        const QByteArray body = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
        // On a connection kept open, the length is what tells the client where the reply ends.
        socket->write("HTTP/1.1 " + status +
                      "\r\nContent-Type: application/json\r\nConnection: keep-alive\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    QTcpServer m_server;
    Received m_last;
};

// A file of `size` bytes written a chunk at a time, never whole in memory.
bool writeVideo(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // One chunk of 1 MB is filled once and written repeatedly, 100 times for the 100 MB video. The
    // fixed seed gives the same file in each run.
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    quint32 seed = 0x2545F491u;
    for (char& c : chunk) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte, since the low bits of such a generator repeat after short periods.
        c = char(seed >> 24);
    }
    for (qint64 written = 0; written < size;) {
        // The last write is cut to what remains when size is not a multiple of the chunk.
        const qint64 n = std::min<qint64>(chunk.size(), size - written);
        if (file.write(chunk.constData(), n) != n) {
            return false;
        }
        written += n;
    }
    // Pushes out what QFile still buffers, so a failure there reaches the caller as well.
    return file.flush();
}

// The order of the members matters: later ones are constructed from references to earlier ones,
// and destruction runs in reverse, so the upload service goes first and the sink and folder last.
struct World {
    QTemporaryDir dir;
    Sink sink;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<api::EndpointManager> endpoints;
    std::unique_ptr<api::TokenStorage> storage;
    std::unique_ptr<api::ApiClient> client;
    std::unique_ptr<UploadService> uploads;
    QString videoPath;
    QString error;

    // Failures are left in error rather than thrown. After the early return the pointers are still
    // null, so error must be checked before anything else is used.
    World() {
        if (!dir.isValid() || !sink.listen()) {
            error = QStringLiteral("no temporary folder or no loopback port");
            return;
        }
        // Kept in the temporary folder, so the run does not touch a user's preferences.
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.ini")));
        endpoints = std::make_unique<api::EndpointManager>(
            api::EndpointSettings::forDefaults(sink.baseUrl(), sink.baseUrl() + QStringLiteral("/ws")),
            *preferences);
        // The bootstrap fetch runs before the measurement, not in the middle of it.
        QCoro::waitFor(endpoints->initialize());
        storage = std::make_unique<api::TokenStorage>(*preferences);
        client = std::make_unique<api::ApiClient>(*endpoints, *storage);
        uploads = std::make_unique<UploadService>(*client);
        videoPath = dir.filePath(QStringLiteral("holiday.mp4"));
        if (!writeVideo(videoPath, kVideoBytes)) {
            error = QStringLiteral("cannot write the video file");
        }
    }
};

World& world() {
    // Built on the first call, which comes from the benchmark once main has its QCoreApplication.
    // The video file and the client are then shared by the iterations.
    static World instance;
    return instance;
}

void BM_UploadVideo100MB(benchmark::State& state) {
    // Fetched ahead of the timed loop, so writing the video and starting the client are not
    // measured.
    World& w = world();
    if (!w.error.isEmpty()) {
        state.SkipWithError(qPrintable(w.error));
        return;
    }
    double worstGrowth = 0;
    double worstStep = 0;
    qint64 reports = 0;
    for (auto _ : state) {
        w.sink.reset();
        const double before = residentMegabytes();
        // Starting from the level before the upload keeps the growth from going negative.
        double peak = before;
        double lastFraction = 0;
        double maxStep = 0;
        auto progress = [&](qint64 sent, qint64 total) {
            // Sampled ahead of the check on total, so a report without a known total still counts
            // towards the peak.
            peak = std::max(peak, residentMegabytes());
            if (total <= 0) {
                return;
            }
            const double fraction = std::clamp(double(sent) / double(total), 0.0, 1.0);
            // Reports of 4 % and then 7 % give steps of 4 and 3 points, the first measured from 0.
            maxStep = std::max(maxStep, fraction - lastFraction);
            lastFraction = fraction;
            ++reports;
        };
        // waitFor turns the event loop of this thread, and the sink answers on the same loop, so
        // client and server progress together. The callback refers to locals that stay alive until
        // it returns.
        const std::optional<QString> url =
            QCoro::waitFor(w.uploads->uploadVideo(PickedFile::fromPath(w.videoPath), progress));
        peak = std::max(peak, residentMegabytes());
        // A fraction that never reached the end leaves its last gap open.
        maxStep = std::max(maxStep, 1.0 - lastFraction);

        const Received& received = w.sink.last();
        if (!url || *url != QStringLiteral("/uploads/video/holiday.mp4")) {
            state.SkipWithError("the upload gave no URL, or not the one the sink answered");
            return;
        }
        // The body holds the multipart framing besides the video, so it must reach at least the
        // file's size, and match the announced length exactly.
        if (received.bodyBytes != received.contentLength || received.bodyBytes < kVideoBytes ||
            !received.complete) {
            state.SkipWithError("the sink did not get the whole multipart body");
            return;
        }
        worstGrowth = std::max(worstGrowth, peak - before);
        worstStep = std::max(worstStep, maxStep);
    }
    // Counts the video's own bytes, without the multipart framing.
    state.SetBytesProcessed(state.iterations() * kVideoBytes);
    state.counters["growth_MB"] = worstGrowth;
    state.counters["max_step_pct"] = worstStep * 100.0;
    // Reports add up over the iterations, hence the division; the lower bound of 1 avoids dividing
    // by zero.
    state.counters["reports_per_upload"] = double(reports) / double(std::max<qint64>(1, state.iterations()));
}
// Real time is used because much of an upload can pass waiting on sockets, which this thread's CPU
// time would leave out of the rate.
BENCHMARK(BM_UploadVideo100MB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the benchmarks run, since the sockets and waitFor depend on its event
    // loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
