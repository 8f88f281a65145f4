/*
 * Maps a membership level to its class and gives each class its ink, label, glyph and packaged
 * picture. The pictures sit in one table shared by the whole process: vipAssetPicture fills it on
 * first request and clearVipAssetPictures empties it.
 */
#include "app/features/vip/widgets/vip_mark_style.h"

#include "app/features/vip/widgets/vip_glyphs.h"
#include "app/shared/views/media_source_policy.h"

#include <QHash>
#include <QImageReader>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

QHash<int, QPixmap>& pictures() {
    static QHash<int, QPixmap> loaded;
    return loaded;
}

}  // namespace

VipClass vipClassOf(qint64 level) {
    if (level < 1) {
        return VipClass::none;
    }
    return level == 1 ? VipClass::vip : VipClass::svip;
}

// Anything but SVIP gets the VIP ink, `none` included, so callers must rule out `none` themselves.
QColor vipInkColor(VipClass vipClass) {
    return QColor::fromRgba(vipClass == VipClass::svip ? 0xFF6A4310 : 0xFF36536F);
}

QString vipAssetPath(VipClass vipClass) {
    switch (vipClass) {
        case VipClass::none:
            return {};
        case VipClass::vip:
            return u"assets/images/vip_badges/vip.png"_s;
        case VipClass::svip:
            return u"assets/images/vip_badges/svip.png"_s;
    }
    return {};
}

QString vipDefaultLabel(VipClass vipClass) {
    return vipClass == VipClass::svip ? u"SVIP"_s : u"VIP"_s;
}

void paintVipGlyph(QPainter& painter, VipClass vipClass, const QRectF& box, const QColor& color) {
    if (vipClass == VipClass::none || box.isEmpty()) {
        return;
    }
    // Save and restore keep the caller's pen, brush and render hints as they were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(vipClass == VipClass::svip ? vip_glyphs::diamond(box) : vip_glyphs::medal(box));
    painter.restore();
}

QPixmap vipAssetPicture(VipClass vipClass) {
    if (vipClass == VipClass::none) {
        return {};
    }
    auto it = pictures().find(int(vipClass));
    // A failed read is stored too, as a null pixmap, so a missing file is tried once and not at
    // each paint; only clearVipAssetPictures leads to another try.
    if (it == pictures().end()) {
        // Through the media gate: the asset must be a regular file inside the asset folder.
        QPixmap picture;
        const MediaSourceDecision decision = MediaSourcePolicy::decide(vipAssetPath(vipClass));
        if (decision.isAllowed() && decision.source->kind == MediaSource::Kind::file) {
            QImageReader reader(decision.source->location);
            picture = QPixmap::fromImage(reader.read());
        }
        // Takes the iterator that insert returns, because the old one is the end of the table and
        // must not be dereferenced.
        it = pictures().insert(int(vipClass), picture);
    }
    return *it;
}

void clearVipAssetPictures() {
    pictures().clear();
}

}  // namespace zuvaro::app
