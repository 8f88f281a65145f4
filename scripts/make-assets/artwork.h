#pragma once

#include <QJsonObject>
#include <QString>

// The app's own artwork, drawn from code: each emoji animation from its file name and
// category, each numbered sticker from its pack and number. Deterministic: the same name
// always gives the same file.
namespace artwork {

constexpr int kCanvas = 512;
constexpr int kFrameRate = 30;
constexpr int kFrames = 60;

// `category` is one of: faces, animals, nature, food, activities, gestures, symbols.
QJsonObject emojiAnimation(const QString& file, const QString& category);
QJsonObject stickerAnimation(const QString& pack, int number);

}  // namespace artwork
