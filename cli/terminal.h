// Whether the progress bar can be drawn: stderr is a terminal that takes
// cursor movements.
#pragma once

// true when stderr is such a terminal. On Windows this switches the
// console's escape sequences on.
bool PrepareStderrTerminal();

// The terminal's width in columns; 80 when it cannot be told.
int TerminalColumns();
