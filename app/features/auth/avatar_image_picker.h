#pragma once

#include "framework/state/provider.h"

#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace zuvaro::app {

// Picks an image file for a new avatar: the path, or none when the user gave up. The app asks
// the file-dialog plug-in through ImagePicker, without limits; tests give their own.
class AvatarImagePicker {
public:
    virtual ~AvatarImagePicker();
    virtual QCoro::Task<std::optional<QString>> pickImage(QWidget* parent) = 0;
};

extern const Provider<AvatarImagePicker> avatarImagePickerProvider;

}  // namespace zuvaro::app
