// Command dispatch. A request command does only its own preparation, sets
// cur_cmd and issues BTN_SEND, which has run to completion when the command
// goes on; housekeeping commands are done here in full.
#include "sequencer/commands.h"

#include <cstdio>

#include "protocol/frame_codec.h"
#include "sequencer/capture.h"
#include "sequencer/command_ids.h"
#include "sequencer/sequencer.h"
#include "sequencer/session.h"
#include "sequencer/upgrade.h"
#include "serial/port.h"

namespace {

// BTN_SEND as the window sends it to itself: notification code 0.
void SendStart(SESSION* s) { StartOperation(s, 0); }

void StartRequest(SESSION* s, int32_t id) {
    s->seq.cur_cmd = id;
    SendStart(s);
}

void Connect(SESSION* s) {
    TTYINFO* tty = s->tty;
    // A port that is already open is left as it is.
    if (tty == nullptr || tty->connected.load() || !OpenSessionPort(s)) ShowMessage(s, "Connection failed.");
}

void Settings(SESSION* s) {
    TTYINFO* tty = s->tty;
    if (tty == nullptr) return;
    // OK and Cancel alike: the record is stored and brought to an open port.
    s->host->show_settings_dialog(s->host->context, tty);
    StorePortNumber(&s->store, tty);
    StoreBaudRate(&s->store, tty);
    if (tty->connected.load() && !ApplyPortSettings(tty)) ShowMessage(s, "Settings failed!");
}

void ResetAt38400(SESSION* s) {
    TTYINFO* tty = s->tty;
    if (tty == nullptr) {
        PanePrependLine(s, EDIT_DEBUG, "WM_COMMAND: Error, GETNPTTYINFO");
        return;
    }
    PaneSetText(s, EDIT_RECV, "");
    // Closing first makes BTN_SEND open the port at 38400 and start afresh,
    // even in the middle of another run.
    if (tty->connected.load()) ClosePort(tty);
    tty->baud_rate = RAW_RESET_BAUD;
    s->seq.reset3856 = 1;
    s->seq.cur_cmd = BTN_RESET3856;
    PanePrependLine(s, EDIT_DEBUG, "Capture the Loader");
    SendStart(s);
}

// Shows a parameter dialog and reports whether it left an answer. The
// answer is emptied first, so a dialog that could not be shown at all
// never starts an operation with the parameters of an earlier one.
bool AskParameters(SESSION* s, int dialog_id) {
    if (s->tty == nullptr) return false;
    s->dialog_result[0] = '\0';
    s->host->show_param_dialog(s->host->context, dialog_id, s);
    return s->dialog_result[0] != '\0';
}

void ReadFlash(SESSION* s) {
    if (!AskParameters(s, IDD_READ_DATA)) return;
    s->seq.read_addr = static_cast<uint32_t>(HexToInt(s->dialog_result, 8));
    s->seq.read_remain = HexToInt(s->dialog_result + 8, 4);
    StartRequest(s, IDM_READ_FLASH);
}

void PopDebug(SESSION* s) {
    PaneSetText(s, EDIT_DEBUG, "");
    while (TraceCount(&s->store.trace) != 0) {
        char item[8];
        std::snprintf(item, sizeof item, "%x ", static_cast<unsigned>(TracePop(&s->store.trace)));
        PaneAppend(s, EDIT_DEBUG, item);
    }
    PaneAppend(s, EDIT_DEBUG, "\r\n");
}

void ContinueUpgrade(SESSION* s) {
    Trace(s, "Continue\n");
    PanePrependLine(s, EDIT_DEBUG, "Continue Firmware Upgrade: ");
    SendStart(s);
}

}  // namespace

int DispatchCommand(SESSION* s, int id, int notify_code) {
    const HOST* host = s->host;
    switch (id) {
        case IDM_CONNECT:
            Connect(s);
            break;
        case IDM_DISCONNECT:
            // The sequencer timer keeps running.
            ClosePort(s->tty);
            break;
        case IDM_EXIT:
            host->post_close(host->context);
            break;
        case IDM_SETTINGS:
            Settings(s);
            break;
        case IDM_ABOUT:
            host->show_about(host->context);
            break;
        case IDM_TIMER_START:
            host->start_timer(host->context);
            break;
        case IDM_TIMER_STOP:
            host->stop_timer(host->context);
            break;
        case IDM_CLEAR_DEBUG:
            PaneSetText(s, EDIT_DEBUG, " ");
            break;
        case IDM_CLEAR_RECV:
            PaneSetText(s, EDIT_RECV, " ");
            break;
        case IDM_CLEAR_ALL:
            PaneSetText(s, EDIT_DEBUG, "");
            PaneSetText(s, EDIT_RECV, "");
            PaneSetText(s, EDIT_PROGRESS, "");
            break;
        case BTN_VERSION:
            if (notify_code == 0) StartRequest(s, BTN_VERSION);
            break;
        case BTN_RESET3856:
            ResetAt38400(s);
            break;
        case BTN_RESETCMD:
            PaneSetText(s, EDIT_RECV, "");
            s->seq.reset3856 = 0;
            s->seq.cur_cmd = BTN_RESETCMD;
            PanePrependLine(s, EDIT_DEBUG, "Capture the RQBP Type Loader");
            SendStart(s);
            break;
        case BTN_CAP:
            PanePrependLine(s, EDIT_DEBUG, "Capture: ");
            StartRequest(s, BTN_CAP);
            break;
        case BTN_FIND:
            if (notify_code == 0) {
                PaneSetText(s, EDIT_DEBUG, "BTN_FIND");
                PaneSetText(s, EDIT_RECV, "BTN_FIND\r\n");
                s->seq.cur_cmd = BTN_FIND;
                ChooseImageFile(s);
            }
            break;
        case ID_FWUG_INPROCESS:
            if (PrepareFirmwareUpgrade(s)) SendStart(s);
            break;
        case BTN_GO:
            PanePrependLine(s, EDIT_DEBUG, "Go Command: ");
            StartRequest(s, BTN_GO);
            break;
        case BTN_SEND:
            StartOperation(s, notify_code);
            break;
        case IDM_BL_GET_CRC:
        case IDM_RESET_FLASH_VARS:
        case IDM_GET_SEQ_NUM:
        case IDM_GET_BL_ATTR:
            StartRequest(s, id);
            break;
        case IDM_APP_RESET:
            PaneSetText(s, EDIT_RECV, "");
            StartRequest(s, IDM_APP_RESET);
            break;
        case IDM_READ_FLASH:
            ReadFlash(s);
            break;
        case IDM_SEND_ONE_WRITE:
            s->seq.cur_cmd = IDM_SEND_ONE_WRITE;
            s->seq.file_offset = 0;
            s->seq.write_seq = 0;
            SendStart(s);
            break;
        case IDM_CONTINUE_FWUG:
            ContinueUpgrade(s);
            break;
        case IDM_POP_DEBUG:
            PopDebug(s);
            break;
        case IDM_READ_EEPROM:
            if (AskParameters(s, IDD_READ_E2)) StartRequest(s, IDM_READ_EEPROM);
            break;
        case IDM_WRITE_EEPROM:
            if (AskParameters(s, IDD_WRITE_DATA)) StartRequest(s, IDM_WRITE_EEPROM);
            break;
        default:
            // IDM_ABORT_CAPTURE and the edit controls' notifications.
            break;
    }
    return 0;
}
