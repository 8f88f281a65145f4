#pragma once
// What the user, channel and group profile screens share besides the grouped-list views: the
// fallback names, the count and arrow ends of a row, the colours of their marks, the feedback
// bars, the confirmation dialog and the closing of the desktop panel.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QObject;
class QWidget;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class OfficialIdsNotifier;

// The material colours the screens mark rows with.
QColor profileRed();     // 0xFFF44336
QColor profileOrange();  // 0xFFFF9800
QColor profileGreen();   // 0xFF4CAF50
QColor profileGrey();    // 0xFF9E9E9E

// Gives a label its text colour, over the application's style sheet as well.
void setProfileTextColor(QLabel* label, const QColor& color);

// Where a label's font starts before its size and weight are set: a default font, or the one the
// label takes from `parent` (a style or font set on the parent carries over).
enum class ProfileLabelFont { fresh, inherited };
// A plain-text label at `pixelSize` and `weight` in `color`.
QLabel* profileLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                     QWidget* parent, ProfileLabelFont base = ProfileLabelFont::fresh);

// Keeps `ids` at the notifier's list (empty while it has none) and calls `changed` after each
// later update. `ids` belongs to `owner`; the link goes with it.
void followOfficialIds(QObject* owner, OfficialIdsNotifier& notifier, QStringList& ids,
                       std::function<void()> changed);

// The trimmed name, else "User" / "用户" / "用戶".
QString fallbackUserName(const std::optional<QString>& name);
// The trimmed name, else "This user" / "该用户" / "該用戶".
QString fallbackThisUserName(const std::optional<QString>& name);

// The end of a count row: the count in grey at 17 px, a 6 px gap and a 22 px chevron in
// 0xFFBDBDBD. The label holding the count is named "countText".
QWidget* buildCountTrailing(const QString& count, QWidget* parent = nullptr);
// The group copy: the count in a fully rounded pill at least 26 wide (semibold 13.5), then the
// chevron. `ProfileListStyle::user` gives the plain count above.
enum class ProfileListStyle;
QWidget* buildCountTrailing(const QString& count, ProfileListStyle style, QWidget* parent = nullptr);
// The chevron alone.
QWidget* buildArrowTrailing(QWidget* parent = nullptr);

// The feedback bars of these screens: only the text, on the window's page area.
struct ProfileBar {
    bool red = false;       // a failure: 0xFFE53935
    bool floating = false;  // above the content rather than along the bottom edge
    std::chrono::milliseconds duration{4000};
};
void showProfileBar(QWidget* context, const QString& text, ProfileBar look = {});

// A two-button confirmation opened without a nested event loop, owned by `parent` (it goes
// with the screen): true only when the confirm button closed it; Cancel, a click outside or
// the window closing answer false. `confirmColor` colours the confirm button's text.
QCoro::Task<bool> confirmProfileAction(QWidget* parent, QString title, QString text, QString cancelText,
                                       QString confirmText, QColor confirmColor);

// The desktop shell's right-hand panel set to none.
void closeDesktopProfilePanel(ProviderContainer& container);

}  // namespace zuvaro::app
