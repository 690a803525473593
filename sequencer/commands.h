// Command dispatch: what every menu item, button, accelerator and internal
// command of the main window does. The window procedure forwards WM_COMMAND
// here; other front ends issue the same commands.
#pragma once

struct SESSION;

// Always 0, handled or not.
int DispatchCommand(SESSION* s, int id, int notify_code);
