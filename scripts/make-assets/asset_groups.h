#pragma once

#include <QDir>
#include <QString>

// Picture groups drawn by their own files; each writes its files under the asset folder and
// answers false with the reason in `error` when a file cannot be written.
bool makeBrandPictures(const QDir& root, QString* error);   // brand_assets.cpp
bool makeWalletPictures(const QDir& root, QString* error);  // wallet_assets.cpp
bool makeVipPictures(const QDir& root, QString* error);     // vip_assets.cpp
bool makeRailIcons(const QDir& root, QString* error);       // rail_icons.cpp
bool makeBackgroundPatterns(const QDir& root, QString* error);  // background_patterns.cpp
bool makeAttachmentIcons(const QDir& root, QString* error);     // attachment_icons.cpp
