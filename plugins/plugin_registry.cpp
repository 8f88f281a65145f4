#include "plugins/plugin_registry.h"

#include "engine/engine.h"
#include "plugins/audio_player/audio_player_plugin.h"
#include "plugins/audio_recorder/audio_recorder_plugin.h"
#include "plugins/connectivity/connectivity_plugin.h"
#include "plugins/file_selector/file_selector_plugin.h"
#include "plugins/gallery_saver/gallery_saver_plugin.h"
#include "plugins/geolocation/geolocation_plugin.h"
#include "plugins/hotkey/hotkey_plugin.h"
#include "plugins/local_auth/local_auth_plugin.h"
#include "plugins/notifications/notifications_plugin.h"
#include "plugins/pasteboard/pasteboard_plugin.h"
#include "plugins/permissions/permissions_plugin.h"
#include "plugins/screen_retriever/screen_retriever_plugin.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "plugins/share/share_plugin.h"
#include "plugins/tray/tray_plugin.h"
#include "plugins/unimplemented_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "plugins/webview/webview_plugin.h"
#include "plugins/window_manager/window_manager_plugin.h"

namespace zuvaro::plugins {

namespace {

// The order is part of the host's contract: plug-ins register one after the other, as listed.
constexpr NativePlugin kNativePlugins[] = {
    {u"media_engine", &registerUnimplementedPlugin},  // real-time audio and video engine
    {u"audio_player", &registerAudioPlayerPlugin},
    {u"connectivity", &registerConnectivityPlugin},
    {u"file_drop", &registerUnimplementedPlugin},  // files dropped onto the window
    {u"emoji_picker", &registerUnimplementedPlugin},
    {u"file_selector", &registerFileSelectorPlugin},
    {u"push_core", &registerUnimplementedPlugin},  // push service; never initialised on the desktop
    {u"secure_storage", &registerSecureStoragePlugin},
    {u"webrtc", &registerUnimplementedPlugin},
    {u"gallery_saver", &registerGallerySaverPlugin},  // saves into the photo album
    {u"geolocation", &registerGeolocationPlugin},
    {u"hotkeys", &registerHotkeyPlugin},  // active only while a window of ours is active
    {u"media_engine_bridge", &registerUnimplementedPlugin},
    {u"object_database", &registerUnimplementedPlugin},  // native library of the embedded database
    {u"room_client", &registerUnimplementedPlugin},      // real-time room client
    {u"local_auth", &registerLocalAuthPlugin},           // biometric authentication
    {u"pasteboard", &registerPasteboardPlugin},
    {u"permissions", &registerPermissionsPlugin},
    {u"audio_recorder", &registerAudioRecorderPlugin},
    {u"screen_retriever", &registerScreenRetrieverPlugin},
    {u"share", &registerSharePlugin},  // shows the text with a copy button; shows a file in the file manager
    {u"speech_to_text", &registerUnimplementedPlugin},
    {u"tray", &registerTrayPlugin},  // system tray icon and menu
    {u"url_launcher", &registerUrlLauncherPlugin},
    {u"webview", &registerWebViewPlugin},
    {u"window_manager", &registerWindowManagerPlugin},
    {u"notifications", &registerNotificationsPlugin},  // desktop toasts over the session bus
};

}  // namespace

std::span<const NativePlugin> nativePlugins() {
    return kNativePlugins;
}

void registerNativePlugins(engine::Engine* engine) {
    for (const NativePlugin& plugin : kNativePlugins)
        plugin.registerPlugin(engine->registrarForPlugin(plugin.name.toString()));
}

}  // namespace zuvaro::plugins
