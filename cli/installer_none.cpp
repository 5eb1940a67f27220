// Systems other than Windows have no driver installer in the package to
// run: CUPS adds printers with lpadmin.
#include <stdio.h>
#include <string.h>

#include "cli/installer.h"

namespace {

int Locate(const char*, InstallerReport* report) {
    memset(report, 0, sizeof *report);
    report->outcome = kInstallNotThisSystem;
    return 0;
}

void Run(unsigned, InstallerReport* report) { report->outcome = kInstallNotThisSystem; }

}  // namespace

const InstallerPlatform kSystemInstaller = {Locate, Run};
