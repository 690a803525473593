// The rules are the core's own: this is the one place that calls them.
#include "cli/param_rules.h"

#include "protocol/memory_requests.h"

bool AcceptDialogFields(PARAM_DIALOG dialog, const std::string& first, const std::string& second,
                        std::string* result) {
    CancelParamDialog();
    switch (dialog) {
        case PARAM_DIALOG::READ_DATA: AcceptReadData(first.c_str(), second.c_str()); break;
        case PARAM_DIALOG::READ_E2: AcceptReadE2(first.c_str(), second.c_str()); break;
        case PARAM_DIALOG::WRITE_DATA: AcceptWriteData(first.c_str(), second.c_str()); break;
    }
    *result = DialogResult;
    CancelParamDialog();
    return !result->empty();
}
