// The program's run: builds the main window, runs the message loop, and ends
// with exit code 1 when the window cannot be built.
#pragma once

class TApplication;

int RunApplication(TApplication &app);
