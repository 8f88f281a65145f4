#pragma once

#include <QString>

namespace zuvaro::app {

// The failure texts of end-to-end encryption, in the current language.
enum class E2eeText {
    Register,       // the registration was refused
    ReadKey,        // the chat's device keys did not come
    NoDevices,      // the chat lists no device
    NotUpgraded,    // a member has no usable device key
    PackageFailed,  // no envelope for the sender's own device
    Signature,      // MAC mismatch
};

QString e2eeText(E2eeText text);

// A refusal text of the registration or key fetch: trimmed; the two texts of these calls the
// server is known to send become the *register* and *read key* texts of the current language;
// anything else is already localized and stays.
QString localizeE2eeServerMessage(const QString& message);

}  // namespace zuvaro::app
