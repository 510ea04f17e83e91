#include "runtime/ui/q_tip_input_region.h"

#include <QGuiApplication>
#include <QRegion>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <vector>

#if __has_include(<xcb/xcb.h>) && __has_include(<dlfcn.h>)
#include <QtGui/qguiapplication_platform.h>
#include <dlfcn.h>
#include <xcb/xcb.h>
#define DS_INPUT_REGION_X11 1
#endif

namespace {

#ifdef DS_INPUT_REGION_X11
// The X shape extension keeps a window's input shape apart from its bounding
// shape (what Qt's mask sets). Qt's xcb platform has libxcb-shape loaded; its
// request is looked up there, so nothing links against it.
using ShapeRectangles = xcb_void_cookie_t (*)(xcb_connection_t*, uint8_t operation, uint8_t kind,
                                              uint8_t ordering, xcb_window_t, int16_t xOffset,
                                              int16_t yOffset, uint32_t count,
                                              const xcb_rectangle_t* rectangles);
constexpr uint8_t kShapeSet = 0;
constexpr uint8_t kShapeInput = 2;

bool SetX11InputShape(QWidget* window, const QRegion& region) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return false;
  void* shape = dlopen("libxcb-shape.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (!shape) return false;
  void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
  auto rectangles = reinterpret_cast<ShapeRectangles>(dlsym(shape, "xcb_shape_rectangles"));
  auto* extension = static_cast<xcb_extension_t*>(dlsym(shape, "xcb_shape_id"));
  auto flush = xcb ? reinterpret_cast<decltype(&xcb_flush)>(dlsym(xcb, "xcb_flush")) : nullptr;
  auto extensionData =
      xcb ? reinterpret_cast<decltype(&xcb_get_extension_data)>(dlsym(xcb, "xcb_get_extension_data"))
          : nullptr;
  // A request of an extension that the server lacks would end the program's
  // connection; Qt has asked for this one already, so the answer is cached.
  const xcb_query_extension_reply_t* present =
      extension && extensionData ? extensionData(connection, extension) : nullptr;
  bool done = false;
  if (rectangles && flush && present && present->present) {
    const auto id = static_cast<xcb_window_t>(window->winId());
    // In device pixels, as the native window counts them.
    const qreal ratio = window->windowHandle() ? window->windowHandle()->devicePixelRatio() : 1.0;
    std::vector<xcb_rectangle_t> list;
    for (const QRect& rect : region) {
      const QRect scaled(
          QPoint(qRound(rect.left() * ratio), qRound(rect.top() * ratio)),
          QPoint(qRound((rect.right() + 1) * ratio) - 1, qRound((rect.bottom() + 1) * ratio) - 1));
      list.push_back({int16_t(std::clamp(scaled.x(), SHRT_MIN, SHRT_MAX)),
                      int16_t(std::clamp(scaled.y(), SHRT_MIN, SHRT_MAX)),
                      uint16_t(std::clamp(scaled.width(), 0, USHRT_MAX)),
                      uint16_t(std::clamp(scaled.height(), 0, USHRT_MAX))});
    }
    // An empty list makes the window take no press at all, as an empty region says.
    rectangles(connection, kShapeSet, kShapeInput, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
               uint32_t(list.size()), list.data());
    flush(connection);  // in place before the window maps
    done = true;
  }
  if (xcb) dlclose(xcb);
  dlclose(shape);
  return done;
}
#endif

}  // namespace

bool SetWindowInputRegion(QWidget* window, const QRegion& region) {
  const QString platform = QGuiApplication::platformName();
#ifdef DS_INPUT_REGION_X11
  if (platform == QStringLiteral("xcb")) return SetX11InputShape(window, region);
#endif
  if (platform.startsWith(QStringLiteral("wayland"))) {
    // There a window's mask is its input region only; the surface is drawn whole.
    window->winId();
    if (QWindow* handle = window->windowHandle()) {
      handle->setMask(region);
      return true;
    }
  }
  return false;
}
