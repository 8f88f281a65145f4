/*
 * Opens Qt file dialogs for the channel's calls and answers with the chosen paths.
 * handleMethodCall checks the arguments and gathers them in a DialogRequest, and runDialog builds
 * the dialog from it, waits for it to finish and shapes the answer. Malformed arguments are
 * refused before a dialog is made. While a dialog is up its coroutine is suspended, so the request
 * is held by value, and the dialog and its parent by guarded pointers.
 */
#include "plugins/file_selector/file_selector_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "plugins/method_arguments.h"

#include <QCoro/QCoroSignal>

#include <QAbstractButton>
#include <QCborArray>
#include <QCborMap>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QListView>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QTreeView>

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

namespace {

// Chosen from the method name; it sets the dialog's file mode and the shape of the answer.
enum class Kind { OpenFile, OpenFiles, SavePath, Directory };

// An empty field leaves the dialog's own default in place, except initialDirectory, which then
// becomes the home folder.
struct DialogRequest {
    Kind kind = Kind::OpenFile;
    QStringList nameFilters;
    QString initialDirectory;
    QString confirmButtonText;
    QString suggestedName;
    QString title;
};

// One extension: letters, digits and "_", "-", "+"; anything else would break the filter.
std::optional<QString> cleanExtension(QString extension) {
    // Takes off one leading "*." or ".", so "*.png", ".png" and "png" all give "png". "tar.gz" is
    // refused, because the dot inside it does not pass the pattern.
    if (extension.startsWith(u"*."))
        extension.remove(0, 2);
    else if (extension.startsWith(u'.'))
        extension.remove(0, 1);
    static const QRegularExpression kValid(QStringLiteral("^[A-Za-z0-9_+-]+$"));
    if (!kValid.match(extension).hasMatch())
        return std::nullopt;
    return extension;
}

// nullopt when the groups are malformed.
std::optional<QStringList> nameFilters(const QCborValue& groups) {
    // Absent groups are valid and mean no filter at all, unlike nullopt, which makes the caller
    // refuse the call.
    if (groups.isUndefined() || groups.isNull())
        return QStringList();
    if (!groups.isArray())
        return std::nullopt;
    QStringList filters;
    for (const QCborValue& group : groups.toArray()) {
        if (!group.isMap())
            return std::nullopt;
        const QCborMap map = group.toMap();
        const QCborValue label = map.value(QStringLiteral("label"));
        const QCborValue extensions = map.value(QStringLiteral("extensions"));
        if (!(label.isString() || label.isUndefined() || label.isNull()))
            return std::nullopt;
        if (!(extensions.isArray() || extensions.isUndefined() || extensions.isNull()))
            return std::nullopt;
        QStringList patterns;
        for (const QCborValue& extension : extensions.toArray()) {
            if (!extension.isString())
                return std::nullopt;
            // An extension that cannot be used is skipped without failing the call; only one that
            // is not text makes the groups malformed.
            if (const std::optional<QString> clean = cleanExtension(extension.toString()))
                patterns.append(u"*." + *clean);
        }
        // A group without usable extensions matches every file, so that it stays selectable.
        if (patterns.isEmpty())
            patterns.append(QStringLiteral("*"));
        const QString text = label.toString().trimmed();
        const QString joined = patterns.join(u' ');
        // The label "Images" with "png" and ".jpg" gives "Images (*.png *.jpg)"; without a label
        // the filter is "*.png *.jpg".
        filters.append(text.isEmpty() ? joined : text + u" (" + joined + u')');
    }
    return filters;
}

// The application's style sheet draws every push button as its filled, primary action; the
// dialog's dismissing buttons take the text look the client's own dialogs give them, so that the confirming
// one stands out.
void markSecondaryButtons(QFileDialog* dialog) {
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QDialogButtonBox::RejectRole) {
                button->setProperty("buttonStyle", QStringLiteral("text"));
                // The dialog has polished its buttons already; the sheet reads the mark again.
                button->style()->unpolish(button);
                button->style()->polish(button);
            }
        }
    }
}

// Qt's own dialog opens small: its side bar cut the names of its places ("tmp.o…", "Compu…")
// and its file list the type and date columns. The dialog takes a size that leaves them room,
// within its window; the side bar follows its places and the two columns their texts.
void giveTheViewsRoom(QFileDialog* dialog) {
    // In a window of 800 by 600 the limit is 720 by 540, and the dialog takes that size. The
    // dialog's minimum size hint is applied last, so it wins over the window's limit.
    QSize size(900, 560);
    if (const QWidget* window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr)
        size = size.boundedTo(window->size() * 0.9);
    dialog->resize(size.expandedTo(dialog->minimumSizeHint()));
    // The views are found by the object names Qt's own dialog gives them; one that is not found is
    // left out.
    if (auto* files = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        for (const int column : {2, 3})
            files->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    if (!sidebar || !sidebar->model())
        return;
    const int widthOfDialog = dialog->width();
    const auto fit = [sidebar, widthOfDialog] {
        const QAbstractItemModel* places = sidebar->model();
        int widest = 0;
        for (int row = 0; row < places->rowCount(); ++row) {
            widest = qMax(widest, sidebar->fontMetrics().horizontalAdvance(
                                      places->index(row, 0).data(Qt::DisplayRole).toString()));
        }
        // The splitter gives the side bar no less than its widest place needs, up to two fifths
        // of the dialog.
        const int wanted = widest + sidebar->iconSize().width() + 24 + 2 * sidebar->frameWidth();
        // With a widest name of 150, icons of 16 and a frame of 1, wanted is 150 + 16 + 24 + 2 =
        // 192. A dialog 900 wide caps it at 360.
        sidebar->setMinimumWidth(qMin(wanted, widthOfDialog * 2 / 5));
    };
    QAbstractItemModel* places = sidebar->model();
    // The places can change after this function returns, so the width is worked out again each
    // time. With the side bar as context, the connections end when it is destroyed, and fit never
    // uses a dead pointer.
    QObject::connect(places, &QAbstractItemModel::rowsInserted, sidebar, fit);
    QObject::connect(places, &QAbstractItemModel::dataChanged, sidebar, fit);
    QObject::connect(places, &QAbstractItemModel::modelReset, sidebar, fit);
    fit();
}

QCoro::Task<MethodResult> runDialog(QPointer<QWidget> parent, DialogRequest request) {
    QPointer<QFileDialog> dialog = new QFileDialog(parent.data());
    // The button marking and the view sizing below work on the dialog's child widgets, which a
    // native dialog would not provide.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    switch (request.kind) {
        case Kind::OpenFile:
            dialog->setFileMode(QFileDialog::ExistingFile);
            break;
        case Kind::OpenFiles:
            dialog->setFileMode(QFileDialog::ExistingFiles);
            break;
        case Kind::SavePath:
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            // AnyFile accepts a name that does not exist yet, as saving a new file needs.
            dialog->setFileMode(QFileDialog::AnyFile);
            break;
        case Kind::Directory:
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly);
            break;
    }
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    // Never the folder the program was started from: the home folder unless told otherwise.
    if (!request.initialDirectory.isEmpty() && QFileInfo(request.initialDirectory).isDir())
        dialog->setDirectory(request.initialDirectory);
    else
        dialog->setDirectory(QDir::homePath());
    markSecondaryButtons(dialog);
    if (!request.confirmButtonText.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.confirmButtonText);
    // Selected after the folder is set, because a bare name is meant for the folder on show.
    if (!request.suggestedName.isEmpty())
        dialog->selectFile(request.suggestedName);
    if (!request.title.isEmpty())
        dialog->setWindowTitle(request.title);

    giveTheViewsRoom(dialog);

    // open(), not exec(): the event loop keeps running while the dialog is up.
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // A dialog destroyed with its window never finishes, so the call is simply dropped.
    const QStringList files = dialog ? dialog->selectedFiles() : QStringList();
    // The dialog does not delete itself on closing. Deletion is deferred because this coroutine
    // may be resumed from within the dialog's own finished signal.
    if (dialog)
        dialog->deleteLater();
    const bool accepted = result == QDialog::Accepted && !files.isEmpty();

    // A cancelled openFiles answers an empty list, while the kinds that give one path answer null.
    if (request.kind == Kind::OpenFiles)
        co_return MethodResult::success(QCborArray::fromStringList(accepted ? files : QStringList()));
    if (!accepted)
        co_return MethodResult::success(QCborValue(nullptr));
    co_return MethodResult::success(files.first());
}

}  // namespace

FileSelectorPlugin::FileSelectorPlugin(engine::PluginRegistrar* registrar, QObject* parent)
    : ChannelPlugin(registrar, parent) {}

QCoro::Task<MethodResult> FileSelectorPlugin::handleMethodCall(MethodCall call) {
    DialogRequest request;
    if (call.method == u"openFile")
        request.kind = Kind::OpenFile;
    else if (call.method == u"openFiles")
        request.kind = Kind::OpenFiles;
    else if (call.method == u"getSavePath")
        request.kind = Kind::SavePath;
    else if (call.method == u"getDirectoryPath")
        request.kind = Kind::Directory;
    else
        co_return MethodResult::notImplemented();

    const QCborValue& args = call.arguments;
    // toMap gives an empty map for anything that is not one, so the lookups are harmless until the
    // type check below refuses such arguments.
    const QCborMap map = args.toMap();
    // Tells absent from wrong: a missing or null key gives an empty text, a value of another type
    // gives nullopt.
    const auto optionalText = [&map](const QString& key) -> std::optional<QString> {
        const QCborValue value = map.value(key);
        if (value.isUndefined() || value.isNull())
            return QString();
        if (!value.isString())
            return std::nullopt;
        return value.toString();
    };
    if (!(args.isMap() || args.isUndefined() || args.isNull()))
        co_return invalidArgument(QStringLiteral("The arguments must be a map"));

    const auto initialDirectory = optionalText(QStringLiteral("initialDirectory"));
    const auto confirmButtonText = optionalText(QStringLiteral("confirmButtonText"));
    const auto suggestedName = optionalText(QStringLiteral("suggestedName"));
    const auto title = optionalText(QStringLiteral("title"));
    if (!initialDirectory || !confirmButtonText || !suggestedName || !title)
        co_return invalidArgument(QStringLiteral(
            "\"initialDirectory\", \"confirmButtonText\", \"suggestedName\" and \"title\" must be text"));
    request.initialDirectory = *initialDirectory;
    request.confirmButtonText = *confirmButtonText;
    request.title = *title;
    // "../notes.txt" becomes "notes.txt", and "docs/" becomes empty, which preselects nothing. The
    // other kinds check that suggestedName is text but do not use it.
    if (request.kind == Kind::SavePath)
        request.suggestedName = QFileInfo(*suggestedName).fileName();  // a name, never a path
    // A folder dialog has no use for file filters, so its acceptedTypeGroups are not even checked.
    if (request.kind != Kind::Directory) {
        const std::optional<QStringList> filters =
            nameFilters(map.value(QStringLiteral("acceptedTypeGroups")));
        if (!filters)
            co_return invalidArgument(
                QStringLiteral("\"acceptedTypeGroups\" must be a list of {label, extensions: [text]}"));
        request.nameFilters = *filters;
    }
    co_return co_await runDialog(registrar()->window(), std::move(request));
}

void registerFileSelectorPlugin(engine::PluginRegistrar* registrar) {
    // The engine is the parent and owns the plug-in; the base constructor has already set the
    // channel's handler, so the pointer need not be kept.
    new FileSelectorPlugin(registrar, registrar->engine());
}

}  // namespace zuvaro::plugins

#include "moc_file_selector_plugin.cpp"
