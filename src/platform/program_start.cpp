/*
 * Ignores SIGXFSZ before anything else, then returns whatever the display check decides.
 */
#include "program_start.h"

#include <csignal>

#include "display_check.h"

namespace torvel {

bool startProgram(const char* program, int argc, char** argv)
{
    std::signal(SIGXFSZ, SIG_IGN);
    return requireDisplay(program, argc, argv);
}

} // namespace torvel
