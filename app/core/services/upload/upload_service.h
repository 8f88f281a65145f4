#pragma once

#include "app/core/services/api/http_types.h"
#include "app/core/services/upload/picked_file.h"
#include "framework/state/provider.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

// Uploads a picked avatar, image or video, or a block of image bytes, as a multipart form
// with the one part "file", and answers the URL the server keeps it under, or nothing. No
// operation fails to its caller: refusals and errors give nothing (errors are logged under
// "[Upload] "), and the caller shows its own text. UI thread only.
class UploadService : public QObject {
    Q_OBJECT

public:
    explicit UploadService(api::ApiClient& client, QObject* parent = nullptr);
    ~UploadService() override;

    // "/upload/avatar", "/upload/image", "/upload/video". `onSendProgress` sees the bytes go out.
    QCoro::Task<std::optional<QString>> uploadAvatar(PickedFile file,
                                                     api::ProgressCallback onSendProgress = {});
    // A second call for the same picked file while one runs shares that upload and its
    // answer instead of sending the file again. Nothing once disposed.
    QCoro::Task<std::optional<QString>> uploadImage(PickedFile file,
                                                    api::ProgressCallback onSendProgress = {});
    QCoro::Task<std::optional<QString>> uploadVideo(PickedFile file,
                                                    api::ProgressCallback onSendProgress = {});
    // Bytes of a picture (a video's thumbnail) as "video_thumb.jpg" to "/upload/image".
    QCoro::Task<std::optional<QString>> uploadImageData(QByteArray bytes,
                                                        api::ProgressCallback onSendProgress = {});

    // Refuses every later uploadImage; uploads already running go on.
    void dispose();
    bool isDisposed() const { return m_disposed; }
    // Picked files whose uploadImage runs now.
    int inFlightCount() const { return int(m_inFlight.size()); }

    // The content type of a file name by its last extension, "application/octet-stream"
    // for any other or none.
    static QString mimeTypeForName(const QString& name);
    // The form part of a picked file: streamed from disk when the path names a file, else
    // its bytes; the file name is the path's last segment. Nothing, with the reason in
    // `error`, when the bytes cannot be read.
    static std::optional<api::MultipartFile> toMultipartFile(const PickedFile& file, QString* error);

private:
    struct ImageUpload;

    QCoro::Task<void> uploadImageInto(std::shared_ptr<ImageUpload> state, PickedFile file,
                                      api::ProgressCallback onSendProgress);
    QCoro::Task<std::optional<QString>> upload(QString path, std::optional<api::MultipartFile> part,
                                               QString partError, QString errorTag,
                                               api::ProgressCallback onSendProgress);

    api::ApiClient& m_client;
    bool m_disposed = false;
    // Keys of the uploadImage calls now running.
    QHash<QString, std::shared_ptr<ImageUpload>> m_inFlight;
};

// The container's UploadService over its REST client; dropping the provider disposes it.
extern const Provider<UploadService> uploadServiceProvider;

}  // namespace zuvaro::app
