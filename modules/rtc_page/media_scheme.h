#pragma once

// Included only by the modules that link Qt WebEngine.

#include "modules/rtc_page/rtc_page_module.h"

#include <QWebEngineUrlScheme>

namespace zuvaro::modules {

// Registers the media scheme as secure and local, once, before this process makes any web-engine
// object: each module that links Qt WebEngine calls it when it loads, so whichever loads first
// registers it in time.
inline void registerMediaScheme() {
    const QByteArray name(kMediaScheme);
    if (QWebEngineUrlScheme::schemeByName(name).name() == name)
        return;
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

}  // namespace zuvaro::modules
