#pragma once
// The outside report engine: loads a report file, takes variables and a
// setup routine, prepares pages against the program's open database
// connection and then paints, prints or exports them.  The engine itself is
// a component of the host platform; this layer only states what the
// program asks of it.  The process registers a factory at start-up; without
// one every report task fails with a clear error.

#include <QtCore/QMap>
#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtCore/QStringList>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <memory>

class QPainter;
class QRectF;
class TObject;

// The names of the export filters the program uses.
namespace ReportFilters {
inline constexpr const char *PDF = "PDF";
inline constexpr const char *RTF = "RTF";
inline constexpr const char *XLS = "XLS";
inline constexpr const char *HTML = "HTML";
inline constexpr const char *ODT = "ODT";
inline constexpr const char *ODS = "ODS";
inline constexpr const char *BMP = "BMP";
inline constexpr const char *JPEG = "JPEG";
inline constexpr const char *TIFF = "TIFF";
} // namespace ReportFilters

// The default file extension of a filter (with the dot).
QString ReportFilterExtension(const QString &filter);

class IReportEngine
{
public:
    virtual ~IReportEngine() = default;

    virtual void Clear() = 0;
    // Raises when the file cannot be read as a report.
    virtual void LoadFromFile(const QString &fileName) = 0;
    // A new design page of that name; writing the report as a report file
    // (raises when the file cannot be written).
    virtual void AddPage(const QString &name) = 0;
    virtual void SaveToFile(const QString &fileName) = 0;
    virtual void SetVariables(const QMap<QString, QVariant> &variables) = 0;
    virtual QMap<QString, QVariant> Variables() const = 0;
    // False when the engine reports a failed preparation; raises on errors.
    virtual bool PrepareReport(bool appendToPrevious) = 0;
    virtual int PageCount() const = 0;
    // The size of a prepared page in millimetres.
    virtual QSizeF PageSizeMM(int page) const = 0;
    virtual void PaintPage(int page, QPainter *painter, const QRectF &target) = 0;
    // The value of the report object at a point of a prepared page (in
    // millimetres from its corner); invalid where there is none.
    virtual QVariant ObjectValueAt(int page, const QPointF &pointMM) const = 0;
    // Prints the prepared pages without a dialog.
    virtual void Print(const QString &printerName, int copies) = 0;
    virtual void Export(const QString &filter, const QString &fileName) = 0;
    virtual void Design() = 0;
    // The report's own name (may be empty).
    virtual QString ReportName() const = 0;
    // The open database connection the report's data sets use.
    virtual void SetDefaultConnection(TObject *connection) = 0;
    virtual TObject *DefaultConnection() const = 0;
};

using TReportEngineFactory = std::function<std::unique_ptr<IReportEngine>()>;
void RegisterReportEngine(TReportEngineFactory factory);
bool ReportEngineAvailable();
// Raises "report engine not available" naming reportFile when none is
// registered.
std::unique_ptr<IReportEngine> CreateReportEngine(const QString &reportFile);
// The engine's translated texts, when the registered engine takes them.
using TReportLanguageLoader = std::function<void(const QString &fileName)>;
void RegisterReportLanguageLoader(TReportLanguageLoader loader);
const TReportLanguageLoader &ReportLanguageLoader();

// A fake engine: a report file is any existing file whose first line gives
// the page count ("pages=N"); it records every call, paints numbered pages
// and fails on demand.
class TFakeReportEngine : public IReportEngine
{
public:
    void Clear() override;
    void LoadFromFile(const QString &fileName) override;
    // Written as the first line "pages=N" with one page per added page.
    void AddPage(const QString &name) override;
    void SaveToFile(const QString &fileName) override;
    void SetVariables(const QMap<QString, QVariant> &variables) override;
    QMap<QString, QVariant> Variables() const override { return variables_; }
    bool PrepareReport(bool appendToPrevious) override;
    int PageCount() const override { return pages_; }
    QSizeF PageSizeMM(int page) const override;
    void PaintPage(int page, QPainter *painter, const QRectF &target) override;
    // The title line at the top of each page (20 mm): "<name> page <n>".
    QVariant ObjectValueAt(int page, const QPointF &pointMM) const override;
    void Print(const QString &printerName, int copies) override;
    void Export(const QString &filter, const QString &fileName) override;
    void Design() override;
    QString ReportName() const override { return name_; }
    void SetDefaultConnection(TObject *connection) override { connection_ = connection; }
    TObject *DefaultConnection() const override { return connection_; }

    // Every call as one line ("load a.fr3", "prepare append", ...), shared
    // by all fake engines of the process.
    static QStringList &Calls();
    // Failures on demand: the next call of that name raises (or, for
    // "prepare-false", PrepareReport answers false).
    static QStringList &FailOn();
    // Called while preparing (for example to set the empty-result flag).
    static std::function<void(TFakeReportEngine &)> &OnPrepare();

private:
    bool failNow(const QString &what);
    QString file_;
    QString name_;
    int filePages_ = 0;
    int addedPages_ = 0;
    int pages_ = 0;
    QMap<QString, QVariant> variables_;
    TObject *connection_ = nullptr;
};
