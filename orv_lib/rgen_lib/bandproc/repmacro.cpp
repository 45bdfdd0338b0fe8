/*
 * Reads named SQL texts from a sheet of the template workbook and runs them on demand for the
 * report processor. readTable loads the sheet and keeps it while the macro sheet and the first
 * source file stay the same. ExecuteSqlMacro expands a name, puts data set sums into the SQL,
 * keeps the query under its name and binds the parameters anew on each call. GetCalcValue reads
 * one field of such a result. A query stays open at its record between calls, so a band that
 * iterates it and the fields that show it see the same record.
 */
#include "repmacro.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/meta/macroinfo.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/rgen_lib/bandproc/reportprocessor.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

namespace repmacro_cpp {
QString firstSource(TReportProcessor *p)
{
    return p->ReportNames().empty() ? QString() : p->ReportNames().front().SourceFile;
}
} // namespace repmacro_cpp

TRepMacro::TRepMacro(TReportProcessor *owner) : owner_(owner) {}
TRepMacro::~TRepMacro() = default;

void TRepMacro::Clear()
{
    queries_.clear();
    table_.reset();
    sheetFor_.clear();
    fileFor_.clear();
}

void TRepMacro::readTable()
{
    const QString source = repmacro_cpp::firstSource(owner_);
    // The table depends on both the sheet and the file. The queries go with it, because their SQL
    // was expanded from the old table.
    if (table_ && (sheetFor_ != owner_->MacroSheet || fileFor_ != source)) {
        queries_.clear();
        table_.reset();
    }
    if (table_)
        return;
    // Set before the file is opened: a file that cannot be read leaves an empty table, which
    // HasMacro can still ask, and it is not tried again until the sheet or file changes or Clear
    // is called.
    table_ = std::make_unique<TMacroInfo>();
    sheetFor_ = owner_->MacroSheet;
    fileFor_ = source;
    const QString spec = owner_->MacroSheet;
    // "macros.xls:Main" gives the file "macros.xls" and the sheet "Main"; "Main" alone takes the
    // first source file. Without a separator cut is -1, so mid(0) keeps the whole text as the
    // sheet name.
    const int colon = int(spec.indexOf(QLatin1Char(':')));
    QString file = colon >= 0 ? spec.left(colon) : source;
    const int cut = int(std::max(spec.lastIndexOf(QLatin1Char(':')), spec.lastIndexOf(QLatin1Char('\\'))));
    const QString sheet = spec.mid(cut + 1);
    // The slashes are turned in a copy, for the test alone. The folder is put in front without
    // adding a separator.
    if (owner_->Server() && QFileInfo(QString(file).replace(QLatin1Char('\\'), QLatin1Char('/'))).isRelative())
        file = owner_->Server()->TemplateDir() + file;
    const QString path = orvwin::LocalPath(file);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    TF1BookNew book;
    BookFile::Decode(f.readAll(), path, book);
    for (int s = 1; s <= book.NumSheets(); ++s) {
        if (book.SheetName(s).compare(sheet, Qt::CaseInsensitive) != 0)
            continue;
        book.SetSheet(s);
        QString lines;
        for (int row = 1; row <= book.LastRow(); ++row) {
            const QString name = book.TextAt(row, 1).trimmed();
            // A gap in the list does not end it; the scan goes on to the last row.
            if (name.isEmpty())
                continue;
            QString body = book.TextAt(row, 3).trimmed();
            // AddMacros gets one macro per line, so a line break inside the SQL would cut it
            // short. A row "TOTAL" with "select 1" becomes "%TOTAL=select 1".
            body.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            lines += (name.startsWith(QLatin1Char('%')) ? name : QLatin1Char('%') + name) + QLatin1Char('=') + body
                     + QLatin1Char('\n');
        }
        table_->AddMacros(lines);
        break;
    }
}

bool TRepMacro::HasMacro(const QString &name)
{
    readTable();
    // An expansion equal to the name itself means that the sheet does not list it.
    return table_->Expand(name) != name;
}

QString TRepMacro::sumOverDataSet(const QString &alias, const QString &field)
{
    TDataSet *ds = owner_->FindDataSet(alias);
    if (!ds)
        throw Exception(QStringLiteral("data set \"%1\" not fount").arg(alias));
    TField *f = ds->FindField(field);
    if (!f)
        throw Exception(QStringLiteral("field \"%1\" not fount").arg(field));
    // Position and handlers are saved before anything moves: the caller may be in the middle of
    // iterating this same data set.
    const TBookmark mark = ds->GetBookmark();
    const auto before = ds->BeforeScroll;
    const auto after = ds->AfterScroll;
    ds->BeforeScroll = nullptr;
    ds->AfterScroll = nullptr;
    ds->DisableControls();
    double sum = 0;
    {
        // Runs on an exception too. The record is put back while the handlers are still off, so
        // neither the walk nor the return raises scroll events.
        const auto controlsBack = OnScopeExit([&] {
            ds->GotoBookmark(mark);
            ds->BeforeScroll = before;
            ds->AfterScroll = after;
            ds->EnableControls();
        });
        for (ds->First(); !ds->Eof(); ds->Next())
            sum += f->Value().toDouble();
    }
    // QString::number writes a decimal point in any locale, which SQL needs. An empty data set
    // gives "0".
    return QString::number(sum, 'g', 15);
}

QString TRepMacro::BadSqlFileName()
{
    const QString programDir = QFileInfo(GetProgramFileName()).absolutePath();
    if (QFileInfo(programDir).isWritable())
        return QDir(programDir).filePath(QStringLiteral("rep_bad.sql"));
    return QDir(orvwin::LocalPath(GetUserSettingsPath())).filePath(QStringLiteral("rep_bad.sql"));
}

TDataSet *TRepMacro::ExecuteSqlMacro(const QString &macroName)
{
    readTable();
    // "$NAME" and "%NAME" are the same macro and share one cached query.
    QString name = macroName;
    if (name.startsWith(QLatin1Char('$')))
        name[0] = QLatin1Char('%');
    TLightQuery *query = nullptr;
    const auto cached = queries_.find(name);
    if (cached != queries_.end()) {
        query = cached->second.get();
    } else {
        QString sql = table_->Expand(name);
        if (sql == name)
            return nullptr;
        static const QRegularExpression sumRef(QStringLiteral("SUM\\[([^\\].]+)\\.([^\\]]+)\\]"),
                                               QRegularExpression::CaseInsensitiveOption);
        // One replace call covers all places with the same text, ignoring case, so a repeated
        // reference is skipped and its sum is not computed twice. "SUM[ORD.AMT]" is split into
        // "ORD" and "AMT". The sums become part of the cached SQL and stay as they are until the
        // query is dropped.
        QStringList done;
        for (auto it = sumRef.globalMatch(sql); it.hasNext();) {
            const auto m = it.next();
            if (done.contains(m.captured(0), Qt::CaseInsensitive))
                continue;
            done << m.captured(0);
            sql.replace(m.captured(0), sumOverDataSet(m.captured(1).trimmed(), m.captured(2).trimmed()),
                        Qt::CaseInsensitive);
        }
        auto q = std::make_unique<TLightQuery>();
        q->SetAccess(owner_->Server() ? owner_->Server()->Access() : nullptr);
        q->SetSQL(sql);
        query = q.get();
        queries_[name] = std::move(q);
    }
    for (int i = 0; i < query->Params().Count(); ++i) {
        TParam *param = query->Params().Items(i);
        const int dot = int(param->Name.indexOf(QLatin1Char('.')));
        // "ord.ID" gives the alias "ORD" and the field "ID"; a name without a dot is all alias.
        const QString alias = (dot < 0 ? param->Name : param->Name.left(dot)).toUpper();
        const QString rest = dot < 0 ? QString() : param->Name.mid(dot + 1);
        QVariant v;
        if (alias == QLatin1String("PRM")) {
            v = owner_->GetParam(rest);
        } else if (alias == QLatin1String("CALC")) {
            QString text;
            owner_->GetFieldValue(param->Name.toUpper(), text, nullptr, v);
            // A calculated field may set its text alone; the text is then the parameter's value.
            if (!v.isValid())
                v = text;
        } else {
            TDataSet *ds = owner_->FindDataSet(alias);
            if (!ds)
                throw Exception(QStringLiteral("Unknown data set alias: \"%1\"").arg(alias));
            v = ds->FieldByName(rest)->Value();
        }
        // Types are compared as well, since variants of different number types can be equal. An
        // unchanged set of parameters leaves the query open at its current record, and fields of
        // the running band rely on that.
        if (param->Value() != v || param->Value().typeId() != v.typeId()) {
            if (query->Active())
                query->Close();
            param->SetValue(v);
        }
    }
    if (!query->Active()) {
        try {
            query->Open();
        } catch (const Exception &e) {
            // The SQL is saved before the erase below, which destroys the query. Erasing makes the
            // next call build it from the macro again.
            QFile bad(BadSqlFileName());
            if (bad.open(QIODevice::WriteOnly | QIODevice::Truncate))
                bad.write(query->GetSQLText().toUtf8());
            const QString message = e.Message() + QStringLiteral(" in ") + repmacro_cpp::firstSource(owner_)
                                    + QStringLiteral(". Macro: ") + name + QLatin1Char('.');
            queries_.erase(name);
            throw Exception(message);
        }
    }
    return query->GetDataSet();
}

bool TRepMacro::GetCalcValue(const QString &alias, const QString &field, QVariant &value, QString &text)
{
    if (alias != QLatin1String("CALC") || owner_->MacroSheet.isEmpty()
        || !(field.startsWith(QLatin1Char('$')) || field.startsWith(QLatin1Char('%'))))
        return false;
    // From here on the answer is true, even when the macro or field is missing: the text is then
    // empty and value is left as it came. "%ORD.AMT" is split into the macro "%ORD" and the field
    // "AMT".
    text.clear();
    const int dot = int(field.indexOf(QLatin1Char('.')));
    const QString macro = dot < 0 ? field : field.left(dot);
    const QString fieldName = dot < 0 ? QString() : field.mid(dot + 1);
    TDataSet *ds = ExecuteSqlMacro(macro);
    if (!ds)
        return true;
    TField *f = ds->FindField(fieldName);
    if (!f)
        return true;
    const QVariant v = f->Value();
    switch (v.typeId()) {
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        text = TReportServer::FormatValue(v);
        break;
    default:
        text = v.isNull() ? QString() : v.toString();
    }
    // A text that reads as a number is also given as one: "1 234,5" becomes "1234.5" and value
    // 1234.5. Other texts, the empty one included, leave value alone.
    if (text.size() <= 255) {
        QString n = text;
        n.remove(QLatin1Char(' '));
        n.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double d = n.toDouble(&ok);
        if (ok)
            value = d;
    }
    return true;
}
