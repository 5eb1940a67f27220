// tavoctl's command line: every option any command takes, and the parser
// that reads options anywhere on the line. Which command takes which
// option is declared by the command (command.h); the parser refuses the
// rest with the command's name.
#pragma once

#include <stddef.h>

#include "cli/text.h"

struct Context;

enum OptionBit {
    kOptJson = 1 << 0,
    kOptAllQueues = 1 << 1,
    kOptInf = 1 << 2,
    kOptModel = 1 << 3,
    kOptPrinter = 1 << 4,
    kOptServer = 1 << 5,
    kOptAll = 1 << 6,
    kOptDryRun = 1 << 7,
    kOptTimeout = 1 << 8,
    kOptOutput = 1 << 9,
    kOptNoWait = 1 << 10,
    kOptParallel = 1 << 11,
    kOptForce = 1 << 12,
    kOptPrintersFrom = 1 << 13,
    // install's, kept apart from the bits above.
    kOptPackage = 1 << 20,
    kOptApply = 1 << 21,
};
// Options that every command takes besides --help.
enum { kOptEveryCommand = kOptJson };
// Positional arguments; printer names (-p, --printers-from) have no cap.
enum { kMaxArguments = 256 };
// Jobs in flight at once unless --parallel says otherwise: enough that a
// few hundred stuck printers wait side by side, few enough not to flood a
// print server.
enum { kDefaultParallel = 256, kMaxParallel = 4096 };

struct OptionEntry {
    const char* longName;  // without the leading "--"
    char shortName;        // 0 when none
    unsigned bit;          // OptionBit
    bool takesValue;
};
extern const OptionEntry kOptionTable[];
extern const size_t kOptionCount;

struct CommandLine {
    const char* command = nullptr;
    unsigned given = 0;  // OptionBit set
    bool help = false;
    bool json = false;
    const char* inf = nullptr;
    const char* model = nullptr;
    const char* server = nullptr;
    Text serverName;  // Windows: --server as "\\HOST", which `server` then points to
    const char* output = nullptr;
    const char* package = nullptr;  // install --package DIR
    unsigned timeoutMs = 30000;
    unsigned parallel = kDefaultParallel;
    // Printer names from -p and --printers-from, in the order given (malloc).
    const char** names = nullptr;
    size_t nameCount = 0;
    size_t nameCapacity = 0;
    char* namesText = nullptr;  // --printers-from's text, split into names in place
    const char* positional[kMaxArguments];
    size_t positionalCount = 0;

    CommandLine() = default;
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;
};

// Appends a printer name to the line's growing list (install names the
// printer it installed so); false when memory runs out.
bool AddName(CommandLine* line, const char* name);

// Fills context->line from the arguments: the first word is the command,
// options may stand anywhere, "--" ends them. Reports a malformed option
// and returns the usage exit code; 0 otherwise.
int ParseCommandLine(Context* context, int argc, const char* const* argv);

// Refuses options given on the line that the command does not take
// (`allowed` is an OptionBit set; the options every command takes are
// always allowed). 0 when none.
int CheckOptions(Context* context, unsigned allowed);
