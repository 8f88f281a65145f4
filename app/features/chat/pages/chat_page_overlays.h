#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace zuvaro::app {

// The overlays a page shows above itself: the top toast and the delete burst, on the pages'
// layer of its window (beneath the lock gate, which ends them), and its plain floating bar. It
// keeps them until they end and removes what is left when the page goes.
class ChatPageOverlays : public QObject {
    Q_OBJECT

public:
    // `page` is the page the overlays belong to; they go into its layer (`overlayLayerFor`).
    explicit ChatPageOverlays(QWidget* page, QObject* parent = nullptr);
    ~ChatPageOverlays() override;

    void showTopToast(const QString& text);
    void playDeleteAnimation();
    // 2 s by default; red for failures. A newer bar replaces the one shown.
    void showFloatingSnackBar(const QString& text, bool isError = false, int durationMs = 2000);
    // The toasts and bursts still on screen.
    QList<QWidget*> entries() const;
    // Hides and removes every toast and burst.
    void clear();

private:
    // What ends the entry held by `holder`: out of the list, then gone.
    std::function<void()> endEntry(std::shared_ptr<QPointer<QWidget>> holder);

    QPointer<QWidget> m_page;
    QList<QPointer<QWidget>> _overlayEntries;
    QPointer<QWidget> _floatingSnackBar;
};

}  // namespace zuvaro::app
