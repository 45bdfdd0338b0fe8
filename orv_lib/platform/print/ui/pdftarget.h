#pragma once
// Printing into a PDF file under the PDF printer's name (PdfPrinterName):
// while a TPdfPrintTarget lives, a print route given that name paints on
// the target's printer, a QPrinter in PDF output format writing the
// target's file, with no dialog and no queue.  The file is written when
// the painter on it ends; nothing is written when nothing was painted.
// Targets nest: the newest one serves the name until it is destroyed.

#include <QtCore/QString>

#include <memory>

class QPrinter;

class TPdfPrintTarget
{
public:
    explicit TPdfPrintTarget(const QString &fileName);
    ~TPdfPrintTarget();
    TPdfPrintTarget(const TPdfPrintTarget &) = delete;
    TPdfPrintTarget &operator=(const TPdfPrintTarget &) = delete;

    const QString &FileName() const { return fileName_; }
    QPrinter *Printer() const { return printer_.get(); }

private:
    QString fileName_;
    std::unique_ptr<QPrinter> printer_;
    TPdfPrintTarget *previous_;
};

// The PDF printer that serves printerName: the newest live target's when
// the name is the PDF printer's (case-insensitively), else nullptr (the
// route prints on the named printer itself).
QPrinter *FindPdfPrinter(const QString &printerName);
