// The accept rules of the window's parameter dialogs (Read Data, Read E2,
// Write Data), applied to command-line arguments: what the dialog's OK
// refuses is a usage error here.
#pragma once

#include <string>

enum class PARAM_DIALOG { READ_DATA, READ_E2, WRITE_DATA };

// true and, in *result, the text the dialog leaves for the operation when
// its OK would take `first` and `second`; false when it would refuse them.
bool AcceptDialogFields(PARAM_DIALOG dialog, const std::string& first, const std::string& second,
                        std::string* result);
