// The three parameter dialogs: defaults on opening, the accept rules of the
// memory requests on OK, an empty result on Cancel. Both end the dialog with
// 1, so the caller looks only at the result text.
#include "app/param_dialogs_win32.h"

#include "protocol/memory_requests.h"
#include "resources/resource_ids.h"

namespace {

// At most DIALOG_FIELD_MAX - 1 characters are taken, so an over-long entry
// stays over-long and is refused by the accept rule instead of being cut to
// size.
struct FIELD_TEXT {
    char text[DIALOG_FIELD_MAX];
};

FIELD_TEXT ReadField(HWND dialog, int id) {
    FIELD_TEXT f{};
    GetDlgItemTextA(dialog, id, f.text, DIALOG_FIELD_MAX);
    f.text[DIALOG_FIELD_MAX - 1] = '\0';
    return f;
}

struct PARAM_DIALOG {
    int first_field;
    int second_field;
    void (*accept)(char* result, const char*, const char*);
};

// The result text, kept with the dialog from its creation on.
char* Result(HWND dialog) { return reinterpret_cast<char*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

INT_PTR RunParamDialog(const PARAM_DIALOG& d, HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam,
                       void (*defaults)(HWND)) {
    switch (msg) {
        case WM_INITDIALOG:
            SetWindowLongPtrA(dialog, DWLP_USER, lparam);
            defaults(dialog);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDOK: {
                    FIELD_TEXT first = ReadField(dialog, d.first_field);
                    FIELD_TEXT second = ReadField(dialog, d.second_field);
                    if (Result(dialog) != nullptr) d.accept(Result(dialog), first.text, second.text);
                    EndDialog(dialog, 1);
                    return TRUE;
                }
                case IDCANCEL:
                    if (Result(dialog) != nullptr) CancelParamDialog(Result(dialog));
                    EndDialog(dialog, 1);
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

void ReadDataDefaults(HWND dialog) {
    SetDlgItemTextA(dialog, IDC_FLASH_ADDR, READ_DATA_DEFAULT_ADDR);
    SetDlgItemTextA(dialog, IDC_READ_COUNT, READ_DATA_DEFAULT_COUNT);
    SetDlgItemTextA(dialog, IDC_RFU, READ_DATA_DEFAULT_RFU);
}

void ReadE2Defaults(HWND dialog) {
    SetDlgItemTextA(dialog, IDC_E2_ADDR, READ_E2_DEFAULT_ADDR);
    SetDlgItemTextA(dialog, IDC_E2_VALUE, READ_E2_DEFAULT_LENGTH);
}

void WriteDataDefaults(HWND dialog) {
    SetDlgItemTextA(dialog, IDC_WRITE_ADDR, WRITE_DATA_DEFAULT_ADDR);
    SetDlgItemTextA(dialog, IDC_E2_VALUE, WRITE_DATA_DEFAULT_DATA);
}

constexpr PARAM_DIALOG READ_DATA = {IDC_FLASH_ADDR, IDC_READ_COUNT, AcceptReadData};
constexpr PARAM_DIALOG READ_E2 = {IDC_E2_ADDR, IDC_E2_VALUE, AcceptReadE2};
constexpr PARAM_DIALOG WRITE_DATA = {IDC_WRITE_ADDR, IDC_E2_VALUE, AcceptWriteData};

}  // namespace

INT_PTR CALLBACK ReadDataDialogProc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
    return RunParamDialog(READ_DATA, dialog, msg, wparam, lparam, ReadDataDefaults);
}

INT_PTR CALLBACK ReadE2DialogProc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
    return RunParamDialog(READ_E2, dialog, msg, wparam, lparam, ReadE2Defaults);
}

INT_PTR CALLBACK WriteDataDialogProc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
    return RunParamDialog(WRITE_DATA, dialog, msg, wparam, lparam, WriteDataDefaults);
}
