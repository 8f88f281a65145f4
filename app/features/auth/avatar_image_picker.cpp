/*
 * Supplies the app's avatar picker, which passes the request on to ImagePicker and is built
 * through a provider so that callers depend only on the abstract class.
 */
#include "app/features/auth/avatar_image_picker.h"

#include "app/shared/utils/image_picker.h"

namespace zuvaro::app {

AvatarImagePicker::~AvatarImagePicker() = default;

namespace {

// The file-dialog plug-in, images only, no size or quality limits.
class DialogImagePicker final : public AvatarImagePicker {
public:
    // The parent widget is not used. An empty optional from ImagePicker is handed on unchanged.
    QCoro::Task<std::optional<QString>> pickImage(QWidget*) override {
        std::optional<QString> path = co_await ImagePicker::pickImage();
        co_return path;
    }
};

}  // namespace

const Provider<AvatarImagePicker> avatarImagePickerProvider(QStringLiteral("avatarImagePickerProvider"),
                                                            [](ProviderContainer&) {
                                                                return std::make_unique<DialogImagePicker>();
                                                            });

}  // namespace zuvaro::app
