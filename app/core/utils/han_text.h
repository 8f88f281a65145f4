#pragma once

#include <QStringView>

namespace zuvaro::app {

// Whether the text holds a unified Han ideograph (U+4E00 to U+9FFF). The one test the app
// uses to tell a Chinese server text from an English one.
bool containsHan(QStringView text);

}  // namespace zuvaro::app
