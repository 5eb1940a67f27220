// tavoctl's front end: the command table, the main help, and dispatch. Each
// command is in command_NAME.cpp with its usage text and options; the
// option parser is in command_line.cpp.
#include "cli/tavoctl.h"

#include <string.h>

#include "build_config.h"
#include "cli/command.h"
#include "cli/stop.h"

// Each entry gives the word FindCommand matches, the synopsis and summary for the main help, the
// usage used for --help and for CheckOptions, and the function that runs it; the main help lists
// commands in this order.
const CommandEntry kCommandTable[] = {
    {"list", "list", "the supported printers found, with their state", &kListUsage, RunList},
    {"show", "show FILE", "a settings file (.dep) decoded", &kShowUsage, RunShow},
    {"encode", "encode SETTING OPTION", "the 12 command bytes in hex; sends nothing", &kEncodeUsage,
     RunEncode},
    {"decode", "decode FILE|-", "a byte stream read back as settings", &kDecodeUsage, RunDecode},
    {"apply", "apply ...", "send settings to one printer or to all of them", &kApplyUsage,
     RunApply},
    {"settings", "settings", "the six settings and their options", &kSettingsUsage, RunSettings},
    {"install", "install", "run the package's driver installer (Windows), check the printer",
     &kInstallUsage, RunInstall},
};
// Counted from the array itself, so a new entry needs no other change here.
const size_t kCommandCount = sizeof kCommandTable / sizeof kCommandTable[0];

namespace {

// Appended both to the main help and to every command's --help text.
const char kExitCodesHelp[] =
    "Exit codes:\n"
    "  0  done (apply: every command delivered, or submitted when told not to wait;\n"
    "     install: exactly one supported printer after the installer)\n"
    "  1  apply: some command not delivered (offline, paused, refused, failed)\n"
    "  2  usage error: unknown command, option, setting or option label\n"
    "  3  no supported printer found, or a named printer missing or not supported\n"
    "  4  the spooler (CUPS server) did not answer\n"
    "  5  a file cannot be read or is refused; decode met stray bytes, a bad check\n"
    "     byte or no command\n"
    "  install:\n"
    "  10 the installer reported a parameter error (-1)\n"
    "  11 the installer reported a file copy error (-2)\n"
    "  12 the installer ended abnormally (another negative code, e.g. a crash)\n"
    "  13 the installer could not be started (missing, or no usable package)\n"
    "  14 the installer was still running at the timeout (left running)\n"
    "  15 the installer ended, but no supported printer is present\n"
    "  16 the installer ended, but more than one supported printer is present\n"
    "  17 install is a Windows command\n"
    "  130  interrupted (Ctrl-C, SIGINT, SIGTERM): apply reports what it had done\n";

// Help text, or under --json a document that carries it.
void WriteHelp(Context* context, Output* out, const char* text) {
    if (!context->line.json) {
        Write(out, text);
        return;
    }
    // Under --json the whole help text becomes one JSON string member, so standard output still
    // carries an object.
    Text document;
    document.Append("{\"help\":");
    AppendJsonString(&document, text);
    document.Append("}\n");
    Write(out, document.c_str());
}

void WriteMainHelp(Context* context, Output* out) {
    Text help;
    help.Append(
        "Usage: tavoctl [--json] COMMAND [ARGS]\n"
        "       tavoctl --version [--json]\n"
        "Printer settings of the dot-matrix printer from the command line.\n"
        "\n"
        "Commands:\n");
    for (const CommandEntry& entry : kCommandTable) {
        // The synopsis is padded to 22 columns so the summaries line up: "list" gets 18 spaces
        // after it, while a synopsis of 22 characters or more pushes its summary to the right.
        help.Format("  %-22s %s\n", entry.synopsis, entry.summary);
    }
    help.Append(
        "\n"
        "Run 'tavoctl COMMAND --help' for a command's options. --json gives\n"
        "machine-readable output on standard output; messages go to standard error.\n"
        "\n");
    help.Append(kExitCodesHelp);
    WriteHelp(context, out, help.c_str());
}

// Exact, case-sensitive match on the command word; null for an unknown word.
const CommandEntry* FindCommand(const char* name) {
    for (const CommandEntry& entry : kCommandTable) {
        if (strcmp(entry.name, name) == 0) return &entry;
    }
    return nullptr;
}

int RunCommand(Context* context, const CommandEntry& entry) {
    // A command's --help neither checks its options nor runs it, and always exits 0.
    if (context->line.help) {
        Text help;
        help.Append(entry.usage->text);
        help.Append(kExitCodesHelp);
        WriteHelp(context, context->out, help.c_str());
        return kExitOk;
    }
    // A nonzero code from the option check ends the run before the command starts.
    if (int code = CheckOptions(context, entry.usage->options)) return code;
    return entry.run(context);
}

// --version anywhere before "--" answers with the release, whatever else the
// line holds (as GNU programs do); --json gives it as a JSON object.
bool WantsVersion(int argc, const char* const* argv, bool* json) {
    // The scan stops at "--", so a "--version" after it counts as an argument. `*json` may be set
    // even without --version; the caller only reads it when this returns true.
    bool version = false;
    for (int i = 0; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (strcmp(argv[i], "--version") == 0) version = true;
        if (strcmp(argv[i], "--json") == 0) *json = true;
    }
    return version;
}

// The command line run; `command` gets the command word for the --json
// document of a run that wrote none.
int RunLine(int argc, const char* const* argv, Output* out, Output* err, SpoolerFactory factory,
            const InstallerPlatform* installer, const char** command) {
    Context context;
    context.out = out;
    context.err = err;
    context.factory = factory;
    context.installer = installer;
    bool json = false;
    // Checked before parsing, so a line that would fail to parse still answers --version.
    if (WantsVersion(argc, argv, &json)) {
        Print(out, json ? "{\"program\":\"tavoctl\",\"version\":\"%s\"}\n" : "tavoctl %s\n",
              TAVO_VERSION_TEXT);
        return kExitOk;
    }
    int code = ParseCommandLine(&context, argc, argv);
    *command = context.line.command;
    if (code != kExitOk) return code;
    const CommandLine& line = context.line;
    // With no command word, the main help goes to standard output with exit 0 under --help, else
    // to standard error with the usage code 2.
    if (line.command == nullptr) {
        WriteMainHelp(&context, line.help ? out : err);
        return line.help ? kExitOk : kExitUsage;
    }
    if (const CommandEntry* entry = FindCommand(line.command)) {
        code = RunCommand(&context, *entry);
        // A stop that cut a command short: whatever failed, it failed
        // because of the stop.
        if (code != kExitOk && code != kExitInterrupted && StopRequested()) {
            // Only a run that failed while a stop was requested becomes 130; a run that succeeds
            // or already returned 130 keeps its code.
            Write(err, "tavoctl: interrupted\n");
            code = kExitInterrupted;
        }
        return code;
    }
    const char* unknown = line.command;
    context.line.command = nullptr;
    return UsageError(&context, "unknown command '%s'", unknown);
}

// Unlike WantsVersion, this returns at the first "--" or "--json" it meets.
bool AsksForJson(int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0) return false;
        if (strcmp(argv[i], "--json") == 0) return true;
    }
    return false;
}

// Ends the --json document: the command's own object gets "exit_code" and
// "message" as its last members; a run that wrote none gets a document of
// its own. The message is what went to standard error.
void FinishJson(Output* out, const Output& filter, const char* command, int code,
                const Text& messages) {
    Text tail;
    // The command wrote nothing: the tail opens an object of its own, with "command" set to the
    // word or null.
    if (!filter.wrote) {
        tail.Append("{\"command\":");
        if (command != nullptr) {
            AppendJsonString(&tail, command);
        } else {
            tail.Append("null");
        }
        tail.AppendChar(',');
    } else if (strchr(filter.held->c_str(), '}') == nullptr) {
        // Not an object's end: nothing can be added to it.
        Write(out, filter.held->c_str());
        return;
    } else if (filter.last != '{') {
        tail.AppendChar(',');
    }
    Text message;
    message.Append(messages.c_str());
    size_t size = message.size();
    while (size > 0 && message.c_str()[size - 1] == '\n') --size;
    Text trimmed;
    trimmed.Append(message.c_str(), size);
    // "exit_code" and "message" are always the last members, and "}\n" closes the object.
    tail.Format("\"exit_code\":%d,\"message\":", code);
    AppendJsonString(&tail, trimmed.c_str());
    tail.Append("}\n");
    Write(out, tail.c_str());
}

}  // namespace

int RunTavoctl(int argc, const char* const* argv, Output* out, Output* err, SpoolerFactory factory,
               const InstallerPlatform* installer) {
    const char* command = nullptr;
    // Without --json, both outputs pass through unchanged and nothing is added at the end.
    if (!AsksForJson(argc, argv))
        return RunLine(argc, argv, out, err, factory, installer, &command);
    Text held, messages;
    // Standard output is collected in `held` and messages in `messages`, so that FinishJson can
    // close one object with them.
    Output jsonOut = {nullptr, nullptr, out, nullptr, &held};
    Output jsonErr = {nullptr, nullptr, err, &messages, nullptr};
    int code = RunLine(argc, argv, &jsonOut, &jsonErr, factory, installer, &command);
    // Runs on every --json exit, including usage errors and unknown commands, so standard output
    // ends with one JSON object.
    FinishJson(out, jsonOut, command, code, messages);
    return code;
}
