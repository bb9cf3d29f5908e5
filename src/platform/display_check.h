#pragma once

namespace torvel {

// Whether a Qt program can show its windows: DISPLAY or WAYLAND_DISPLAY names a display, or the
// platform chosen (the -platform argument before QT_QPA_PLATFORM, as Qt takes them) is one that
// draws without a display (offscreen, minimal, vnc, linuxfb, eglfs...). A list ("wayland;xcb")
// works when any of its platforms does. Each argument as the environment holds it; null when unset.
bool displayAvailable(const char* display, const char* waylandDisplay, const char* qpaPlatform,
                      const char* platformArgument);

// The check each program makes before it creates its application object, which would abort the
// process (and leave a core dump) without a display: false after one line on stderr that says so.
bool requireDisplay(const char* program, int argc, char** argv);

} // namespace torvel
