// Print servers on Windows: `--server \\HOST` names a server whose shared
// printers are listed, and `-p \\HOST\QUEUE` one printer on it. The names
// are plain text rules, kept here so that they are tested on every system;
// spooler_win.cpp enumerates and opens them.
#pragma once

#include "cli/text.h"

// `--server` as Windows takes it: "\\HOST" (or "HOST", given without the
// backslashes) becomes "\\HOST" in `out`. HOST is a computer name, a DNS
// name or an IPv4 address: letters, digits, '-', '_' and '.', at most 255
// characters. 0 for anything else (a port, a path, an empty name), which is
// a usage error.
int NormalizeServerName(const char* text, Text* out);

// The server of a printer name "\\HOST\QUEUE": 1 and "\\HOST" in `server`;
// 0 for a local printer's name.
int ServerOfPrinterName(const char* name, Text* server);

// The name under which a printer that `server`'s enumeration lists is
// opened: the listed name when it already is "\\HOST\QUEUE" (Windows lists a
// remote server's printers so), else "\\HOST\" and the listed name (a spooler
// that lists them by their plain names, as Wine's does).
void ServerPrinterName(const char* server, const char* listed, Text* out);
