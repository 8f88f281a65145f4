/*
 * Builds the membership mark of a person from JSON. Both entry points first check that the value
 * is an object and give the shared free summary otherwise; an object goes through one field
 * reader, so they differ only in how the reader over it is made. The hash and the debug text cover
 * the same five fields.
 */
#include "app/features/vip/models/vip_profile_summary.h"

#include "app/core/models/vip_mark.h"
#include "framework/json.h"

#include <QDebug>
#include <QHashFunctions>

namespace zuvaro::app {

namespace {

VipProfileSummary readObject(json::JsonReader& object) {
    VipProfileSummary summary;
    summary.level = vip::readWholeNumber(object, u"level");
    summary.level_name = vip::readText(object, u"level_name");
    summary.is_active = vip::readFlag(object, u"is_active");
    summary.badge = vip::readText(object, u"badge");
    summary.badge_icon = vip::readMediaUrl(object, u"badge_icon");
    return summary;
}

}  // namespace

const VipProfileSummary& VipProfileSummary::freeSummary() {
    // Built on the first call; fromJson() and read() hand out copies of it.
    static const VipProfileSummary summary;
    return summary;
}

VipProfileSummary VipProfileSummary::fromJson(const QJsonValue& value) {
    if (!value.isObject()) {
        return freeSummary();
    }
    json::JsonReader object(value.toObject());
    return readObject(object);
}

VipProfileSummary VipProfileSummary::read(json::JsonReader& reader, QStringView key) {
    // Tested before child() is asked, so an absent key never reaches the field reader.
    if (!reader.json().value(key).isObject()) {
        return freeSummary();
    }
    json::JsonReader object = reader.child(key);
    return readObject(object);
}

size_t qHash(const VipProfileSummary& summary, size_t seed) noexcept {
    return qHashMulti(seed, summary.level, summary.level_name, summary.is_active, summary.badge,
                      summary.badge_icon);
}

QDebug operator<<(QDebug debug, const VipProfileSummary& summary) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "VipProfileSummary(" << summary.level << ", " << summary.level_name << ", "
                    << summary.is_active << ", " << summary.badge << ", " << summary.badge_icon << ')';
    return debug;
}

}  // namespace zuvaro::app
