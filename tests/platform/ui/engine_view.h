#ifndef VELMORA_TESTS_PLATFORM_UI_ENGINE_VIEW_H
#define VELMORA_TESTS_PLATFORM_UI_ENGINE_VIEW_H

// Tests read a page through the engine's own view inside a WebView (its
// text, its scripts' answers), which the app's code never needs.

#include <QWebEnginePage>
#include <QWebEngineView>

#include "platform/ui/web_view.h"

inline QWebEngineView* engineOf(const WebView* view) {
  return view ? qobject_cast<QWebEngineView*>(view->engineView()) : nullptr;
}

#endif
