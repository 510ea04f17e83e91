#include "app/program_main.h"

int ProgramMain() { return 0; }
