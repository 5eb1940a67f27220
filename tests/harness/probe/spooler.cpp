/*
 * Drives the print spooler for the harness: it adds a printer on a given port, installing its
 * driver first when needed, deletes a printer and optionally its driver, and lists the local
 * printers as JSON. PrinterInfo's two-call sizing of GetPrinterW serves both the second pass on
 * attributes after creation and the driver lookup before deletion. Each query answers with the
 * JSON built by Ok or Fail, and AddPrinterW failures carry the GetLastError code as a number.
 */
#include "spooler.h"

#include <string.h>

#include <vector>

#include "platform/scoped_win.h"

namespace {

// PRINTER_INFO_2W of an open printer, in a buffer that holds its strings
// too; empty when it cannot be read.
std::vector<BYTE> PrinterInfo(HANDLE printer) {
    // The first call, with no buffer, only reports how many bytes the level-2 record and its
    // strings take. If it reports 0, the buffer stays empty and the second call is skipped.
    DWORD needed = 0;
    GetPrinterW(printer, 2, NULL, 0, &needed);
    std::vector<BYTE> buffer(needed);
    // A failed second read also empties the buffer, so callers only need to test empty().
    if (!needed || !GetPrinterW(printer, 2, buffer.data(), needed, &needed)) buffer.clear();
    return buffer;
}

// Registers a version-3 driver named DRIVER that uses wineps.drv with generic.ppd. A driver that
// is already installed counts as success, so repeating addprinter with the same DRIVER goes on to
// add the printer.
bool AddDriver(const std::wstring& driver) {
    DRIVER_INFO_3W info;
    memset(&info, 0, sizeof info);
    info.cVersion = 3;
    info.pName = const_cast<wchar_t*>(driver.c_str());
    info.pDriverPath = const_cast<wchar_t*>(L"wineps.drv");
    info.pDataFile = const_cast<wchar_t*>(L"generic.ppd");
    info.pConfigFile = const_cast<wchar_t*>(L"wineps.drv");
    // GetLastError is read only when AddPrinterDriverW returned FALSE, because of the
    // short-circuit ||.
    return AddPrinterDriverW(NULL, 3, reinterpret_cast<BYTE*>(&info)) ||
           GetLastError() == ERROR_PRINTER_DRIVER_ALREADY_INSTALLED;
}

}  // namespace

// addprinter NAME DRIVER PORT [ATTRIBUTES]: a printer of DRIVER (added
// first when missing) at a file port.
std::string AddPrinterQuery(const Args& args) {
    std::wstring name = args.wide(1), driver = args.wide(2), port = args.wide(3);
    // ATTRIBUTES is decimal or 0x hex. When it is absent it reads as 0, which skips the second
    // pass below.
    DWORD attributes = static_cast<DWORD>(args.number(4));
    // The driver has to exist before AddPrinterW names it; the number reported is the error left
    // by the failed AddPrinterDriverW.
    if (!AddDriver(driver)) return Fail("AddPrinterDriverW failed: " + Number(GetLastError()));
    PRINTER_INFO_2W info;
    memset(&info, 0, sizeof info);
    info.pPrinterName = const_cast<wchar_t*>(name.c_str());
    info.pPortName = const_cast<wchar_t*>(port.c_str());
    info.pDriverName = const_cast<wchar_t*>(driver.c_str());
    info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
    info.pDatatype = const_cast<wchar_t*>(L"RAW");
    info.Attributes = attributes;
    PrinterHandle printer(AddPrinterW(NULL, 2, reinterpret_cast<BYTE*>(&info)));
    if (!printer.valid()) return Fail("AddPrinterW failed: " + Number(GetLastError()));
    // Some spoolers ignore the attributes given at creation: set them again.
    if (attributes) {
        // The given bits are ORed into the record the spooler now holds, so bits it set itself
        // stay, and the whole level-2 record is written back.
        std::vector<BYTE> current = PrinterInfo(printer.get());
        if (!current.empty()) {
            reinterpret_cast<PRINTER_INFO_2W*>(current.data())->Attributes |= attributes;
            SetPrinterW(printer.get(), 2, current.data(), 0);
        }
    }
    return Ok();
}

// delprinter NAME [driver]: deletes a printer (a missing one is fine); with
// "driver", its driver too, once the printer is gone.
std::string DeletePrinterQuery(const Args& args) {
    std::wstring name = args.wide(1);
    bool withDriver = args.text(2) == "driver";
    PRINTER_DEFAULTSW defaults;
    memset(&defaults, 0, sizeof defaults);
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    PrinterHandle printer;
    // A printer that cannot be opened with full access is reported as existed:false, not as an
    // error.
    if (!OpenPrinterW(const_cast<wchar_t*>(name.c_str()), printer.out(), &defaults))
        return Ok(",\"existed\":false");
    std::wstring driver;
    // The driver's name is taken from the open printer's record, so it has to be read before
    // DeletePrinter.
    std::vector<BYTE> info = PrinterInfo(printer.get());
    if (!info.empty() && reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDriverName)
        driver = reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDriverName;
    if (!DeletePrinter(printer.get())) return Fail("DeletePrinter failed");
    // Closes the printer handle before the driver is deleted.
    printer.reset();
    if (!withDriver) return Ok(",\"existed\":true");
    // Only tried when a driver name was read. NULL server and environment mean the local machine
    // and its default environment.
    bool driverDeleted = !driver.empty() && DeletePrinterDriverW(NULL, NULL, &driver[0]);
    return Ok(",\"existed\":true,\"driver\":" + Quote(driver.c_str()) +
              ",\"driver_deleted\":" + Bool(driverDeleted));
}

// printers: the local printers with driver, port and attributes.
std::string PrintersQuery(const Args&) {
    DWORD needed = 0, returned = 0;
    // The first call only sizes the buffer. With no local printers, needed stays 0.
    EnumPrintersW(PRINTER_ENUM_LOCAL, NULL, 2, NULL, 0, &needed, &returned);
    // At least one byte, so buffer.data() points at storage even when needed is 0.
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (needed &&
        !EnumPrintersW(PRINTER_ENUM_LOCAL, NULL, 2, buffer.data(), needed, &needed, &returned))
        return Fail("EnumPrintersW failed");
    // With nothing needed, returned is forced to 0, so the loop never reads the one-byte buffer as
    // a record.
    if (!needed) returned = 0;
    const PRINTER_INFO_2W* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    std::string items;
    for (DWORD i = 0; i < returned; ++i) {
        if (i) items += ",";
        items += "{\"name\":" + Quote(info[i].pPrinterName) +
                 ",\"driver\":" + Quote(info[i].pDriverName) +
                 ",\"port\":" + Quote(info[i].pPortName) +
                 ",\"attributes\":" + Number(info[i].Attributes) + "}";
    }
    return Ok(",\"printers\":[" + items + "]");
}
