#pragma once
// The printers of the process: one list (GetOrvPrinters) of the printers
// installed, each with the papers it offers, the paper its settings select
// and the turn it gives landscape pages, and per paper the metrics of a
// page (sheet, printable area, unprintable margins, resolution), measured
// on first use.  Everything is read from the registered printer source
// (orv_lib/platform/print); with no source, or no printers, the list is
// empty.  User-interface thread only.

#include "orv_lib/platform/print/printsource.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

class TorvPrinter;

// One paper of a printer.  Its getters measure the paper first (while
// measuring fails the metrics are 0 and the next getter tries again).
// Device values are pixels of the printer, centimetre values take the inch
// as 2.541 cm and are 0 when the resolution they divide by is 0.
class TorvPaperFormat
{
public:
    TorvPaperFormat(TorvPrinter *printer, int id, const QString &name);

    int Id() const { return id_; }
    const QString &Name() const { return name_; }
    TorvPrinter *Printer() const { return printer_; }
    bool Measured() const { return measured_; }

    // Reads the metrics from the printer source when not yet measured.
    void EnsureMetrics();
    // Opens the printer with this paper selected and calls onDevice with
    // its device (the print preview draws pages to scale through it);
    // nothing happens when the printer cannot be opened or refuses the
    // paper, or there is no printer source.
    void WithPaperDC(const std::function<void(QPagedPaintDevice &device)> &onDevice);

    int GetLeftMarginDevice();
    int GetTopMarginDevice();
    int GetRightMarginDevice();
    int GetBottomMarginDevice();
    int GetPhysicalWidth();
    int GetPhysicalHeight();
    int GetPixelsPerInchX();
    int GetPixelsPerInchY();

    double GetLeftMarginCm();
    double GetRightMarginCm();
    double GetPageWidthCm();
    double GetPrintableWidthCm();
    double GetTopMarginCm();
    double GetBottomMarginCm();
    double GetPageHeightCm();
    double GetPrintableHeightCm();

private:
    double cmX(int pixels);
    double cmY(int pixels);

    int id_;
    bool measured_ = false;
    TPaperMetrics metrics_;
    QString name_;
    TorvPrinter *printer_;
};

// Unprintable margins of a page in one orientation.
template <typename T>
struct TPageMargins
{
    T Left{};
    T Top{};
    T Right{};
    T Bottom{};
};

class TorvPrinter
{
public:
    TorvPrinter(IPrinterSource *source, const QString &name);
    virtual ~TorvPrinter();

    const QString &Name() const { return name_; }
    // Degrees by which portrait is turned for landscape (0: no landscape).
    // Known once the papers were read.
    int Rotation() const { return rotation_; }
    bool Loaded() const { return loaded_; }

    // The papers, read on first use.
    virtual TorvPaperFormat *GetPaper(int index);
    virtual int GetPaperCount();
    // The paper the printer's settings select (the last paper with its
    // number); nullptr when none.
    virtual TorvPaperFormat *GetDefaultPaper();
    // The first paper of that name (case-insensitive) or number; nullptr
    // when none.
    virtual TorvPaperFormat *FindPaperByName(const QString &name);
    virtual TorvPaperFormat *FindPaperById(int id);

    // The unprintable margins of paper for the orientation wanted: those of
    // portrait, or turned as the printer turns landscape pages.
    virtual TPageMargins<double> GetMarginsCm(TorvPaperFormat *paper, bool landscape);
    virtual TPageMargins<int> GetMarginsDevice(TorvPaperFormat *paper, bool landscape);

    // Reads the papers again.
    void LoadPapers();

    IPrinterSource *Source() const { return source_; }

private:
    void ensureLoaded();
    template <typename T>
    TPageMargins<T> turned(const TPageMargins<T> &portrait, bool landscape) const;

    int rotation_ = 0;
    TorvPaperFormat *defaultPaper_ = nullptr;
    bool loaded_ = false;
    QString name_;
    std::vector<std::unique_ptr<TorvPaperFormat>> papers_;
    IPrinterSource *source_;
};

class TorvPrinters
{
public:
    // Reads the printers of source at once (none when source is nullptr).
    explicit TorvPrinters(IPrinterSource *source);
    ~TorvPrinters();

    // Reads the printers again (papers are read anew on first use).
    void Refresh();
    int GetCount() const { return static_cast<int>(printers_.size()); }
    TorvPrinter *GetPrinter(int index) const;
    // The first printer of that name (case-insensitive); nullptr when none.
    TorvPrinter *FindPrinter(const QString &name) const;
    // Empty when there is no default printer.
    QString GetDefaultPrinterName() const;
    TorvPrinter *GetDefaultPrinter() const;

private:
    void loadPrinters();

    std::vector<std::unique_ptr<TorvPrinter>> printers_;
    IPrinterSource *source_;
};

// The process's printer list over the registered printer source, made on
// first use; a new source (SetPrinterSource) drops it, and the next call
// reads the printers of the new one.
TorvPrinters *GetOrvPrinters();

// The screen's vertical resolution (logical pixels per inch of the primary
// screen; 96 without a screen).
double ScreenPixelsPerInchY();
