#pragma once

class QPrinter;
class QString;

// A printer that prints to a file (the print dialog's "Print to file" as PDF) writes what a save
// would: the file is held to the same rules (SaveTarget), and made its owner's alone, before any
// page goes to it.
namespace PrinterFile {

// Why `printer` may not print, as the message to show; empty where it may, as it always may to
// a real printer.
QString refusal(const QPrinter& printer);

} // namespace PrinterFile
