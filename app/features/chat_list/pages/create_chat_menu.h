#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ModalBottomSheet;

// One entry of the create menu: its mark, accent, texts and what a tap does (after the menu
// was told to close).
struct CreateOption {
    enum class Icon { search, group, campaign, qrScanner };

    Icon icon = Icon::search;
    QColor accent;
    QString title;
    QString subtitle;
    QString objectName;
    std::function<void()> onTap;
};

// A list tile of the create menu: a 44-px rounded square in the accent at 15 % with the mark in
// the accent, the title in medium weight and the subtitle in 13-px secondary text.
class CreateOptionTile : public QWidget {
    Q_OBJECT

public:
    static constexpr int kIconBox = 44;

    CreateOptionTile(const CreateOption& option, bool dark, QWidget* parent = nullptr);
    const QString& title() const { return m_title; }

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_title;
};

// The chat list's create menu: a modal bottom sheet over `page` with "Search Users", "New
// Group", "New Channel" and "Scan QR Code". Each entry closes the menu first; a create sheet
// opens 80 ms later, only while `page` still exists and is shown. Whatever closes the menu,
// floatingNavHiddenProvider goes back to false while `page` exists.
class CreateChatMenu {
public:
    static constexpr std::chrono::milliseconds kFollowUpDelay{80};

    CreateChatMenu() = delete;

    // The entries in their order, for `page` (whose container and language they use).
    static QList<CreateOption> options(ProviderContainer& container, QWidget* page,
                                       const std::function<void()>& closeMenu);
    // Opens the menu; the returned sheet deletes itself once closed.
    static ModalBottomSheet* show(ProviderContainer& container, QWidget* page);
};

}  // namespace zuvaro::app
