// The host seam as the command line fills it for now: no panes, no timer,
// no dialogs. The command line uses only the core's pure rules (dialog
// accept rules, stored settings) so far; running operations needs the
// session's host table, which replaces this file.
#include "app/host.h"

void PaneAppend(int, const char*) {}
void PanePrependLine(int, const char*) {}
void PaneSetText(int, const char*) {}

int PaneGetText(int, char* buffer, int cap) {
    if (cap > 0) buffer[0] = '\0';
    return 0;
}

TTYINFO* GETNPTTYINFO() { return nullptr; }
void HostSetPortRecord(TTYINFO*) {}
void HostStartTimer() {}
void HostStopTimer() {}
void HostMessageBox(const char*) {}
void HostPostClose() {}
void HostShowAbout() {}
void HostShowSettingsDialog(TTYINFO*) {}
void HostShowParamDialog(int, TTYINFO*) {}

int HostChooseImageFile(char* path, int cap) {
    if (cap > 0) path[0] = '\0';
    return 0;
}
