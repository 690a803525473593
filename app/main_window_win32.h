// The main window: its class, its procedure, the handles of its child
// controls, and the one session of the core it owns for its life. Win32
// only.
#pragma once

#include <windows.h>

#include "sequencer/host.h"
#include "sequencer/session.h"

struct TTYINFO;

constexpr const char* MAIN_CLASS_NAME = "tessmar_Class";
constexpr const char* MAIN_WINDOW_TITLE = "tessmar";

// What the main window owns besides its controls (its extra slot 1).
struct MAIN_WINDOW {
    HWND hwnd;
    HOST host;  // the window's side of the seam; context is this record
    SESSION session;
    HCURSOR cursor_before_wait;
    bool fine_timer;  // the finest timer resolution is held (timeBeginPeriod)
};

// The main window once WM_CREATE has begun; null before and after its life.
extern HWND g_main_window;
extern HINSTANCE g_instance;

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// Registers "tessmar_Class" (the result is not examined) and creates the
// main window, which sends WM_CREATE; null when creation failed.
void RegisterMainClass(HINSTANCE instance);
HWND CreateMainWindow(HINSTANCE instance);

// The handle of a child control of the main window by its id, null for an
// id the window does not have.
HWND ControlHandle(int id);

// The main window's port record (its extra slot 0); null when it has none.
TTYINFO* GETNPTTYINFO();
// The main window's session; null before creation and after teardown.
SESSION* MainWindowSession();
