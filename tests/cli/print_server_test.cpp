// The names of Windows print servers and their printers, as --server and -p
// take them (cli/print_server.h). A server is "\\HOST"; one of its printers
// "\\HOST\QUEUE", the UNC form that OpenPrinterW takes.
#include <gtest/gtest.h>

#include <string>

#include "cli/print_server.h"

namespace {

TEST(PrintServer, ServerNamesAreHostsWithOrWithoutTheBackslashes) {
    struct {
        const char* given;
        const char* server;  // null: refused
    } cases[] = {
        {"\\\\PRINTSRV", "\\\\PRINTSRV"},
        {"PRINTSRV", "\\\\PRINTSRV"},
        {"\\\\print-01.office.example", "\\\\print-01.office.example"},
        {"10.0.0.5", "\\\\10.0.0.5"},
        {"\\\\my_host", "\\\\my_host"},
        {"", nullptr},
        {"\\\\", nullptr},
        {"\\\\HOST\\QUEUE", nullptr},  // a printer, not a server
        {"\\\\HOST\\", nullptr},
        {"HOST:631", nullptr},  // CUPS's form, no Windows server
        {"\\HOST", nullptr},
        {"\\\\\\HOST", nullptr},
        {"HO ST", nullptr},
        {"//HOST", nullptr},
        {"打印机", nullptr},
    };
    for (const auto& c : cases) {
        Text out;
        EXPECT_EQ(NormalizeServerName(c.given, &out), c.server != nullptr ? 1 : 0) << c.given;
        EXPECT_STREQ(out.c_str(), c.server != nullptr ? c.server : "") << c.given;
    }
    Text out;
    EXPECT_EQ(NormalizeServerName(std::string(255, 'h').c_str(), &out), 1);
    EXPECT_EQ(NormalizeServerName(std::string(256, 'h').c_str(), &out), 0);
}

TEST(PrintServer, APrinterNameNamesItsServer) {
    struct {
        const char* name;
        const char* server;  // null: a local printer's name
    } cases[] = {
        {"\\\\PRINTSRV\\Invoice 3", "\\\\PRINTSRV"},
        {"\\\\10.0.0.5\\票据 打印机", "\\\\10.0.0.5"},
        {"\\\\HOST\\a\\b", "\\\\HOST"},
        {"Invoice 3", nullptr},
        {"\\\\HOST", nullptr},
        {"\\\\HOST\\", nullptr},
        {"\\\\\\QUEUE", nullptr},
        {"\\HOST\\QUEUE", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        Text server;
        EXPECT_EQ(ServerOfPrinterName(c.name, &server), c.server != nullptr ? 1 : 0) << c.name;
        EXPECT_STREQ(server.c_str(), c.server != nullptr ? c.server : "") << c.name;
    }
}

TEST(PrintServer, ListedPrintersAreOpenedByTheirUncNames) {
    struct {
        const char* listed;
        const char* opened;
    } cases[] = {
        {"\\\\PRINTSRV\\Invoice 3", "\\\\PRINTSRV\\Invoice 3"},  // as Windows lists them
        {"Invoice 3", "\\\\PRINTSRV\\Invoice 3"},                // as Wine lists them
        {"票据", "\\\\PRINTSRV\\票据"},
    };
    for (const auto& c : cases) {
        Text out;
        ServerPrinterName("\\\\PRINTSRV", c.listed, &out);
        EXPECT_STREQ(out.c_str(), c.opened);
    }
}

}  // namespace
