/*
 * Turns a picked file or raw image bytes into a one-part form, sends it through the API client and
 * hands back the URL found in the answer, or nothing. Each kind of upload builds its part first
 * and then goes through upload(), which logs a part that could not be built or an answer of the
 * wrong shape. Picked images are also shared: m_inFlight maps a key to the running upload, later
 * calls with that key wait on its flight, and the call that started it removes the entry.
 */
#include "app/core/services/upload/upload_service.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "framework/diagnostics.h"
#include "framework/single_flight.h"
#include "framework/state/provider_container.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

const QString kAvatarPath = u"/upload/avatar"_s;
const QString kImagePath = u"/upload/image"_s;
const QString kVideoPath = u"/upload/video"_s;
const QString kImageDataName = u"video_thumb.jpg"_s;
const QString kOctetStream = u"application/octet-stream"_s;

// Only the error text goes through redactSecrets; the tag is printed as given.
void logError(const QString& tag, const QString& error) {
    debugPrint(QString(tag + redactSecrets(error)));
}

// The URL of a code-0 answer, or nothing; `error` is set when the data has the wrong shape.
std::optional<QString> urlOf(const api::ApiResponse<QJsonValue>& response, QString* error) {
    if (!response.isSuccess() || !response.data()) {
        return std::nullopt;
    }
    const QJsonValue& data = *response.data();
    if (data.isNull() || data.isUndefined()) {
        return std::nullopt;
    }
    if (!data.isObject()) {
        *error = u"the answer's data is not an object"_s;
        return std::nullopt;
    }
    const QJsonValue url = data.toObject().value(u"url"_s);
    // A missing or null url means no URL and is not logged; only a value of another type counts as
    // an error. For an absent key, value() gives undefined rather than null.
    if (url.isUndefined() || url.isNull()) {
        return std::nullopt;
    }
    if (!url.isString()) {
        *error = u"the answer's url is not a text"_s;
        return std::nullopt;
    }
    return url.toString();
}

}  // namespace

// The client is kept by reference, so it must outlive the service.
UploadService::UploadService(api::ApiClient& client, QObject* parent) : QObject(parent), m_client(client) {}

UploadService::~UploadService() {
    dispose();
}

QString UploadService::mimeTypeForName(const QString& name) {
    static const QHash<QString, QString> types{
        {u"jpg"_s, u"image/jpeg"_s},      {u"jpeg"_s, u"image/jpeg"_s}, {u"png"_s, u"image/png"_s},
        {u"gif"_s, u"image/gif"_s},       {u"webp"_s, u"image/webp"_s}, {u"heic"_s, u"image/heic"_s},
        {u"heif"_s, u"image/heif"_s},     {u"mp4"_s, u"video/mp4"_s},   {u"m4v"_s, u"video/mp4"_s},
        {u"mov"_s, u"video/quicktime"_s}, {u"webm"_s, u"video/webm"_s}, {u"avi"_s, u"video/x-msvideo"_s},
    };
    // The table's keys are lower case to match the lowered extension: "clip.final.MP4" gives "mp4"
    // and so video/mp4, while "photo." and "photo" give an empty extension and the default.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    return types.value(extension, kOctetStream);
}

std::optional<api::MultipartFile> UploadService::toMultipartFile(const PickedFile& file, QString* error) {
    // Only the base name leaves the machine, never the local path.
    const QString fileName = baseFileName(file.path);
    api::MultipartFile part;
    part.fieldName = u"file"_s;
    part.fileName = fileName;
    part.contentType = mimeTypeForName(fileName.isEmpty() ? file.path : fileName);
    // A regular file on disk is passed on by its path and not read here, even when bytes are held
    // as well. An empty path, a folder or a file that is gone falls through to readBytes.
    if (!file.path.isEmpty() && QFileInfo(file.path).isFile()) {
        part.filePath = file.path;
        return part;
    }
    const std::optional<QByteArray> bytes = file.readBytes(error);
    if (!bytes) {
        return std::nullopt;
    }
    part.bytes = *bytes;
    return part;
}

// Parameters are taken by value so that the coroutine's frame owns them while it is suspended; a
// reference to a caller's local could dangle by then.
QCoro::Task<std::optional<QString>> UploadService::upload(QString path,
                                                          std::optional<api::MultipartFile> part,
                                                          QString partError, QString errorTag,
                                                          api::ProgressCallback onSendProgress) {
    if (!part) {
        logError(errorTag, partError);
        co_return std::nullopt;
    }
    api::MultipartForm form;
    form.files.append(std::move(*part));
    const api::ApiResponse<QJsonValue> response =
        co_await m_client.upload(std::move(path), std::move(form), std::move(onSendProgress));
    QString error;
    std::optional<QString> url = urlOf(response, &error);
    if (!error.isEmpty()) {
        logError(errorTag, error);
    }
    co_return url;
}

QCoro::Task<std::optional<QString>> UploadService::uploadAvatar(PickedFile file,
                                                                api::ProgressCallback onSendProgress) {
    QString error;
    std::optional<api::MultipartFile> part = toMultipartFile(file, &error);
    co_return co_await upload(kAvatarPath, std::move(part), error, u"[Upload] Avatar error: "_s,
                              std::move(onSendProgress));
}

QCoro::Task<std::optional<QString>> UploadService::uploadVideo(PickedFile file,
                                                               api::ProgressCallback onSendProgress) {
    QString error;
    std::optional<api::MultipartFile> part = toMultipartFile(file, &error);
    co_return co_await upload(kVideoPath, std::move(part), error, u"[Upload] Video error: "_s,
                              std::move(onSendProgress));
}

QCoro::Task<std::optional<QString>> UploadService::uploadImageData(QByteArray bytes,
                                                                   api::ProgressCallback onSendProgress) {
    api::MultipartFile part;
    part.fieldName = u"file"_s;
    part.fileName = kImageDataName;
    part.contentType = kOctetStream;  // none given: the multipart default
    part.bytes = std::move(bytes);
    co_return co_await upload(kImagePath, std::move(part), QString(), u"[Upload] Image data error: "_s,
                              std::move(onSendProgress));
}

// One running uploadImage and the callers that share it. The answer is kept here rather than
// passed through the flight, so that every caller gets its own copy of it.
struct UploadService::ImageUpload {
    SingleFlight<void> flight;
    // Written before the flight ends, so a caller that has awaited the flight may read it.
    std::optional<QString> url;
};

// Runs as the flight's work. Holding `state` by shared_ptr keeps the place for the answer alive
// even after dispose() has cleared the map.
QCoro::Task<void> UploadService::uploadImageInto(std::shared_ptr<ImageUpload> state, PickedFile file,
                                                 api::ProgressCallback onSendProgress) {
    QString error;
    std::optional<api::MultipartFile> part = toMultipartFile(file, &error);
    state->url = co_await upload(kImagePath, std::move(part), error, u"[Upload] Image error: "_s,
                                 std::move(onSendProgress));
}

QCoro::Task<std::optional<QString>> UploadService::uploadImage(PickedFile file,
                                                               api::ProgressCallback onSendProgress) {
    if (m_disposed) {
        co_return std::nullopt;
    }
    // Built before `file` is moved into the factory below. Name "a.png" with path "/tmp/a.png"
    // gives "image:a.png:/tmp/a.png".
    const QString key = u"image:"_s + file.name + u':' + file.path;
    // Factories live in named locals: g++ 12 destroys a closure temporary of a co_await
    // expression twice.
    if (const std::shared_ptr<ImageUpload> running = m_inFlight.value(key);
        running && running->flight.isRunning()) {
        // A double tap shares the upload already on its way.
        SingleFlight<void>::Factory join;
        // The joining caller's onSendProgress is not used; progress goes to the callback of the
        // call that started the upload.
        co_await running->flight.run(std::move(join));
        // A copy: QCoro moves from any other value given to co_return.
        std::optional<QString> url = running->url;
        co_return url;
    }
    auto state = std::make_shared<ImageUpload>();
    // Stored before the flight starts, so that a second call made while it runs finds it.
    m_inFlight.insert(key, state);
    // The service may be destroyed during the await below; this guard tells so without touching
    // `this`.
    QPointer<UploadService> self(this);
    SingleFlight<void>::Factory factory = [this, state, file = std::move(file),
                                           onSendProgress = std::move(onSendProgress)]() {
        return uploadImageInto(state, file, onSendProgress);
    };
    co_await state->flight.run(std::move(factory));
    // After dispose() the key is gone and value() gives null, which differs from `state`. The
    // comparison also keeps this call from removing an entry that is not its own.
    if (self && m_inFlight.value(key) == state) {
        m_inFlight.remove(key);
    }
    // Copied, not moved out, since callers that joined may still have to read it from the shared
    // state.
    std::optional<QString> url = state->url;
    co_return url;
}

// Dropping the entries does not stop the uploads: each running coroutine holds its own shared_ptr
// to its state and still answers its callers.
void UploadService::dispose() {
    m_disposed = true;
    m_inFlight.clear();
}

const Provider<UploadService> uploadServiceProvider(u"uploadServiceProvider"_s,
                                                    [](ProviderContainer& container) {
                                                        return std::make_unique<UploadService>(
                                                            container.read(apiClientProvider));
                                                    });

}  // namespace zuvaro::app

#include "moc_upload_service.cpp"
