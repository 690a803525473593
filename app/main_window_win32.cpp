// The main window procedure: creation of the controls, the painted labels,
// teardown, and the hand-over of commands and timer ticks to the core.
#include "app/main_window_win32.h"

#include <cstring>
#include <new>

#include "app/host_win32.h"
#include "resources/resource_ids.h"
#include "sequencer/commands.h"
#include "sequencer/sequencer.h"
#include "serial/port.h"

// Set at the start of WM_CREATE and cleared at the end of WM_DESTROY; GETNPTTYINFO and
// MainWindowSession return null whenever it is null.
HWND g_main_window = nullptr;
HINSTANCE g_instance = nullptr;

namespace {

// The receive, debug and progress panes: bordered multiline edit controls with a vertical scroll
// bar.
constexpr DWORD STYLE_PANE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE;
// Single-line edit fields. Without ES_MULTILINE or a scroll bar they take one line of text.
constexpr DWORD STYLE_FIELD = WS_CHILD | WS_VISIBLE | WS_BORDER;
constexpr DWORD STYLE_BUTTON = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;

// One child control. Its id is passed as the control's menu parameter, so WM_COMMAND reports it in
// LOWORD(wparam). Position and size are in client pixels.
struct CHILD_SPEC {
    int id;
    const char* cls;
    const char* caption;
    DWORD style;
    int x, y, width, height;
};

// In creation order; the Destination is restored between the two groups, so
// that EDIT_DEST exists when the stored text is put into it.
constexpr CHILD_SPEC FIRST_CHILDREN[] = {
    {EDIT_RECV, "edit", nullptr, STYLE_PANE, 0, 5, 440, 90},
    {EDIT_DEBUG, "edit", nullptr, STYLE_PANE, 0, 100, 440, 200},
    {EDIT_PROGRESS, "edit", nullptr, STYLE_PANE, 0, 305, 440, 200},
    {EDIT_ENCFILE, "edit", nullptr, STYLE_FIELD, 0, 510, 800, 25},
    {BTN_CAP, "button", "Capture", STYLE_BUTTON, 445, 40, 150, 30},
    {BTN_FIND, "button", "Find Enc File", STYLE_BUTTON, 445, 5, 150, 30},
    {ID_FWUG_INPROCESS, "button", "Firmware Upgrade", STYLE_BUTTON, 445, 75, 150, 30},
    {BTN_GO, "button", "G cmd", STYLE_BUTTON, 445, 110, 150, 30},
    {EDIT_DEST, "edit", nullptr, STYLE_FIELD, 445, 170, 200, 25},
};
// Created only after RestoreDestination has put the stored text into EDIT_DEST.
constexpr CHILD_SPEC SECOND_CHILDREN[] = {
    {BTN_RESETCMD, "button", "RQBP vR6 Reset Cmd", STYLE_BUTTON, 445, 200, 200, 35},
    {EDIT_SIZE, "edit", nullptr, STYLE_FIELD, 445, 265, 200, 25},
    {BTN_VERSION, "button", "Version", STYLE_BUTTON, 445, 295, 150, 35},
    {BTN_RESET3856, "button", "Reset 38->56", STYLE_BUTTON, 445, 335, 150, 35},
};
// Counts both tables, so g_children has a slot for every control listed.
constexpr int CHILD_COUNT = sizeof(FIRST_CHILDREN) / sizeof(FIRST_CHILDREN[0]) +
                            sizeof(SECOND_CHILDREN) / sizeof(SECOND_CHILDREN[0]);

// Pairs a control id with the handle made for it; ControlHandle searches these pairs.
struct CHILD_HANDLE {
    int id;
    HWND hwnd;
};
// Window thread only: written at creation, cleared at teardown.
CHILD_HANDLE g_children[CHILD_COUNT];
// Number of filled g_children entries. It is reset to 0 before creation and at teardown, so
// ControlHandle finds nothing outside the window's life.
int g_child_count = 0;

// A text drawn directly in OnPaint rather than made as a control, so it uses the record's display
// font and text color.
struct LABEL {
    const char* text;
    int x, y;
};
constexpr LABEL LABELS[] = {
    {"Destination", 445, 155},
    {"Data Size, Decimal", 445, 250},
    {"Feb 7, 2018", 830, 515},
};

// A failed CreateWindowExA still takes a slot, with a null handle, so ControlHandle returns null
// for that id. The count check keeps a later call from writing past g_children.
void CreateChildren(HWND parent, HINSTANCE instance, const CHILD_SPEC* specs, int count) {
    for (int i = 0; i < count; ++i) {
        const CHILD_SPEC& c = specs[i];
        HWND child = CreateWindowExA(0, c.cls, c.caption, c.style, c.x, c.y, c.width, c.height,
                                     parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)),
                                     instance, nullptr);
        if (g_child_count < CHILD_COUNT) g_children[g_child_count++] = {c.id, child};
    }
}

// Byte offsets into the window's extra bytes. RegisterMainClass reserves two pointers, so slot 1
// starts one pointer in.
constexpr int SLOT_PORT_RECORD = 0;
constexpr int SLOT_WINDOW = sizeof(LONG_PTR);

// Null until OnCreate stores the record and again once OnDestroy clears the slot, so WM_COMMAND
// and WM_TIMER are ignored outside that span.
MAIN_WINDOW* WindowRecord(HWND hwnd) {
    return reinterpret_cast<MAIN_WINDOW*>(GetWindowLongPtrA(hwnd, SLOT_WINDOW));
}

// Returning -1 makes CreateWindowExA fail and return null. That happens when the record cannot be
// allocated or the port record cannot be made.
LRESULT OnCreate(HWND hwnd, const CREATESTRUCTA* cs) {
    // Set first, so that GETNPTTYINFO and the host functions work for calls made during creation.
    g_main_window = hwnd;
    HINSTANCE instance = cs->hInstance;

    MAIN_WINDOW* w = new (std::nothrow) MAIN_WINDOW{};
    if (w == nullptr) return -1;
    w->hwnd = hwnd;
    SetWindowLongPtrA(hwnd, SLOT_WINDOW, reinterpret_cast<LONG_PTR>(w));
    // The host table must be filled and point at this record before InitSession is given it.
    InitWindowHost(&w->host, w);
    SESSION* s = &w->session;
    InitSession(s, &w->host);

    g_child_count = 0;
    CreateChildren(hwnd, instance, FIRST_CHILDREN, sizeof(FIRST_CHILDREN) / sizeof(FIRST_CHILDREN[0]));
    RestoreDestination(s);
    CreateChildren(hwnd, instance, SECOND_CHILDREN, sizeof(SECOND_CHILDREN) / sizeof(SECOND_CHILDREN[0]));

    // Must follow SECOND_CHILDREN, because EDIT_SIZE is created there and PaneSetText finds
    // nothing before that.
    PaneSetText(s, EDIT_SIZE, "256");
    s->seq.chunk_size = 20;

    TTYINFO* tty = nullptr;
    // Anything other than 1, or no record, aborts creation.
    if (InitPortRecord(&tty) != 1 || tty == nullptr) return -1;
    // The port names as the string table spells them ("COM").
    char prefix[DEVICE_PREFIX_MAX];
    // LoadStringA returns the number of characters copied, so a missing string leaves the record's
    // prefix as it was.
    if (LoadStringA(instance, IDS_COM_PREFIX, prefix, sizeof prefix) > 0)
        std::memcpy(tty->device_prefix, prefix, sizeof prefix);
    // From here on, GETNPTTYINFO returns this record.
    SetWindowLongPtrA(hwnd, SLOT_PORT_RECORD, reinterpret_cast<LONG_PTR>(tty));
    SessionSetPort(s, tty);

    // Done after the record is in place, so the stored port number and baud rate replace the ones
    // it started with.
    RestorePortNumber(&s->store, tty);
    RestoreBaudRate(&s->store, tty);
    return 0;
}

void OnPaint(HWND hwnd) {
    TTYINFO* tty = GETNPTTYINFO();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HGDIOBJ previous = nullptr;
    // A font is selected only when the record has one. Otherwise previous stays null and the
    // restore below is skipped.
    if (tty != nullptr && tty->display_font != nullptr)
        previous = SelectObject(dc, static_cast<HFONT>(tty->display_font));
    // Without a port record the labels are drawn in black.
    SetTextColor(dc, tty != nullptr ? static_cast<COLORREF>(tty->text_color) : RGB(0, 0, 0));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    for (const LABEL& label : LABELS)
        TextOutA(dc, label.x, label.y, label.text, static_cast<int>(std::strlen(label.text)));
    if (previous != nullptr) SelectObject(dc, previous);
    EndPaint(hwnd, &ps);
}

void OnDestroy(HWND hwnd) {
    MAIN_WINDOW* w = WindowRecord(hwnd);
    if (w != nullptr) {
        // A run cut short by the close gives back its timer resolution.
        if (w->host.stop_timer != nullptr) w->host.stop_timer(w->host.context);
        SaveDestination(&w->session);  // only a Destination of at least 7 characters is kept
    }
    // Slot 0 is read through g_main_window, which is still set at this point.
    TTYINFO* tty = GETNPTTYINFO();
    if (tty != nullptr) {
        FreePortRecord(tty);
        // A stale address in the slot would outlive the record.
        SetWindowLongPtrA(hwnd, SLOT_PORT_RECORD, 0);
    }
    if (w != nullptr) {
        EndSession(&w->session);
        SetWindowLongPtrA(hwnd, SLOT_WINDOW, 0);
        delete w;
    }
    // Ends the message loop. g_child_count and g_main_window are cleared last, so the getters
    // return null from here on.
    PostQuitMessage(0);
    g_child_count = 0;
    g_main_window = nullptr;
}

}  // namespace

void RegisterMainClass(HINSTANCE instance) {
    WNDCLASSA wc{};
    wc.style = 0;
    wc.lpfnWndProc = MainWindowProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);  // slot 0: the window's TTYINFO; slot 1: its MAIN_WINDOW
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MAIN));
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // A system color index plus one, the form WNDCLASS takes for a system-color background.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1));
    wc.lpszMenuName = MAKEINTRESOURCEA(IDR_MAINMENU);
    wc.lpszClassName = MAIN_CLASS_NAME;
    RegisterClassA(&wc);
}

// CreateWindowExA delivers WM_CREATE before it returns, so the session and port record exist once
// this returns non-null.
HWND CreateMainWindow(HINSTANCE instance) {
    return CreateWindowExA(0, MAIN_CLASS_NAME, MAIN_WINDOW_TITLE, WS_OVERLAPPEDWINDOW, 200, 200, 1000, 600,
                           nullptr, nullptr, instance, nullptr);
}

// Linear search over the filled entries. With g_child_count at 0 (before creation or after
// teardown) it returns null for every id.
HWND ControlHandle(int id) {
    for (int i = 0; i < g_child_count; ++i)
        if (g_children[i].id == id) return g_children[i].hwnd;
    return nullptr;
}

TTYINFO* GETNPTTYINFO() {
    if (g_main_window == nullptr) return nullptr;
    return reinterpret_cast<TTYINFO*>(GetWindowLongPtrA(g_main_window, SLOT_PORT_RECORD));
}

SESSION* MainWindowSession() {
    if (g_main_window == nullptr) return nullptr;
    MAIN_WINDOW* w = WindowRecord(g_main_window);
    return w != nullptr ? &w->session : nullptr;
}

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_CREATE:
            return OnCreate(hwnd, reinterpret_cast<const CREATESTRUCTA*>(lparam));
        case WM_DESTROY:
            OnDestroy(hwnd);
            return 0;
        case WM_PAINT:
            OnPaint(hwnd);
            return 0;
        case WM_COMMAND:
            // LOWORD is the control or menu id and HIWORD the notification code. A button click
            // gives code 0, which some commands test for.
            if (MAIN_WINDOW* w = WindowRecord(hwnd)) DispatchCommand(&w->session, LOWORD(wparam), HIWORD(wparam));
            return 0;
        case WM_TIMER:
            // wparam is the id of the timer that fired, such as TIMER_SEQ set by the host's
            // start_timer.
            if (MAIN_WINDOW* w = WindowRecord(hwnd)) SequencerTick(&w->session, static_cast<int>(wparam));
            return 0;
        // These messages are answered here with 0 and never reach DefWindowProcA.
        case WM_SIZE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_CHAR:
        case WM_HSCROLL:
            return 0;
        default:
            return DefWindowProcA(hwnd, msg, wparam, lparam);
    }
}
