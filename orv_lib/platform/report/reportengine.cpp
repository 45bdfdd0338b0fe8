#include "orv_lib/platform/report/reportengine.h"

#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/sheet/workbook.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRectF>
#include <QtGui/QPainter>

namespace reportengine_cpp {
TReportEngineFactory &factory()
{
    static TReportEngineFactory f;
    return f;
}
TReportLanguageLoader &languageLoader()
{
    static TReportLanguageLoader l;
    return l;
}
} // namespace reportengine_cpp

QString ReportFilterExtension(const QString &filter)
{
    const QString f = filter.toUpper();
    if (f == QLatin1String("JPEG"))
        return QStringLiteral(".jpg");
    if (f == QLatin1String("TIFF"))
        return QStringLiteral(".tif");
    if (f == QLatin1String("HTML"))
        return QStringLiteral(".html");
    return QLatin1Char('.') + filter.toLower();
}

void RegisterReportEngine(TReportEngineFactory factory) { reportengine_cpp::factory() = std::move(factory); }
bool ReportEngineAvailable() { return bool(reportengine_cpp::factory()); }

std::unique_ptr<IReportEngine> CreateReportEngine(const QString &reportFile)
{
    if (!reportengine_cpp::factory())
        throw Exception(QStringLiteral("report engine not available: %1").arg(reportFile));
    return reportengine_cpp::factory()();
}

void RegisterReportLanguageLoader(TReportLanguageLoader loader)
{
    reportengine_cpp::languageLoader() = std::move(loader);
}
const TReportLanguageLoader &ReportLanguageLoader() { return reportengine_cpp::languageLoader(); }

// ------------------------------------------------------------ the fake engine

QStringList &TFakeReportEngine::Calls()
{
    static QStringList calls;
    return calls;
}

QStringList &TFakeReportEngine::FailOn()
{
    static QStringList fail;
    return fail;
}

std::function<void(TFakeReportEngine &)> &TFakeReportEngine::OnPrepare()
{
    static std::function<void(TFakeReportEngine &)> f;
    return f;
}

bool TFakeReportEngine::failNow(const QString &what)
{
    return FailOn().removeOne(what);
}

void TFakeReportEngine::Clear()
{
    Calls() << QStringLiteral("clear");
    // The report goes; pages prepared before stay for an appending run.
    file_.clear();
    name_.clear();
    filePages_ = 1;
    addedPages_ = 0;
    variables_.clear();
}

void TFakeReportEngine::LoadFromFile(const QString &fileName)
{
    Calls() << QStringLiteral("load ") + QFileInfo(fileName).fileName();
    QFile f(fileName);
    if (failNow(QStringLiteral("load")) || !f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read the report file %1").arg(fileName));
    const QString first = QString::fromUtf8(f.readLine()).trimmed();
    filePages_ = first.startsWith(QLatin1String("pages=")) ? first.mid(6).toInt() : 1;
    file_ = fileName;
    name_ = QFileInfo(fileName).completeBaseName();
}

void TFakeReportEngine::AddPage(const QString &name)
{
    Calls() << QStringLiteral("page ") + name;
    addedPages_ += 1;
}

void TFakeReportEngine::SaveToFile(const QString &fileName)
{
    Calls() << QStringLiteral("save ") + QFileInfo(fileName).fileName();
    QFile f(fileName);
    if (failNow(QStringLiteral("save")) || !f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Cannot write the report file %1").arg(fileName));
    f.write(QStringLiteral("pages=%1\n").arg(qMax(1, addedPages_)).toUtf8());
    file_ = fileName;
}

void TFakeReportEngine::SetVariables(const QMap<QString, QVariant> &variables)
{
    Calls() << QStringLiteral("variables %1").arg(variables.size());
    variables_ = variables;
}

bool TFakeReportEngine::PrepareReport(bool appendToPrevious)
{
    Calls() << (appendToPrevious ? QStringLiteral("prepare append") : QStringLiteral("prepare"));
    if (failNow(QStringLiteral("prepare")))
        throw Exception(QStringLiteral("Data set not found"));
    if (failNow(QStringLiteral("prepare-false")))
        return false;
    if (OnPrepare())
        OnPrepare()(*this);
    pages_ = (appendToPrevious ? pages_ : 0) + filePages_;
    return true;
}

QSizeF TFakeReportEngine::PageSizeMM(int) const { return QSizeF(210, 297); }

void TFakeReportEngine::PaintPage(int page, QPainter *painter, const QRectF &target)
{
    painter->save();
    painter->fillRect(target, Qt::white);
    painter->setPen(Qt::black);
    painter->drawRect(target.adjusted(0, 0, -1, -1));
    QFont font = painter->font();
    font.setPixelSize(std::max(8, int(target.height() / 20)));
    painter->setFont(font);
    painter->drawText(target.adjusted(10, 10, -10, -10), Qt::AlignHCenter | Qt::AlignTop,
                      QStringLiteral("%1\npage %2 of %3").arg(name_, QString::number(page + 1), QString::number(pages_)));
    painter->restore();
}

QVariant TFakeReportEngine::ObjectValueAt(int page, const QPointF &pointMM) const
{
    if (page < 0 || page >= pages_ || pointMM.y() < 0 || pointMM.y() > 20)
        return {};
    return QStringLiteral("%1 page %2").arg(name_, QString::number(page + 1));
}

void TFakeReportEngine::Print(const QString &printerName, int copies)
{
    Calls() << QStringLiteral("print %1 x%2").arg(printerName, QString::number(copies));
    if (failNow(QStringLiteral("print")))
        throw Exception(QStringLiteral("The printer is not ready"));
}

void TFakeReportEngine::Export(const QString &filter, const QString &fileName)
{
    Calls() << QStringLiteral("export %1 %2").arg(filter, QFileInfo(fileName).fileName());
    if (failNow(QStringLiteral("export")))
        throw Exception(QStringLiteral("Cannot write %1").arg(fileName));
    if (filter == QLatin1String(ReportFilters::XLS)) {
        // A workbook with the report's name and one row per page.
        TF1BookNew book;
        book.ResetToOneSheet();
        book.SetEntry(1, 1, name_);
        for (int p = 1; p <= pages_; ++p)
            book.SetEntry(p + 1, 1, QStringLiteral("page %1").arg(p));
        book.Write(fileName, F1FileExcel5);
        return;
    }
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot write %1").arg(fileName));
    f.write(QStringLiteral("%1 %2 pages\n").arg(name_, QString::number(pages_)).toUtf8());
}

void TFakeReportEngine::Design() { Calls() << QStringLiteral("design ") + QFileInfo(file_).fileName(); }
