// Reading options anywhere on the command line: --name, --name=value,
// -x value; the first word that is not an option names the command.
#include "cli/command_line.h"

#include <stdlib.h>
#include <string.h>

#include "cli/command.h"
#include "cli/print_server.h"
#include "cli/input_file.h"
#include "cli/tavoctl.h"
#include "cli/text.h"

const OptionEntry kOptionTable[] = {
    {"json", 0, kOptJson, false},        {"all-queues", 0, kOptAllQueues, false},
    {"inf", 0, kOptInf, true},           {"model", 0, kOptModel, true},
    {"printer", 'p', kOptPrinter, true}, {"server", 0, kOptServer, true},
    {"all", 0, kOptAll, false},          {"dry-run", 0, kOptDryRun, false},
    {"timeout", 0, kOptTimeout, true},   {"output", 'o', kOptOutput, true},
    {"no-wait", 0, kOptNoWait, false},   {"parallel", 0, kOptParallel, true},
    {"force", 0, kOptForce, false},      {"printers-from", 0, kOptPrintersFrom, true},
    {"package", 0, kOptPackage, true},   {"apply", 0, kOptApply, false},
};
const size_t kOptionCount = sizeof kOptionTable / sizeof kOptionTable[0];

namespace {

// Seconds with an optional fraction, from 0 to 3600 (to the millisecond);
// -1 when malformed.
long ParseTimeoutMs(const char* text) {
    // Milliseconds are built digit by digit: "2.5" gives whole 2 and fraction 5 × 100, so 2500;
    // "5." gives 5000.
    long whole = 0, fraction = 0, scale = 1000;
    const char* p = text;
    // Only a fully empty text is refused here; ".5" passes with a whole part of 0 and gives 500.
    if (*p == '\0') return -1;
    for (; *p >= '0' && *p <= '9'; ++p) {
        whole = whole * 10 + (*p - '0');
        if (whole > 3600) return -1;
    }
    if (*p == '.') {
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            // scale steps 100, 10, 1, so digits after the third are read but add nothing: "0.1239"
            // gives 123.
            if (scale > 1) fraction += (*p - '0') * (scale /= 10);
        }
    }
    if (*p != '\0') return -1;
    return whole * 1000 + fraction;
}

// A whole number from `low` to `high`; -1 when malformed or outside.
long ParseCount(const char* text, long low, long high) {
    // Checking against high after every digit keeps the value from growing past high × 10 + 9, so
    // long input cannot overflow; leading zeros are taken, "007" gives 7.
    long value = 0;
    if (*text == '\0') return -1;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
        if (value > high) return -1;
    }
    return value < low ? -1 : value;
}

#ifndef _WIN32
// Whether --server's text names a usable server: HOST, HOST:PORT,
// [IPv6]:PORT, a bare IPv6 address or a socket path; a port, when one is
// given, is 1 to 65535. libcups would take "host:abc" as a host name.
bool ServerTextIsValid(const char* text) {
    // Traces: "[::1]:631" checks port 631; "[::1]" is true; "[]" is false; "host" is true;
    // "fe80::1" is true with no port check; ":631" is false; "host:" and "host:0" fail in
    // ParseCount.
    if (text[0] == '\0') return false;
    if (text[0] == '/') return true;  // a local socket
    const char* hostEnd = text;
    if (text[0] == '[') {
        hostEnd = strchr(text, ']');
        if (hostEnd == nullptr || hostEnd == text + 1) return false;
        ++hostEnd;
        if (*hostEnd == '\0') return true;
        if (*hostEnd != ':') return false;
    } else {
        const char* colon = strchr(text, ':');
        if (colon == nullptr) return true;
        if (strchr(colon + 1, ':') != nullptr) return true;  // an IPv6 address without a port
        if (colon == text) return false;
        hostEnd = colon;
    }
    return ParseCount(hostEnd + 1, 1, 65535) > 0;
}
#endif

// --printers-from FILE|-: one printer name a line (UTF-8, an optional byte
// order mark, CR LF or LF); blank lines are skipped. The text is kept in
// the line and split in place.
int ReadNamesFrom(Context* context, const char* path) {
    CommandLine& line = context->line;
    // A second --printers-from is refused because namesText would otherwise be replaced while
    // names still point into it.
    if (line.namesText != nullptr)
        return UsageError(context, "--printers-from is given twice%s", "");
    Bytes bytes;
    size_t total = 0;
    char error[256];
    // Printer names are short; 64 MB holds any fleet's list.
    const size_t kLimit = size_t(64) << 20;
    if (!ReadAll(path, kLimit, &bytes, &total, error)) {
        Print(context->err, "tavoctl: %s\n", error);
        return kExitBadInput;
    }
    // The limit is checked again on the reported total, so an oversized file is refused here even
    // when ReadAll itself succeeded.
    if (total > kLimit) {
        Print(context->err, "tavoctl: %s is larger than 64 MB: not a list of printer names\n",
              path);
        return kExitBadInput;
    }
    // The text is copied with a terminator so lines can be cut in place; the names added below
    // point into this buffer, which the line owns and frees in its destructor.
    line.namesText = static_cast<char*>(malloc(bytes.size + 1));
    if (line.namesText == nullptr) {
        Write(context->err, "tavoctl: out of memory\n");
        return kExitBadInput;
    }
    if (bytes.size > 0) memcpy(line.namesText, bytes.data, bytes.size);
    line.namesText[bytes.size] = '\0';
    char* text = line.namesText;
    // A byte order mark is skipped only at the very start, not at the start of later lines.
    if (strncmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
    while (*text != '\0') {
        char* end = strchr(text, '\n');
        char* next = end != nullptr ? end + 1 : text + strlen(text);
        // With no final LF, end and next both point at the terminator, so the write below changes
        // nothing.
        if (end == nullptr) end = next;
        if (end > text && end[-1] == '\r') --end;
        *end = '\0';
        // end > text skips only empty lines: "a\r\n\r\nb" adds "a" and "b", while a line holding
        // only spaces is kept as a name.
        if (end > text && !AddName(&line, text)) {
            Write(context->err, "tavoctl: out of memory\n");
            return kExitBadInput;
        }
        text = next;
    }
    return kExitOk;
}

const OptionEntry* FindLongOption(const char* name, size_t length) {
    const OptionEntry* found = nullptr;
    for (const OptionEntry& candidate : kOptionTable) {
        // Lengths must match exactly, so abbreviations such as --time match nothing; with
        // duplicate names the last entry would win.
        if (strlen(candidate.longName) == length && strncmp(candidate.longName, name, length) == 0)
            found = &candidate;
    }
    return found;
}

const OptionEntry* FindShortOption(char name) {
    const OptionEntry* found = nullptr;
    for (const OptionEntry& candidate : kOptionTable) {
        // Only called with a nonzero letter, so entries whose shortName is 0 never match.
        if (candidate.shortName == name) found = &candidate;
    }
    return found;
}

// Keeps an option's value in the line; a usage error for a bad one.
int StoreOption(Context* context, const OptionEntry& option, const char* value) {
    CommandLine& line = context->line;
    // The bit is set before the value is checked; for options without a value the bit alone
    // records them, as the default case shows.
    line.given |= option.bit;
    switch (option.bit) {
        case kOptJson:
            line.json = true;
            break;
        case kOptInf:
            line.inf = value;
            break;
        case kOptModel:
            line.model = value;
            break;
        case kOptServer:
#ifdef _WIN32
            // A Windows print server, \\HOST (or HOST); a port or a path
            // names none.
            if (!NormalizeServerName(value, &line.serverName))
                return UsageError(context, "--server wants a print server \\\\HOST, not '%s'",
                                  value);
            // server then points into line.serverName, so it stays valid only while that text is
            // unchanged.
            line.server = line.serverName.c_str();
#else
            if (!ServerTextIsValid(value))
                return UsageError(context,
                                  "--server wants HOST or HOST:PORT with a port from 1 to "
                                  "65535, not '%s'",
                                  value);
            // On this side server points into argv, so it is kept as long as the arguments are.
            line.server = value;
#endif
            break;
        case kOptOutput:
            line.output = value;
            break;
        case kOptPackage:
            line.package = value;
            break;
        case kOptPrinter:
            // An empty -p is an error, whereas blank lines from --printers-from are skipped.
            if (value[0] == '\0') return UsageError(context, "an empty printer name%s", "");
            if (!AddName(&line, value)) {
                Write(context->err, "tavoctl: out of memory\n");
                return kExitBadInput;
            }
            break;
        case kOptPrintersFrom:
            return ReadNamesFrom(context, value);
        case kOptTimeout: {
            // 0 would be a wait that reports every job as not delivered; not
            // waiting at all is said with --no-wait.
            long ms = ParseTimeoutMs(value);
            // ms <= 0 covers both malformed text (-1) and values that round to nothing, such as
            // "0" or "0.0004".
            if (ms <= 0)
                return UsageError(context,
                                  "--timeout wants seconds above 0 and up to 3600, not '%s' "
                                  "(--no-wait submits without waiting)",
                                  value);
            line.timeoutMs = unsigned(ms);
            break;
        }
        case kOptParallel: {
            long count = ParseCount(value, 1, kMaxParallel);
            if (count < 0)
                return UsageError(context,
                                  "--parallel wants a number of jobs from 1 to 4096, "
                                  "not '%s'",
                                  value);
            line.parallel = unsigned(count);
            break;
        }
        default:
            break;
    }
    return kExitOk;
}

// The command word, then the positional arguments.
int StoreWord(Context* context, const char* arg) {
    CommandLine& line = context->line;
    // The first word that is not an option is the command wherever it stands, so "--json list"
    // runs list.
    if (line.command == nullptr) {
        line.command = arg;
    } else if (line.positionalCount < kMaxArguments) {
        // positional has room for kMaxArguments words; one more is a usage error.
        line.positional[line.positionalCount++] = arg;
    } else {
        return UsageError(context, "too many arguments%s", "");
    }
    return kExitOk;
}

}  // namespace

// Appends a printer name to the line's growing list.
bool AddName(CommandLine* line, const char* name) {
    if (line->nameCount == line->nameCapacity) {
        // Capacity grows 16, 32, 64 and so on; if realloc fails the old list and count are left as
        // they were.
        size_t wanted = line->nameCapacity == 0 ? 16 : line->nameCapacity * 2;
        void* grown = realloc(line->names, wanted * sizeof line->names[0]);
        if (grown == nullptr) return false;
        line->names = static_cast<const char**>(grown);
        line->nameCapacity = wanted;
    }
    // Only the pointer is kept, so the name must live as long as the line.
    line->names[line->nameCount++] = name;
    return true;
}

CommandLine::~CommandLine() {
    // The names array and namesText are freed; names pointing into argv are not owned.
    free(names);
    free(namesText);
}

int ParseCommandLine(Context* context, int argc, const char* const* argv) {
    bool optionsEnd = false;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        // After "--" every word is positional, even one beginning with '-'; a lone "-" is always a
        // word.
        if (!optionsEnd && strcmp(arg, "--") == 0) {
            optionsEnd = true;
            continue;
        }
        if (optionsEnd || arg[0] != '-' || strcmp(arg, "-") == 0) {
            if (int code = StoreWord(context, arg)) return code;
            continue;
        }
        if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
            context->line.help = true;
            continue;
        }
        const OptionEntry* option = nullptr;
        const char* value = nullptr;
        if (arg[1] == '-') {
            const char* name = arg + 2;
            // Only the part before the first '=' names the option, so "--json=x" is refused as
            // taking no value and "--foo=bar" as unknown.
            const char* equals = strchr(name, '=');
            option = FindLongOption(name, equals != nullptr ? size_t(equals - name) : strlen(name));
            if (option != nullptr && equals != nullptr) {
                if (!option->takesValue) return UsageError(context, "%s takes no value", arg);
                value = equals + 1;
            }
        } else if (arg[2] == '\0') {
            option = FindShortOption(arg[1]);
        }
        if (option == nullptr) return UsageError(context, "unknown option %s", arg);
        if (option->takesValue && value == nullptr) {
            if (i + 1 >= argc) return UsageError(context, "%s needs a value", arg);
            // The next argument is taken as the value even when it starts with '-': "-p -x" names
            // a printer "-x".
            value = argv[++i];
        }
        if (int code = StoreOption(context, *option, value)) return code;
    }
    return kExitOk;
}

int CheckOptions(Context* context, unsigned allowed) {
    // Options in kOptEveryCommand are always allowed; only the first extra, in table order, is
    // reported.
    unsigned extra = context->line.given & ~(allowed | kOptEveryCommand);
    for (const OptionEntry& option : kOptionTable) {
        if (extra & option.bit) {
            Text message;
            message.Format("%s takes no --%s", context->line.command, option.longName);
            return UsageError(context, "%s", message.c_str());
        }
    }
    return kExitOk;
}

int UsageError(Context* context, const char* format, const char* detail) {
    Write(context->err, "tavoctl: ");
    // format must hold exactly one %s for detail, which is why callers without a detail pass
    // "...%s" with "".
    Print(context->err, format, detail);
    Write(context->err, "\n");
    // The hint names the command when one was read before the error, else the general help.
    if (context->line.command != nullptr) {
        Print(context->err, "Run 'tavoctl %s --help' for its usage.\n", context->line.command);
    } else {
        Write(context->err, "Run 'tavoctl --help' for the commands.\n");
    }
    return kExitUsage;
}
