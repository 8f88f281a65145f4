#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace zuvaro::app {

// What a share gave: nothing on success, or the reason it failed.
struct ShareResult {
    std::optional<QString> failure;

    bool ok() const { return !failure; }
    static ShareResult success() { return {}; }
    static ShareResult failed(QString reason) { return {std::move(reason)}; }
    friend bool operator==(const ShareResult&, const ShareResult&) = default;
};

// Hands a text to the host's share sheet over the "share" channel. The desktop has no share
// sheet of its own, so the host shows the text in a small window with a copy button; its two
// labels go along in the current language, as the host has no texts of its own. A file is shown
// in the file manager.
namespace ShareService {

inline constexpr QStringView kChannel = u"share";

// {"text", "subject", "origin": {"x", "y", "width", "height"} or null, "copyLabel",
// "closeLabel"}; success once the host answers true. An error reply, another answer or no
// plug-in is a failure. Never throws.
QCoro::Task<ShareResult> shareText(QString text, QString subject, std::optional<QRect> origin);

// {"path"}: the host shows the file in the file manager (its folder when no file manager
// answers); whether that worked. Never throws; failures are false.
QCoro::Task<bool> shareFile(QString path);

// {"paths", "mimeType", "text", "copyLabel", "closeLabel"}: the host shows the first file as
// shareFile does and the text as shareText does, and answers true once both are handed over.
// An error reply, another answer or no plug-in is a failure. Never throws.
QCoro::Task<ShareResult> shareFiles(QStringList paths, QString mimeType, QString text);

}  // namespace ShareService

}  // namespace zuvaro::app
