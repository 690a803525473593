// The rules are the core's own: this is the one place that calls them.
#include "cli/param_rules.h"

#include "protocol/memory_requests.h"

bool AcceptDialogFields(PARAM_DIALOG dialog, const std::string& first, const std::string& second,
                        std::string* result) {
    char text[DIALOG_RESULT_MAX];
    CancelParamDialog(text);
    switch (dialog) {
        case PARAM_DIALOG::READ_DATA: AcceptReadData(text, first.c_str(), second.c_str()); break;
        case PARAM_DIALOG::READ_E2: AcceptReadE2(text, first.c_str(), second.c_str()); break;
        case PARAM_DIALOG::WRITE_DATA: AcceptWriteData(text, first.c_str(), second.c_str()); break;
    }
    *result = text;
    return !result->empty();
}
