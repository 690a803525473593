// Where the program keeps its state between runs.
#pragma once

#include <string>

// $XDG_STATE_HOME/tessmar, else $HOME/.local/state/tessmar (POSIX);
// %LOCALAPPDATA%\tessmar (Windows). "" when the environment names none.
// The folder is not created here.
std::string StateFolder();
