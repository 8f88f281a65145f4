#include "app/features/auth/avatar_image_picker.h"

#include "app/core/i18n/pick_text.h"

#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

#include <QCoroSignal>

namespace zuvaro::app {

AvatarImagePicker::~AvatarImagePicker() = default;

namespace {

// The photo folder first, images only, no size or quality limits.
class DialogImagePicker final : public AvatarImagePicker {
public:
    QCoro::Task<std::optional<QString>> pickImage(QWidget* parent) override {
        QPointer<QFileDialog> dialog =
            new QFileDialog(parent,
                            pickText(QStringLiteral("Choose an avatar"), QStringLiteral("选择头像"),
                                     QStringLiteral("選擇頭像")),
                            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                            QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        auto finished = qCoro(dialog.data(), &QDialog::finished);
        const int result = co_await finished;
        std::optional<QString> path;
        if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
            path = dialog->selectedFiles().constFirst();
        }
        co_return path;
    }
};

}  // namespace

const Provider<AvatarImagePicker> avatarImagePickerProvider(QStringLiteral("avatarImagePickerProvider"),
                                                            [](ProviderContainer&) {
                                                                return std::make_unique<DialogImagePicker>();
                                                            });

}  // namespace zuvaro::app
