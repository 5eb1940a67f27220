// The spooler: printers with a file port added, deleted and listed, as the
// tool's printer searches see them.
#pragma once

#include <string>

#include "query.h"

std::string AddPrinterQuery(const Args& args);
std::string DeletePrinterQuery(const Args& args);
std::string PrintersQuery(const Args& args);
