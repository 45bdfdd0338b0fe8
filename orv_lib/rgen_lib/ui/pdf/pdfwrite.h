#pragma once
// Report sheets into PDF files: the caller's print callback prints the
// document on the printer named "PDFCreator", and the print routes give
// that name the PDF device of orv_lib/platform/print (a QPrinter in PDF
// output format writing the file), so the file is written while the
// callback paints: no dialog, no print queue and no waiting for one.

#include <QtCore/QString>

#include <functional>

class TLC;

// Prints the document on printerName; called with the caller's data.
using TPdfPrintProc = std::function<void(void *data, const QString &printerName)>;

class TPDFPrinter
{
public:
    TPDFPrinter();
    ~TPDFPrinter();
    TPDFPrinter(const TPDFPrinter &) = delete;
    TPDFPrinter &operator=(const TPDFPrinter &) = delete;

    // Calls proc once with data and the PDF printer's name; what it prints
    // there lands in fileName (a file already there is replaced).  A file
    // missing or empty after the call raises EDBKernelError with the text
    // "PdfWasNotCreated"; an exception of proc passes on, and no file is
    // left behind.
    void PrintToPdf(const QString &fileName, const TPdfPrintProc &proc, void *data);

    // The texts of the constant set "lcPdfCreator".
    TLC *LC() const { return lc_; }

private:
    TLC *lc_;
};

// The process's instance, made on first use.
TPDFPrinter *GetPDFPrinter();
