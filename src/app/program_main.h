#pragma once
// The program's entry routine: runs on the UI thread and returns 0.
int ProgramMain();
