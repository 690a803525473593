// The host seam: everything a session of the core needs from the front end
// it runs in, as a table of functions and the front end's own context,
// which every call passes back. The Win32 window fills it with its
// controls, timer and dialogs; the tests' headless host with strings and
// hand-driven ticks; a command-line front end with its own output.
//
// Every entry runs on the session's thread (the window thread), except
// message_box, which the receive thread also calls once when it cannot
// start its work.
#pragma once

#include <cstdint>

struct RUN_RESULT;
struct SESSION;
struct TTYINFO;

struct HOST {
    void* context;

    // Text panes and fields, addressed by control id (EDIT_RECV, EDIT_DEBUG,
    // EDIT_PROGRESS, EDIT_ENCFILE, EDIT_DEST, EDIT_SIZE). Each replaces the
    // control's whole text; a text that cannot be buffered is dropped
    // silently.
    void (*pane_append)(void* context, int pane, const char* text);       // old text, then text
    void (*pane_prepend_line)(void* context, int pane, const char* text);  // text, CR LF, old text
    void (*pane_set_text)(void* context, int pane, const char* text);
    // Copies at most cap - 1 characters of the control's text and
    // terminates them; returns the number copied. cap is at least 1.
    int (*pane_get_text)(void* context, int pane, char* buffer, int cap);

    // The sequencer's timer: SequencerTick(session, TIMER_SEQ) every 5 ms
    // while it runs.
    void (*start_timer)(void* context);
    void (*stop_timer)(void* context);

    // A message box with an OK button and the exclamation icon.
    void (*message_box)(void* context, const char* text, const char* caption);
    // The wait cursor while the port is being opened (on), then the cursor
    // from before (off).
    void (*show_wait_cursor)(void* context, int on);

    // Ends the front end (the window posts itself WM_CLOSE).
    void (*post_close)(void* context);

    // Modal dialogs. The settings dialog edits the record in place; a
    // parameter dialog leaves its answer in session->dialog_result (empty
    // for Cancel or input it does not accept).
    void (*show_about)(void* context);
    void (*show_settings_dialog)(void* context, TTYINFO* tty);
    void (*show_param_dialog)(void* context, int dialog_id, SESSION* session);
    // The image file choice into `path` (cap characters, emptied first).
    // 1 when the user chose a file, 0 otherwise.
    int (*choose_image_file)(void* context, char* path, int cap);

    // Beyond the window, which leaves them null. Progress of an upgrade
    // where its percentage is shown; the end of every run with its result.
    void (*progress)(void* context, int32_t bytes_accepted, int32_t image_size);
    void (*run_ended)(void* context, const RUN_RESULT* result);
    // Every request sent (sent = 1) and every answer taken (sent = 0), as
    // bytes on the line; null for the window.
    void (*traffic)(void* context, int sent, const uint8_t* bytes, int32_t count);
};
