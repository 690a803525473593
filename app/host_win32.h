// The host seam on the real main window. Win32 only.
#pragma once

struct HOST;
struct MAIN_WINDOW;

// Fills the table with the window's functions, `window` as their context.
void InitWindowHost(HOST* host, MAIN_WINDOW* window);
