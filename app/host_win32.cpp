// The host seam on the real main window: panes and fields are its edit
// controls, the timer is TIMER_SEQ on it, and the dialogs are owned by it.
#include "app/host_win32.h"

#include <windows.h>
#include <commdlg.h>
#include <mmsystem.h>

#include <cstdlib>
#include <cstring>

#include "app/about_box_win32.h"
#include "app/main_window_win32.h"
#include "app/param_dialogs_win32.h"
#include "app/settings_dialog_win32.h"
#include "resources/resource_ids.h"
#include "serial/ttyinfo.h"

namespace {

MAIN_WINDOW* Of(void* context) { return static_cast<MAIN_WINDOW*>(context); }

// While the sequencer timer runs, the finest timer resolution Windows
// offers: a 5 ms SetTimer is rounded up to the resolution, about 15.6 ms
// by default and 10 ms (USER_TIMER_MINIMUM) at best. At most one request
// is held per window, and it is given back whenever the timer stops;
// Windows ends a process's requests with the process in any case. Window
// thread only.
void HoldFineTimer(MAIN_WINDOW* w, bool hold) {
    if (hold == w->fine_timer) return;
    if (hold && timeBeginPeriod(1) != TIMERR_NOERROR) return;  // refused: nothing to give back
    if (!hold) timeEndPeriod(1);
    w->fine_timer = hold;
}

// Sets the pane's whole text to `before`, the separator, its old text and
// `after`. Nothing changes when no buffer can be had: the text is lost.
void ReplacePaneText(int pane, const char* before, const char* separator, const char* after) {
    HWND edit = ControlHandle(pane);
    if (edit == nullptr) return;
    const size_t old_length = static_cast<size_t>(GetWindowTextLengthA(edit));
    // L + n + 4 leaves room for the CR LF of a prepended line and the terminator.
    const size_t added = std::strlen(before) + std::strlen(after);
    char* buffer = static_cast<char*>(std::malloc(old_length + added + 4));
    if (buffer == nullptr) return;
    size_t at = 0;
    std::memcpy(buffer + at, before, std::strlen(before));
    at += std::strlen(before);
    std::memcpy(buffer + at, separator, std::strlen(separator));
    at += std::strlen(separator);
    // The text may have shrunk since it was measured; take what is there.
    int copied = GetWindowTextA(edit, buffer + at, static_cast<int>(old_length + 1));
    at += copied > 0 ? static_cast<size_t>(copied) : 0;
    std::memcpy(buffer + at, after, std::strlen(after));
    at += std::strlen(after);
    buffer[at] = '\0';
    SetWindowTextA(edit, buffer);
    std::free(buffer);
}

void PaneAppendOn(void*, int pane, const char* text) { ReplacePaneText(pane, "", "", text); }

void PanePrependLineOn(void*, int pane, const char* text) { ReplacePaneText(pane, text, "\r\n", ""); }

void PaneSetTextOn(void*, int pane, const char* text) {
    HWND edit = ControlHandle(pane);
    if (edit != nullptr) SetWindowTextA(edit, text);
}

int PaneGetTextOn(void*, int pane, char* buffer, int cap) {
    buffer[0] = '\0';
    HWND edit = ControlHandle(pane);
    if (edit == nullptr || cap < 1) return 0;
    int n = GetWindowTextA(edit, buffer, cap);
    if (n < 0) n = 0;
    if (n > cap - 1) n = cap - 1;
    buffer[n] = '\0';
    return n;
}

void StartTimerOn(void* context) {
    if (SetTimer(Of(context)->hwnd, TIMER_SEQ, 5, nullptr) != 0) HoldFineTimer(Of(context), true);
}

void StopTimerOn(void* context) {
    KillTimer(Of(context)->hwnd, TIMER_SEQ);
    HoldFineTimer(Of(context), false);
}

// A box asked for by the receive thread has no owner: a window belongs to
// the thread that made it.
void MessageBoxOn(void* context, const char* text, const char* caption) {
    HWND window = Of(context)->hwnd;
    HWND owner = GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId() ? window : nullptr;
    MessageBoxA(owner, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

void WaitCursorOn(void* context, int on) {
    if (on)
        Of(context)->cursor_before_wait = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    else
        SetCursor(Of(context)->cursor_before_wait);
}

void PostCloseOn(void* context) { PostMessageA(Of(context)->hwnd, WM_CLOSE, 0, 0); }

void ShowAboutOn(void* context) {
    DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_ABOUT), Of(context)->hwnd, AboutDialogProc, 0);
}

void ShowSettingsDialogOn(void* context, TTYINFO* tty) {
    DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_SETTINGS), Of(context)->hwnd, SettingsDialogProc,
                    reinterpret_cast<LPARAM>(tty));
}

void ShowParamDialogOn(void* context, int dialog_id, SESSION* session) {
    DLGPROC proc = nullptr;
    switch (dialog_id) {
        case IDD_READ_DATA: proc = ReadDataDialogProc; break;
        case IDD_READ_E2: proc = ReadE2DialogProc; break;
        case IDD_WRITE_DATA: proc = WriteDataDialogProc; break;
        default: return;
    }
    DialogBoxParamA(g_instance, MAKEINTRESOURCEA(dialog_id), Of(context)->hwnd, proc,
                    reinterpret_cast<LPARAM>(session->dialog_result));
}

int ChooseImageFileOn(void* context, char* path, int cap) {
    path[0] = '\0';
    OPENFILENAMEA ofn;
    std::memset(&ofn, 0, sizeof(ofn));
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = Of(context)->hwnd;
    ofn.lpstrFilter = "*.ENC\0*.ENC\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = static_cast<DWORD>(cap);
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    return GetOpenFileNameA(&ofn) ? 1 : 0;
}

}  // namespace

void InitWindowHost(HOST* host, MAIN_WINDOW* window) {
    *host = HOST{};
    host->context = window;
    host->pane_append = PaneAppendOn;
    host->pane_prepend_line = PanePrependLineOn;
    host->pane_set_text = PaneSetTextOn;
    host->pane_get_text = PaneGetTextOn;
    host->start_timer = StartTimerOn;
    host->stop_timer = StopTimerOn;
    host->message_box = MessageBoxOn;
    host->show_wait_cursor = WaitCursorOn;
    host->post_close = PostCloseOn;
    host->show_about = ShowAboutOn;
    host->show_settings_dialog = ShowSettingsDialogOn;
    host->show_param_dialog = ShowParamDialogOn;
    host->choose_image_file = ChooseImageFileOn;
    // progress and run_ended stay null: the panes say it all.
}
