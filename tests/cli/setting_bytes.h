// A setting command's bytes as a string, to compare with what a fake
// spooler took or a printer's port received.
#pragma once

#include <string>

#include "printer/settings_command.h"

inline std::string SettingCommandBytes(int row, int option) {
    unsigned char bytes[kSettingCommandBytes];
    BuildSettingCommand(row, option, bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}
