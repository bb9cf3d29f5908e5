/*
 * Decides whether a Qt program can open its windows: the -platform argument, else QT_QPA_PLATFORM,
 * is read as a ';' list, and any entry that draws without a display server is enough; failing
 * that, DISPLAY or WAYLAND_DISPLAY must be non-empty. requireDisplay gathers those inputs from the
 * environment and argv and prints one line when none is usable.
 */
#include "display_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace torvel {
namespace {

// Null and empty both count as unset.
bool set(const char* value) { return value && *value; }

// The platforms that open a connection to a display server; every other one draws on its own.
bool needsDisplay(std::string_view name)
{
    // The prefix match also takes names such as "wayland-egl".
    return name == "xcb" || name.substr(0, 7) == "wayland";
}

// A platform list as Qt reads it: names separated by ';', each with ':' and its options.
bool anyWithoutDisplay(std::string_view spec)
{
    while (!spec.empty()) {
        const std::size_t end = spec.find(';');
        std::string_view entry = spec.substr(0, end);
        // Options after ':' are dropped, so "vnc:size=800x600" is judged as "vnc"; empty entries,
        // as in "xcb;;", are skipped.
        entry = entry.substr(0, entry.find(':'));
        if (!entry.empty() && !needsDisplay(entry))
            return true;
        if (end == std::string_view::npos)
            break;
        spec.remove_prefix(end + 1);
    }
    return false;
}

const char* platformArgument(int argc, char** argv)
{
    // The first -platform or --platform with a value after it wins; one at the very end of argv is
    // ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "-platform") || !std::strcmp(argv[i], "--platform"))
            return argv[i + 1];
    }
    return nullptr;
}

} // namespace

bool displayAvailable(const char* display, const char* waylandDisplay, const char* qpaPlatform,
                      const char* platformArgument)
{
    const char* chosen = set(platformArgument) ? platformArgument : qpaPlatform;
    if (set(chosen) && anyWithoutDisplay(chosen))
        return true;
    return set(display) || set(waylandDisplay);
}

bool requireDisplay(const char* program, int argc, char** argv)
{
    if (displayAvailable(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM"),
                         platformArgument(argc, argv)))
        return true;
    std::fprintf(stderr,
                 "%s: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); it is a desktop program: "
                 "start it from a desktop session.\n",
                 program);
    return false;
}

} // namespace torvel
