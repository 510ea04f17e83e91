/*
 * Starts the program by handing ProgramMain to the runtime's ApplicationStart.
 */
#include "app/program_main.h"
#include "runtime/ui/application.h"

int main() { ApplicationStart(ProgramMain); }
