/*
 * Turns a profile icon into a picture in two steps: profileGlyph picks the application glyph for
 * the enum value, and profileIconPixmap passes that glyph to glyphPixmap with the colour, size and
 * pixel ratio unchanged. No state is kept here, so a caller whose colour or screen changes has to
 * ask for a new pixmap.
 */
#include "app/features/profile/common/profile_icons.h"

namespace zuvaro::app {

// The switch has no default on purpose of checking: a compiler that warns about unhandled
// enumerators can then point at a ProfileIcon added without a case.
AppGlyph profileGlyph(ProfileIcon icon) {
    switch (icon) {
        case ProfileIcon::back:
            return AppGlyph::chevronLeft;
        case ProfileIcon::more:
            return AppGlyph::moreHorizontal;
        case ProfileIcon::chat:
            return AppGlyph::chatBubble;
        case ProfileIcon::phone:
            return AppGlyph::phone;
        case ProfileIcon::videoCamera:
            return AppGlyph::videoCamera;
        case ProfileIcon::search:
            return AppGlyph::search;
        case ProfileIcon::photo:
            return AppGlyph::photo;
        case ProfileIcon::link:
            return AppGlyph::link;
        case ProfileIcon::file:
            return AppGlyph::file;
        case ProfileIcon::mic:
            return AppGlyph::mic;
        case ProfileIcon::group:
            return AppGlyph::group;
        case ProfileIcon::bell:
            return AppGlyph::bell;
        case ProfileIcon::bellOff:
            return AppGlyph::bellOff;
        case ProfileIcon::sweep:
            return AppGlyph::sweep;
        case ProfileIcon::block:
            return AppGlyph::block;
        case ProfileIcon::lockOpen:
            return AppGlyph::lockOpen;
        case ProfileIcon::report:
            return AppGlyph::report;
        case ProfileIcon::qrCode:
            return AppGlyph::qrCode;
        case ProfileIcon::person:
            return AppGlyph::person;
        case ProfileIcon::atSign:
            return AppGlyph::atSign;
        case ProfileIcon::tag:
            return AppGlyph::tag;
        case ProfileIcon::edit:
            return AppGlyph::edit;
        case ProfileIcon::share:
            return AppGlyph::share;
        case ProfileIcon::personCheck:
            return AppGlyph::personCheck;
        case ProfileIcon::cross:
            return AppGlyph::close;
        case ProfileIcon::check:
            return AppGlyph::check;
        case ProfileIcon::checkCircle:
            return AppGlyph::checkCircle;
        case ProfileIcon::alertCircle:
            return AppGlyph::alertCircle;
        case ProfileIcon::chevron:
            return AppGlyph::chevronRight;
    }
    // Reached by a value outside the enumerators, such as one cast from an integer. Each
    // enumerator returns above.
    return AppGlyph::close;
}

// The ratio defaults to 1.0, so a widget on a scaled screen passes its own devicePixelRatioF, as
// chevronLabel does in the profile kit.
QPixmap profileIconPixmap(ProfileIcon icon, const QColor& color, int size, qreal devicePixelRatio) {
    return glyphPixmap(profileGlyph(icon), color, size, devicePixelRatio);
}

}  // namespace zuvaro::app
