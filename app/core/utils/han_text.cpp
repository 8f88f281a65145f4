#include "app/core/utils/han_text.h"

namespace zuvaro::app {

bool containsHan(QStringView text) {
    // The range lies inside the BMP, so UTF-16 code units suffice.
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) {
            return true;
        }
    }
    return false;
}

}  // namespace zuvaro::app
