// The names of print servers and of their printers.
#include "cli/print_server.h"

#include <string.h>

namespace {

// A host as a Windows print server name may give it; no port, no path.
bool IsHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

const size_t kLongestHost = 255;  // a DNS name's limit

}  // namespace

int NormalizeServerName(const char* text, Text* out) {
    out->Clear();
    if (text == nullptr) return 0;
    const char* host = text;
    if (host[0] == '\\' && host[1] == '\\') host += 2;
    size_t length = strlen(host);
    if (length == 0 || length > kLongestHost) return 0;
    for (size_t i = 0; i < length; ++i) {
        if (!IsHostCharacter(host[i])) return 0;
    }
    out->Append("\\\\");
    out->Append(host);
    return 1;
}

int ServerOfPrinterName(const char* name, Text* server) {
    server->Clear();
    if (name == nullptr || name[0] != '\\' || name[1] != '\\') return 0;
    const char* end = strchr(name + 2, '\\');
    // "\\HOST\" with no printer, or "\\\QUEUE" with no host, is no name of
    // a server's printer.
    if (end == nullptr || end == name + 2 || end[1] == '\0') return 0;
    server->Append(name, size_t(end - name));
    return 1;
}

void ServerPrinterName(const char* server, const char* listed, Text* out) {
    out->Clear();
    if (listed[0] == '\\' && listed[1] == '\\') {
        out->Append(listed);
        return;
    }
    out->Append(server);
    out->AppendChar('\\');
    out->Append(listed);
}
