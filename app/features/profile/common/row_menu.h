#pragma once
// What the announcement and scheduled message lists share: the small menu of a row's "more"
// button, their feedback bars and the spacing of a repeated read.

#include <QColor>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QMenu;
class QObject;
class QWidget;

namespace zuvaro::app {

struct RowMenuEntry {
    QString value;  // the action's data and the row's object name ("edit", "delete")
    QString label;
    bool red = false;
    bool enabled = true;
};

// A menu of 48-high entries under `anchor`; `onChoice` gets the chosen entry's value. The menu
// deletes itself once closed. Named "rowMenu".
QMenu* showRowMenu(QWidget* anchor, const QList<RowMenuEntry>& entries,
                   std::function<void(QString)> onChoice);

// The plain bar of these lists: red for a failure, green (0xFF4FAE4E) for a success, none for
// a notice.
enum class NoticeLook { plain, failure, success };
void showNoticeBar(QWidget* context, const QString& text, NoticeLook look);

// The REST client answers a read repeated within 300 ms with the answer the first one got, so
// a read meant to see a change just made would see the old state. Waits out what is left of
// that time since `*lastStartUs` (a read of the same address) and notes the new start; false
// when `context` went meanwhile, and then nothing of it (nor `lastStartUs`) may be touched.
QCoro::Task<bool> spaceRepeatedRead(QObject* context, std::optional<qint64>* lastStartUs);

}  // namespace zuvaro::app
