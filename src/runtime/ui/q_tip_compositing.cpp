#include "runtime/ui/q_tip_compositing.h"

#include <QByteArray>
#include <QGuiApplication>
#include <cstdlib>

#if __has_include(<xcb/xcb.h>) && __has_include(<dlfcn.h>)
#include <QtGui/qguiapplication_platform.h>
#include <dlfcn.h>
#include <xcb/xcb.h>
#define DS_PROBE_X11 1
#endif

namespace {

#ifdef DS_PROBE_X11
// An X server composes windows while a compositing manager owns the
// selection _NET_WM_CM_S<screen>. libxcb is already loaded by Qt's xcb
// platform; its functions are looked up there, so nothing links against it.
bool X11ComposesTranslucency() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return false;
  void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return false;
  auto internAtom = reinterpret_cast<decltype(&xcb_intern_atom)>(dlsym(library, "xcb_intern_atom"));
  auto internAtomReply =
      reinterpret_cast<decltype(&xcb_intern_atom_reply)>(dlsym(library, "xcb_intern_atom_reply"));
  auto selectionOwner =
      reinterpret_cast<decltype(&xcb_get_selection_owner)>(dlsym(library, "xcb_get_selection_owner"));
  auto selectionOwnerReply = reinterpret_cast<decltype(&xcb_get_selection_owner_reply)>(
      dlsym(library, "xcb_get_selection_owner_reply"));
  bool composes = false;
  if (internAtom && internAtomReply && selectionOwner && selectionOwnerReply) {
    // The screen number is the part of DISPLAY after the dot (":0.1"), 0 without one.
    QByteArray screen = qgetenv("DISPLAY");
    const qsizetype colon = screen.lastIndexOf(':');
    const qsizetype dot = screen.indexOf('.', colon < 0 ? 0 : colon);
    screen = dot < 0 ? QByteArray("0") : screen.mid(dot + 1);
    const QByteArray name = "_NET_WM_CM_S" + screen;
    xcb_intern_atom_reply_t* atom = internAtomReply(
        connection, internAtom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
      xcb_get_selection_owner_reply_t* owner =
          selectionOwnerReply(connection, selectionOwner(connection, atom->atom), nullptr);
      composes = owner && owner->owner != XCB_WINDOW_NONE;
      std::free(owner);
    }
    std::free(atom);
  }
  dlclose(library);
  return composes;
}
#endif

}  // namespace

bool ScreenComposesTranslucency() {
  const QString platform = QGuiApplication::platformName();
  if (platform.startsWith(QStringLiteral("wayland")) || platform == QStringLiteral("windows") ||
      platform == QStringLiteral("cocoa")) {
    return true;
  }
#ifdef DS_PROBE_X11
  if (platform == QStringLiteral("xcb")) return X11ComposesTranslucency();
#endif
  return false;  // offscreen, minimal and the like compose nothing
}
