// The parameter dialogs of the memory requests: Read Data (108), Read E2
// (111) and Write Data (558). Their creation parameter is the text that
// takes their answer (DIALOG_RESULT_MAX characters); it is their only result.
#pragma once

#include <windows.h>

INT_PTR CALLBACK ReadDataDialogProc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK ReadE2DialogProc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK WriteDataDialogProc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);
