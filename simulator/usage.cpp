/*
 * Supplies the command-line help as one constant string.
 */
#include "simulator/usage.h"

const char* simulatorUsage()
{
    // Adjacent literals join into one string at compile time, so each line carries its own line
    // feed. The string has static storage: the pointer stays valid and must not be freed.
    return "Usage: brevanto [options]\n"
           "Starts the ventilator simulator: the device window with its skin and the\n"
           "patient simulator window.\n"
           "\n"
           "  --tr           tool mode: load translation files, language menu\n"
           "  --debug        tool mode with the debug windows\n"
           "  --service-any  open the service port (TCP 12345-12354) to every network\n"
           "                 interface; without it only the loopback address listens\n"
           "  --om, --sm     open the access-code entry at start (operator or service menu)\n"
           "  --slideshow    show the slide show instead of the start view\n"
           "  --help         this text\n"
           "\n"
           "The data directory is $BREVANTO_DATA_DIR, or ~/.local/share/brevanto.\n";
}
