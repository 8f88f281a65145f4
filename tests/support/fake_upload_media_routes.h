#pragma once

#include <QByteArray>
#include <QString>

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
int failFakeMedia(FakeService& service, const QString& relativePath, int httpStatus = 500);

}  // namespace zuvaro::testing
