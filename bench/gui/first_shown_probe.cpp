// first_shown_probe TITLE PROGRAM [ARGUMENTS...]: starts PROGRAM and watches the
// X display (DISPLAY) for the first mapping of a top-level window whose name is
// TITLE. Prints "shown_ms <milliseconds from the start to that mapping>",
// "pid <the program's process id>" and "window <its window id>", and leaves
// the program running, its standard streams on /dev/null. The same
// detector, outside the process, serves every program it times. Exits 1, the
// program killed, when no such window shows within 20 s.
//
// Meant for a display without a window manager (Xvfb), where a top-level
// window's mapping is seen as a MapNotify on the root window.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

std::string Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
      nullptr);
  std::string value;
  if (reply) {
    value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                 size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TITLE PROGRAM [ARGUMENTS...]\n", argv[0]);
    return 2;
  }
  const std::string title = argv[1];
  // A server busy with clients that just went may turn a connection away:
  // the probe tries again for a while. This is before the clock starts.
  xcb_connection_t* connection = nullptr;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (connection) xcb_disconnect(connection);
    connection = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(connection)) break;
    usleep(20'000);
  }
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "first_shown_probe: no X display\n");
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
  const xcb_atom_t netName = Atom(connection, "_NET_WM_NAME");
  // A round trip: the mask is in place before the program starts.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    // The program's streams are not the probe's: a caller reading the
    // probe's figures must not wait for the program to end.
    const int probeErrors = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execvp(argv[2], argv + 2);
    if (probeErrors >= 0) dprintf(probeErrors, "first_shown_probe: cannot run %s\n", argv[2]);
    _exit(127);
  }

  const auto deadline = start + std::chrono::seconds(20);
  pollfd watch{xcb_get_file_descriptor(connection), POLLIN, 0};
  while (std::chrono::steady_clock::now() < deadline) {
    xcb_generic_event_t* event = xcb_poll_for_event(connection);
    if (!event) {
      if (xcb_connection_has_error(connection)) break;
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        std::fprintf(stderr, "first_shown_probe: the program ended before its window showed\n");
        return 1;
      }
      poll(&watch, 1, 5);
      continue;
    }
    if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
      const auto shownAt = std::chrono::steady_clock::now();
      const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
      if (Property(connection, window, netName) == title ||
          Property(connection, window, XCB_ATOM_WM_NAME) == title) {
        std::printf("shown_ms %.3f\npid %d\nwindow %u\n",
                    std::chrono::duration<double, std::milli>(shownAt - start).count(), int(child),
                    unsigned(window));
        std::fflush(stdout);
        std::free(event);
        xcb_disconnect(connection);
        return 0;
      }
    }
    std::free(event);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  std::fprintf(stderr, "first_shown_probe: no window named %s showed\n", title.c_str());
  return 1;
}
