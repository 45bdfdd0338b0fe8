/*
 * Edits one row of a definition's select set in a dialog. Setup gives the holder, BindRow attaches
 * its TSelect to DS, and loadRow fills the controls that are not data-bound. The row's KIND picks
 * the panels, and UpdateControls derives what is shown and enabled from the row's values. Column
 * changes return through DS to dataChanged, which sets dependent columns and refreshes the
 * controls; loading_ marks the dialog's own writes so that they are not handled as the user's.
 * SaveRow copies the unbound editors into the row, posts it and brings the drill-down binding into
 * line.
 */
#include "orv_lib/stat/ui/props/statfield.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/controls/dbcheck.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/dblookupcombo.h"
#include "orv_lib/proto/ui/controls/langfieldedit.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/drilldown/drilldownprocessor.h"
#include "orv_lib/stat/drilldown/drilldownrunner.h"
#include "orv_lib/proto/ui/documents/statreports.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/storage/reportdatastorage.h"
#include "orv_lib/stat/ui/design/statconditionedit.h"
#include "orv_lib/stat/ui/design/statinsertmenu.h"
#include "orv_lib/stat/ui/design/statquerywindow.h"
#include "orv_lib/stat/ui/props/statcategories.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

namespace statfield_cpp {

// The designer window the field window belongs to (none for a window of
// its own).
TfStatQueryWindow *designerOf(QWidget *w)
{
    // A window whose parent is some other widget gives null too, and the subquery commands then do
    // nothing.
    return w ? qobject_cast<TfStatQueryWindow *>(w->parentWidget()) : nullptr;
}

template <typename T>
T *named(QWidget *parent, const char *name)
{
    auto *w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

template <typename T>
T *bound(QWidget *parent, const char *name, TDataSource *ds, const char *column)
{
    T *w = named<T>(parent, name);
    w->SetDataSource(ds);
    w->SetDataField(QLatin1String(column));
    return w;
}

TDBCheckBox *check(QWidget *parent, const char *name, TDataSource *ds, const char *column, const QString &text)
{
    auto *c = bound<TDBCheckBox>(parent, name, ds, column);
    c->setText(text);
    return c;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = named<QPushButton>(parent, name);
    b->setText(text);
    return b;
}

QToolButton *dots(QWidget *parent, const char *name)
{
    auto *b = named<QToolButton>(parent, name);
    b->setText(QStringLiteral("..."));
    return b;
}

// An edit control painted in the colour of its state.
void enable(QWidget *w, bool on)
{
    // The colour flag is the reverse of the enabled state. Check boxes and other widgets outside
    // the four classes tested are only enabled or disabled.
    w->setEnabled(on);
    if (qobject_cast<TDBEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
        qobject_cast<QTextEdit *>(w))
        ApplyControlColor(w, !on);
}

void labelColour(QLabel *l, bool on)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, on ? QColor(0, 0, 128) : QColor(128, 128, 128));
    l->setPalette(p);
}

// A row of controls, closed by a stretch; or with the first control taking
// the free width.
QWidget *row(QWidget *parent, std::initializer_list<QWidget *> widgets, bool firstWide = false)
{
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    // The layout's count is still 0 when the first widget is added, so with firstWide that widget
    // alone gets stretch 1 and the others get 0.
    for (QWidget *c : widgets)
        l->addWidget(c, firstWide && l->count() == 0 ? 1 : 0);
    if (!firstWide)
        l->addStretch(1);
    return w;
}

// Runs parallel to kTypeTexts: a letter's position here picks its LC1 text number there, so the
// two arrays must change together. T is at position 3, and kTypeTexts[3] is 18, the text "Время".
const char *const kTypeLetters[] = {"", "S", "D", "T", "I", "N", "C", "L", "R", "M", "F"};
// The LC texts of the letters' labels.
const int kTypeTexts[] = {0, 1, 2, 18, 3, 4, 19, 5, 14, 20, 21};

} // namespace statfield_cpp

QStringList StatTypeLetters()
{
    // The empty first entry stays in the list, so that a position in it is also a valid position
    // in kTypeTexts.
    QStringList out;
    for (const char *l : statfield_cpp::kTypeLetters)
        out << QLatin1String(l);
    return out;
}

QStringList StatOfferedTypeLetters(bool Parameter, bool HasDuration, bool CurrencyConversion)
{
    QStringList out;
    for (const QString &l : StatTypeLetters()) {
        if (l.isEmpty())
            continue;
        // R is for parameters only; M and C are for other rows, and only when the database
        // supports them. The remaining letters are offered in every case, so a parameter gets S,
        // D, T, I, N, L, R and F.
        bool offered = true;
        if (l == QLatin1String("R"))
            offered = Parameter;
        else if (l == QLatin1String("M"))
            offered = !Parameter && HasDuration;
        else if (l == QLatin1String("C"))
            offered = !Parameter && CurrencyConversion;
        if (offered)
            out << l;
    }
    return out;
}

QString StatTypeListFilter(bool Parameter, bool HasDuration, bool CurrencyConversion)
{
    // Builds one condition for each letter that is not offered. For a parameter these are C and M,
    // giving (KEY <> 'C') and (KEY <> 'M'). The result is never empty, because R is offered
    // exactly when M and C are not.
    const QStringList offered = StatOfferedTypeLetters(Parameter, HasDuration, CurrencyConversion);
    QStringList parts;
    for (const QString &l : StatTypeLetters())
        if (!l.isEmpty() && !offered.contains(l))
            parts << QStringLiteral("(KEY <> %1)").arg(QuotedStr(l));
    return parts.join(QStringLiteral(" and "));
}

// ================================================================ TfStatField

TfStatField::TfStatField(QWidget *Parent) : TStatRowDialog(Parent)
{
    using namespace statfield_cpp;
    setObjectName(QStringLiteral("fStatField"));
    resize(620, 560);
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    // The code refers to these texts by number: kTypeTexts, the captions in layoutByKind, the cast
    // labels and the error messages. An entry can be reworded, but renumbering it means changing
    // those places too. Text 16 takes the table name in place of %s.
    LC1->SetConsts(QStringList{
        QStringLiteral("1=String"), QStringLiteral("2=Date"), QStringLiteral("3=Integer"),
        QStringLiteral("4=Numeric"), QStringLiteral("5=Logical"), QStringLiteral("6=Field properties"),
        QStringLiteral("7=Exspression properties"), QStringLiteral("8=Subquery properties"),
        QStringLiteral("9=Parameter properties"), QStringLiteral("10=Insert field"),
        QStringLiteral("11=Edit subquery"), QStringLiteral("12=Cast as integer"), QStringLiteral("13=Cast as string"),
        QStringLiteral("14=Ссылка"), QStringLiteral("15=Заполните пожалуйста имя таблицы для ссылки"),
        QStringLiteral("16=Данные для таблицы '%s' не найдены. Проверьте имя таблицы."),
        QStringLiteral("17=Конвертация невозможна: запрос не содержит данных о курсе валют."),
        QStringLiteral("18=Время"), QStringLiteral("19=Валюта"), QStringLiteral("20=Длительность"),
        QStringLiteral("21=Форматированный текст")});
    DS = new TDataSource(this);

    auto *layout = new QVBoxLayout(this);
    PC = named<QTabWidget>(this, "PC");
    layout->addWidget(PC, 1);
    pgMain = named<QWidget>(PC, "pgMain");
    pgCategories = named<QWidget>(PC, "pgCategories");
    pgDrillDown = named<QWidget>(PC, "pgDrillDown");
    PC->addTab(pgMain, QStringLiteral("Свойства"));
    PC->addTab(pgCategories, QStringLiteral("Защищаемые категории данных"));
    PC->addTab(pgDrillDown, QStringLiteral("Детализация"));
    auto *main = new QVBoxLayout(pgMain);

    // The expression's editor.
    pSQL = named<QWidget>(pgMain, "pSQL");
    {
        auto *l = new QVBoxLayout(pSQL);
        l->setContentsMargins(0, 0, 0, 0);
        tbInsertField = dots(pSQL, "tbInsertField");
        tbInsertField->setText(QStringLiteral("+"));
        tbInsertField->setPopupMode(QToolButton::InstantPopup);
        tbLangString = dots(pSQL, "tbLangString");
        tbLangString->setText(QStringLiteral("\"…\""));
        fUnion = bound<TDBValuesComboBox>(pSQL, "fUnion", DS, "UNION_ALIAS");
        tbSQProp = dots(pSQL, "tbSQProp");
        tbSQProp->setText(QStringLiteral("Show subquery"));
        tbDelSQ = dots(pSQL, "tbDelSQ");
        tbDelSQ->setText(QStringLiteral("Delete subquery"));
        l->addWidget(row(pSQL, {tbInsertField, tbLangString, tbSQProp, tbDelSQ, new QLabel(QStringLiteral("Union:"), pSQL),
                                fUnion}));
        // Not bound to DS: loadRow fills the editor from the SQL column and SaveRow writes it
        // back. Text typed here only opens the row for editing and does not reach the column
        // before the save.
        fSQL = named<TStatConditionEdit>(pSQL, "fSQL");
        fSQL->setAcceptRichText(false);
        fSQL->setLineWrapMode(QTextEdit::NoWrap);
        mInsert = new QMenu(tbInsertField);
        mInsert->setObjectName(QStringLiteral("mInsert"));
        tbInsertField->setMenu(mInsert);
        l->addWidget(fSQL, 1);
    }
    main->addWidget(pSQL, 1);

    // The top panel.
    pTop = named<QWidget>(pgMain, "pTop");
    {
        auto *f = new QFormLayout(pTop);
        f->setContentsMargins(0, 0, 0, 0);
        fTableTitle = bound<TDBEdit>(pTop, "fTableTitle", DS, "TABLE_TITLE");
        fTableTitle->SetReadOnly(true);
        fName = bound<TDBEdit>(pTop, "fName", DS, "NAME");
        fName->SetReadOnly(true);
        fAlias = bound<TDBEdit>(pTop, "fAlias", DS, "ALIAS");
        // Holds the raw multi-language value and is not bound either. SaveRow writes TITLE when
        // the value differs from the one loadRow remembered in loadedTitle_.
        fTitle = named<TorvMultiLangEdit>(pTop, "fTitle");
        tbRestoreTitle = dots(pTop, "tbRestoreTitle");
        tbRestoreTitle->setText(QStringLiteral("↺"));
        f->addRow(QStringLiteral("Table:"), fTableTitle);
        f->addRow(QStringLiteral("Field:"), fName);
        f->addRow(QStringLiteral("Alias:"), fAlias);
        f->addRow(QStringLiteral("Title:"), row(pTop, {fTitle, tbRestoreTitle}, true));
    }
    main->addWidget(pTop);

    // The data type panel with the parameter's values.
    pType = named<QWidget>(pgMain, "pType");
    {
        auto *l = new QVBoxLayout(pType);
        l->setContentsMargins(0, 0, 0, 0);
        fType = bound<TDBValuesComboBox>(pType, "fType", DS, "FTYPE");
        // These four check boxes use the same columns as fUseTime, fYear4, fRequired and fShow on
        // the filter panel. They are shown for a parameter only, and the filter panel is hidden
        // for one, so the user meets a single control per column.
        fUseTimePrm = check(pType, "fUseTimePrm", DS, "USE_TIME", QStringLiteral("Use time"));
        fYear4Prm = check(pType, "fYear4Prm", DS, "YEAR4", QStringLiteral("4-digit year"));
        fPrmReq = check(pType, "fPrmReq", DS, "REQUIRED", QStringLiteral("Required"));
        DBCheckBox1 = check(pType, "DBCheckBox1", DS, "SHOW", QStringLiteral("Display on report"));
        l->addWidget(row(pType, {new QLabel(QStringLiteral("Data type:"), pType), fType, fUseTimePrm, fYear4Prm}));
        l->addWidget(row(pType, {fPrmReq, DBCheckBox1}));
        pStdValue = named<QWidget>(pType, "pStdValue");
        fDefValue = bound<TDBEdit>(pStdValue, "fDefValue", DS, "DEF_VALUE");
        // Shows FILTER_LIST, as fVal on the filter panel does. SaveRow reads this editor for a
        // parameter and fVal for the other kinds.
        fPrmList = named<QPlainTextEdit>(pStdValue, "fPrmList");
        {
            auto *sl = new QFormLayout(pStdValue);
            sl->setContentsMargins(0, 0, 0, 0);
            sl->addRow(QStringLiteral("Default value:"), fDefValue);
            sl->addRow(QStringLiteral("Values list:"), fPrmList);
        }
        l->addWidget(pStdValue);
        pRefValue = named<QWidget>(pType, "pRefValue");
        fTableName = bound<TDBEdit>(pRefValue, "fTableName", DS, "TABLE_NAME");
        bTableName = dots(pRefValue, "bTableName");
        fDataSubSet = bound<TDBValuesComboBox>(pRefValue, "fDataSubSet", DS, "DATA_SUBSET_CODE");
        fDocFile = bound<TDBEdit>(pRefValue, "fDocFile", DS, "DOC_FILE");
        fDocFile->SetReadOnly(true);
        bDocFile = dots(pRefValue, "bDocFile");
        {
            auto *rf = new QFormLayout(pRefValue);
            rf->setContentsMargins(0, 0, 0, 0);
            rf->addRow(QStringLiteral("Table:"), row(pRefValue, {fTableName, bTableName}, true));
            rf->addRow(QStringLiteral("Data subset:"), fDataSubSet);
            rf->addRow(QStringLiteral("Report:"), row(pRefValue, {fDocFile, bDocFile}, true));
        }
        l->addWidget(pRefValue);
        pLogValue = named<QWidget>(pType, "pLogValue");
        // Not bound: LogicalChosen translates the chosen position into DEF_VALUE, and loadRow
        // translates it back.
        fLogical = named<QComboBox>(pLogValue, "fLogical");
        {
            auto *ll = new QHBoxLayout(pLogValue);
            ll->setContentsMargins(0, 0, 0, 0);
            ll->addWidget(new QLabel(QStringLiteral("Default value:"), pLogValue));
            ll->addWidget(fLogical);
            ll->addStretch(1);
        }
        l->addWidget(pLogValue);
    }
    main->addWidget(pType);

    // The cast and currency panels.
    pCast = named<QGroupBox>(pgMain, "pCast");
    {
        auto *l = new QHBoxLayout(pCast);
        fConv = check(pCast, "fConv", DS, "CONVERT", LC1->GetConst(13));
        fSize = bound<TDBEdit>(pCast, "fSize", DS, "SIZE");
        fSize->setMaximumWidth(60);
        fConvBool2Char = check(pCast, "fConvBool2Char", DS, "CONVERT_BOOL2CHAR", QStringLiteral("Cast as char"));
        l->addWidget(fConv);
        l->addWidget(fSize);
        l->addWidget(fConvBool2Char);
        l->addStretch(1);
    }
    main->addWidget(pCast);
    pCurrency = named<QGroupBox>(pgMain, "pCurrency");
    {
        auto *l = new QHBoxLayout(pCurrency);
        fConvCurrency = check(pCurrency, "fConvCurrency", DS, "CONVERT_CURRENCY", QStringLiteral("Convert currency"));
        lCours = new QLabel(QStringLiteral("Rate:"), pCurrency);
        lCours->setObjectName(QStringLiteral("lCours"));
        fCours = named<QComboBox>(pCurrency, "fCours");
        l->addWidget(fConvCurrency);
        l->addWidget(lCours);
        l->addWidget(fCours, 1);
    }
    main->addWidget(pCurrency);

    // The filter panel.
    pFilter = named<QGroupBox>(pgMain, "pFilter");
    {
        auto *g = new QGridLayout(pFilter);
        fUseFilter = check(pFilter, "fUseFilter", DS, "FILTER", QStringLiteral("Enable user filter"));
        fKind = bound<TDBValuesComboBox>(pFilter, "fKind", DS, "FILTER_KIND");
        fKind->SetItems({QStringLiteral("Value"), QStringLiteral("Interval")});
        fKind->SetValues({QStringLiteral("V"), QStringLiteral("I")});
        fPrm = bound<TDBEdit>(pFilter, "fPrm", DS, "PRM_NAME");
        fGlobal = check(pFilter, "fGlobal", DS, "GLOBAL", QStringLiteral("Global"));
        fShow = check(pFilter, "fShow", DS, "SHOW", QStringLiteral("Display on report"));
        fOnlyFilter = check(pFilter, "fOnlyFilter", DS, "ONLY_FILTER", QStringLiteral("Only for filter"));
        fRequired = check(pFilter, "fRequired", DS, "REQUIRED", QStringLiteral("Required"));
        fBaseFilter = check(pFilter, "fBaseFilter", DS, "BASE_FILTER", QStringLiteral("Main condition"));
        fUseTime = check(pFilter, "fUseTime", DS, "USE_TIME", QStringLiteral("Use time"));
        fYear4 = check(pFilter, "fYear4", DS, "YEAR4", QStringLiteral("4-digit year"));
        fUseInJoin = check(pFilter, "fUseInJoin", DS, "USE_IN_JOIN", QStringLiteral("Join condition"));
        fJoinTable = bound<TDBValuesComboBox>(pFilter, "fJoinTable", DS, "JOIN_ALIAS");
        fExcludeFromMasterFilters = check(pFilter, "ExcludeFromMasterFilters", DS, "ExcludeFromMasterFilters",
                                          QStringLiteral("Exclude from master filters"));
        fUpdate = check(pFilter, "fUpdate", DS, "UPDATE", QStringLiteral("Allow update"));
        lEditMask = new QLabel(QStringLiteral("Input mask:"), pFilter);
        lEditMask->setObjectName(QStringLiteral("lEditMask"));
        fEditMask = bound<TDBEdit>(pFilter, "fEditMask", DS, "EDIT_MASK");
        fGroup = check(pFilter, "fGroup", DS, "GROUP", QStringLiteral("Group by"));
        fGroup1 = check(pFilter, "fGroup1", DS, "GROUP", QStringLiteral("Group by expression"));
        lAggr = new QLabel(QStringLiteral("Aggregate:"), pFilter);
        lAggr->setObjectName(QStringLiteral("lAggr"));
        fAggr = bound<TDBLookupComboBox>(pFilter, "fAggr", DS, "AGGR_OP");
        fSrc = bound<TDBValuesComboBox>(pFilter, "fSrc", DS, "FILTER_SOURCE");
        fSrc->SetItems({QStringLiteral("Manual input"), QStringLiteral("Select an existing value"),
                        QStringLiteral("Select from a list")});
        // L is the value that makes UpdateControls show fVal, where the list itself is typed.
        fSrc->SetValues({QStringLiteral("M"), QStringLiteral("E"), QStringLiteral("L")});
        fVal = named<QPlainTextEdit>(pFilter, "fVal");
        fVal->setMaximumHeight(60);
        pLookupReport = named<QWidget>(pFilter, "pLookupReport");
        fLookupStat = bound<TDBEdit>(pLookupReport, "fLookupStat", DS, "LOOKUP_STAT");
        fLookupStat->SetReadOnly(true);
        bLookupStat = dots(pLookupReport, "bLookupStat");
        {
            auto *ll = new QHBoxLayout(pLookupReport);
            ll->setContentsMargins(0, 0, 0, 0);
            ll->addWidget(new QLabel(QStringLiteral("Lookup report:"), pLookupReport));
            ll->addWidget(fLookupStat, 1);
            ll->addWidget(bLookupStat);
        }
        int r = 0;
        g->addWidget(fUseFilter, r, 0);
        g->addWidget(fKind, r, 1);
        g->addWidget(fBaseFilter, r, 2);
        g->addWidget(new QLabel(QStringLiteral("Parameter:"), pFilter), ++r, 0);
        g->addWidget(fPrm, r, 1);
        g->addWidget(fGlobal, r, 2);
        g->addWidget(fShow, ++r, 0);
        g->addWidget(fOnlyFilter, r, 1);
        g->addWidget(fRequired, r, 2);
        g->addWidget(fUseTime, ++r, 0);
        g->addWidget(fYear4, r, 1);
        g->addWidget(fExcludeFromMasterFilters, r, 2);
        g->addWidget(fUseInJoin, ++r, 0);
        g->addWidget(fJoinTable, r, 1);
        g->addWidget(new QLabel(QStringLiteral("Value source:"), pFilter), ++r, 0);
        g->addWidget(fSrc, r, 1);
        g->addWidget(fVal, ++r, 0, 1, 3);
        g->addWidget(fUpdate, ++r, 0);
        g->addWidget(lEditMask, r, 1);
        g->addWidget(fEditMask, r, 2);
        g->addWidget(fGroup, ++r, 0);
        // Shares the grid cell with fGroup on purpose: both edit GROUP, and layoutByKind shows
        // fGroup for a field and this one for the other kinds.
        g->addWidget(fGroup1, r, 0);
        g->addWidget(lAggr, r, 1);
        g->addWidget(fAggr, r, 2);
        g->addWidget(pLookupReport, ++r, 0, 1, 3);
    }
    main->addWidget(pFilter);
    main->addStretch(0);

    // The protected categories.
    {
        auto *l = new QVBoxLayout(pgCategories);
        ProtectedCategoriesList = named<QListWidget>(pgCategories, "ProtectedCategoriesList");
        l->addWidget(ProtectedCategoriesList, 1);
        bOverrideCategories = button(pgCategories, "bOverrideCategories", QStringLiteral("Переопределить"));
        bRevertCategories =
            button(pgCategories, "bRevertCategories", QStringLiteral("Восстановить \"по умолчанию\""));
        l->addWidget(row(pgCategories, {bOverrideCategories, bRevertCategories}));
    }
    // The drill-down page.
    {
        auto *f = new QFormLayout(pgDrillDown);
        edDrillDownStat = bound<TDBEdit>(pgDrillDown, "edDrillDownStat", DS, "DRILLDOWN_STAT");
        edDrillDownStat->SetReadOnly(true);
        bDrillDownStat = dots(pgDrillDown, "bDrillDownStat");
        f->addRow(QStringLiteral("Report:"), row(pgDrillDown, {edDrillDownStat, bDrillDownStat}, true));
        dbrDrillDownKind = bound<TDBValuesComboBox>(pgDrillDown, "dbrDrillDownKind", DS, "DRILLDOWN_KIND");
        dbrDrillDownKind->SetItems({QStringLiteral("Таблица"), QStringLiteral("Отчет"),
                                    QStringLiteral("Из настроек запроса")});
        dbrDrillDownKind->SetValues({QStringLiteral("T"), QStringLiteral("R"), QStringLiteral("S")});
        f->addRow(QStringLiteral("Result:"), dbrDrillDownKind);
        dbrDrillDownReportKind =
            bound<TDBValuesComboBox>(pgDrillDown, "dbrDrillDownReportKind", DS, "DRILLDOWN_REPORT_KIND");
        dbrDrillDownReportKind->SetItems({QStringLiteral("Статистика"), QStringLiteral("Пакетный запрос")});
        // B makes DrillDownReportClick ask the chooser for a batch; with S or an empty column it
        // asks for a report.
        dbrDrillDownReportKind->SetValues({QStringLiteral("S"), QStringLiteral("B")});
        f->addRow(QStringLiteral("Report kind:"), dbrDrillDownReportKind);
        bDrillDownLink =
            button(pgDrillDown, "bDrillDownLink", QStringLiteral("Настроить связь с запросом детализации"));
        f->addRow(QString(), bDrillDownLink);
    }

    bPrior = button(this, "bPrior", QStringLiteral("<"));
    bNext = button(this, "bNext", QStringLiteral(">"));
    bSave = button(this, "bSave", QStringLiteral("Save"));
    bCancel = button(this, "bCancel", QStringLiteral("Cancel"));
    bClose = button(this, "bClose", QStringLiteral("Close"));
    layout->addWidget(row(this, {bPrior, bNext, bSave, bCancel, bClose}));

    // ---- handlers
    connect(bPrior, &QPushButton::clicked, this, [this] { MoveClick(1); });
    connect(bNext, &QPushButton::clicked, this, [this] { MoveClick(2); });
    connect(bSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    connect(bClose, &QPushButton::clicked, this, [this] { CloseClick(); });
    connect(tbRestoreTitle, &QToolButton::clicked, this, [this] { RestoreTitleClick(); });
    connect(bTableName, &QToolButton::clicked, this, [this] { ReferenceTableClick(); });
    connect(bLookupStat, &QToolButton::clicked, this, [this] { LookupReportClick(); });
    connect(bDocFile, &QToolButton::clicked, this, [this] { DocFileClick(); });
    connect(bDrillDownStat, &QToolButton::clicked, this, [this] { DrillDownReportClick(); });
    connect(bDrillDownLink, &QPushButton::clicked, this, [this] { DrillDownLinkClick(); });
    connect(tbLangString, &QToolButton::clicked, this, [this] { LangStringClick(); });
    connect(fCours, &QComboBox::activated, this, [this](int i) { CoursChosen(i); });
    connect(fLogical, &QComboBox::activated, this, [this](int i) { LogicalChosen(i); });
    connect(bOverrideCategories, &QPushButton::clicked, this, [this] { OverrideCategoriesClick(); });
    connect(bRevertCategories, &QPushButton::clicked, this, [this] { RevertCategoriesClick(); });
    connect(ProtectedCategoriesList, &QListWidget::itemChanged, this, [this] {
        // Only a tick on a shown row writes its mask.
        if (!loading_ && DS->DataSet() && holder_ && !holder_->TSelect->IsEmpty())
            CategoriesTicked();
    });
    // textEdited is sent for the user's typing and not when the text is set by code. Code that
    // replaces the title has to open the row for editing itself, as RestoreTitleClick does.
    connect(fTitle->Edit(), &QLineEdit::textEdited, this, [this] {
        if (!loading_ && DS->DataSet() && DS->DataSet()->State() == dsBrowse)
            DS->DataSet()->Edit();
        UpdateControls();
    });
    // The menu is filled each time it opens, because the subquery entry depends on the designer
    // window, the holder's mode and the marker current in the editor at that moment.
    connect(mInsert, &QMenu::aboutToShow, this, [this] {
        if (!holder_)
            return;
        // A copy, so the entries changed below apply to this menu and not to the shared pickers.
        TStatInsertMenuActions actions = TfStatQueryWindow::InsertPickers();
        actions.InsertSubquery = nullptr;
        // The main designer's table menu ends with its subqueries.
        if (TfStatQueryWindow *window = statfield_cpp::designerOf(this);
            window && !holder_->SubqueryMode() && !fSQL->HasCurrentMarker())
            actions.InsertSubquery = [this, window] {
                // The target is set before the insertion, so that the designer works on this
                // dialog's editor.
                window->SetInsertTarget(fSQL);
                window->InsertSubquery();
                sqlChangedByDesigner();
            };
        actions.Insert = [this](const QString &Text) {
            StatInsertText(fSQL, Text);
            // The textChanged handler opens the row only while fSQL has the focus, so an insertion
            // from the menu opens it here.
            if (holder_->TSelect->State() == dsBrowse)
                holder_->TSelect->Edit();
        };
        TDBAccess *access = holder_->DBAccess();
        // The standard table dialog steps in only when the shared pickers bring no chooser of
        // their own, and it needs database access.
        if (!actions.ChooseTable && access)
            actions.ChooseTable = [access](QString &Table) { return TFindTableDlg::SelectTable(access, Table); };
        FillStatInsertMenu(mInsert, *holder_, actions);
    });
    // These are the controls for which DeleteKey has a branch. A control added here needs one
    // there as well, since eventFilter swallows the key either way.
    for (QWidget *w : {static_cast<QWidget *>(fType), static_cast<QWidget *>(fUnion),
                       static_cast<QWidget *>(fDataSubSet), static_cast<QWidget *>(fLookupStat),
                       static_cast<QWidget *>(edDrillDownStat)})
        w->installEventFilter(this);
    for (QPlainTextEdit *list : {fVal, fPrmList})
        connect(list, &QPlainTextEdit::textChanged, this, [this, list] {
            // The focus test tells the user's typing from text set by code. The row is only opened
            // here; SaveRow moves the text into FILTER_LIST.
            if (!loading_ && DS->DataSet() && DS->DataSet()->State() == dsBrowse && list->hasFocus())
                DS->DataSet()->Edit();
        });
    connect(fSQL, &TStatConditionEdit::CurrentMarkerChanged, this, [this] { updateSubqueryButtons(); });
    // Serves the marker's own delete request, which brings a name, and the two buttons, which pass
    // the current marker. Without a designer window or a name nothing happens.
    const auto subqueryAction = [this](bool Delete, const QString &Name) {
        TfStatQueryWindow *window = statfield_cpp::designerOf(this);
        if (!window || Name.isEmpty())
            return;
        window->SetInsertTarget(fSQL);
        if (Delete)
            window->DeleteSubquery(Name);
        else
            window->ShowSubquery(Name);
        // The designer may have changed the text while fSQL was without focus, when textChanged
        // opens no edit, so the comparison with the row is made here.
        sqlChangedByDesigner();
    };
    connect(fSQL, &TStatConditionEdit::DeleteMarkerRequested, this,
            [subqueryAction](const QString &Name) { subqueryAction(true, Name); });
    connect(tbSQProp, &QToolButton::clicked, this, [this, subqueryAction] { subqueryAction(false, fSQL->CurrentMarker()); });
    connect(tbDelSQ, &QToolButton::clicked, this, [this, subqueryAction] { subqueryAction(true, fSQL->CurrentMarker()); });
    connect(fSQL, &QTextEdit::textChanged, this, [this] {
        if (!loading_ && DS->DataSet() && DS->DataSet()->State() == dsBrowse && fSQL->hasFocus())
            DS->DataSet()->Edit();
    });
    // setValue calls made under loading_ arrive here as well. Skipping them keeps one change from
    // setting off the whole chain of dependent changes again.
    DS->OnDataChange = [this](TObject *, TField *Field) {
        if (!loading_)
            dataChanged(Field);
    };
    DS->OnStateChange = [this](TObject *) {
        const bool editing = DS->DataSet() && DS->DataSet()->State() != dsBrowse;
        bSave->setEnabled(editing);
        bCancel->setEnabled(editing || (DS->DataSet() && DS->DataSet()->State() == dsInsert));
    };
}

// The data set comes from the holder, so DS lets go of it while the dialog's controls still exist.
TfStatField::~TfStatField() { DS->SetDataSet(nullptr); }

// ------------------------------------------------------------ one row of a data set

bool TStatRowDialog::SaveClick()
{
    // An error in SaveRow ends here as a message. The false result is what keeps CloseClick from
    // closing the dialog and MoveClick from leaving the row.
    try {
        SaveRow();
        return true;
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return false;
    }
}

void TStatRowDialog::CloseClick()
{
    if (SaveClick())
        accept();
}

void TStatRowDialog::CancelClick()
{
    TDataSet *ds = rowSet();
    if (!ds)
        return;
    // Read before Cancel, which ends the insert state. After a cancelled insert there is no new
    // row left to show, so the dialog closes; after a cancelled edit loadRow puts the old values
    // back into the unbound controls.
    const bool inserting = ds->State() == dsInsert;
    ds->Cancel();
    if (inserting)
        reject();
    else
        loadRow();
}

void TStatRowDialog::MoveClick(int Tag)
{
    // The save comes first because the unbound editors hold text the data set does not know of
    // yet. If it fails, the row stays current and the message has been shown.
    if (!SaveClick())
        return;
    TDataSet *ds = rowSet();
    // Tag 1 is the previous row; any other tag means the next one.
    if (Tag == 1)
        ds->Prior();
    else
        ds->Next();
    loadRow();
}

void TStatRowDialog::closeEvent(QCloseEvent *Event)
{
    // Closing the window with a row still in edit or insert state discards its changes. The Close
    // button goes through CloseClick instead, which saves first.
    if (TDataSet *ds = rowSet(); ds && ds->State() != dsBrowse)
        ds->Cancel();
    QDialog::closeEvent(Event);
}

std::function<void(TfStatField &)> &TfStatField::Runner()
{
    // Empty until someone sets it; Execute then shows the dialog with exec().
    static std::function<void(TfStatField &)> runner;
    return runner;
}

std::function<QString(int)> &TfStatField::ReportChooser()
{
    // Called with 0 for a report and 1 for a batch, and returns the chosen file or an empty
    // string. While no chooser is set, the report buttons leave the row as it is.
    static std::function<QString(int)> chooser;
    return chooser;
}

std::function<bool(QString &)> &TfStatField::TablePicker()
{
    // While this is empty, ReferenceTableClick opens TFindTableDlg. The string passed in holds the
    // current table name and takes the chosen one.
    static std::function<bool(QString &)> picker;
    return picker;
}

std::function<bool(QString &)> &TfStatField::LangStringEditor()
{
    // While this is empty, LangStringClick uses EditMultiLangValue. A false result means that
    // nothing is inserted.
    static std::function<bool(QString &)> editor;
    return editor;
}

void TfStatField::Setup(TfStatQuery *Holder, const TStrings *Categories, const QString &EmptyLogicalItem)
{
    // Must run before BindRow or Execute, which use the holder without testing it.
    holder_ = Holder;
    emptyLogical_ = EmptyLogicalItem;
    // The list is filled without raising loading_. The itemChanged signals this sends are ignored
    // because DS has no data set before BindRow or after Unbind, so Setup belongs outside a
    // binding.
    ProtectedCategoriesList->clear();
    if (Categories)
        FillCategoryCheckList(ProtectedCategoriesList, *Categories);
    // The optional empty item goes first and moves Yes and No one place down. LogicalChosen allows
    // for that shift, and typeChanged recognises the missing empty item by a count of 2.
    fLogical->clear();
    if (!emptyLogical_.isEmpty())
        fLogical->addItem(emptyLogical_);
    fLogical->addItems({QStringLiteral("Yes"), QStringLiteral("No")});
    // The aggregate list: the holder's operations.
    auto *aggr = fAggr->ListSource() ? fAggr->ListSource() : new TDataSource(fAggr);
    // A list source left from an earlier Setup is used again and only pointed at the new holder's
    // TAggr.
    aggr->SetDataSet(Holder->TAggr);
    fAggr->SetListSource(aggr);
    fAggr->SetKeyField(QStringLiteral("OP"));
    fAggr->SetListField(QStringLiteral("LIB"));
    // The rates belong to the holder's tables, so the next BindRow has to collect them again.
    coursBuilt_ = false;
}

// ------------------------------------------------------------ row access

TField *TfStatField::field(const char *Name) const
{
    // Gives null without a holder or without the column. str and flag turn that into an empty
    // string and false, so they can be used on any row.
    TDataSet *ds = holder_ ? holder_->TSelect : nullptr;
    return ds ? ds->FindField(QLatin1String(Name)) : nullptr;
}

QString TfStatField::str(const char *Name) const
{
    TField *f = field(Name);
    return f ? f->AsString() : QString();
}

bool TfStatField::flag(const char *Name) const
{
    TField *f = field(Name);
    // A null column counts as false here. Code that must tell null from false, as automaticValues
    // does for BASE_FILTER, has to look at the field itself.
    return f && !f->IsNull() && f->AsBoolean();
}

void TfStatField::setValue(const char *Name, const QVariant &Value)
{
    // The holder and the column must exist. A row in browse state is opened for editing first, so
    // even writing an unchanged value leaves the row to be saved or cancelled. A null Value clears
    // the column.
    TDataSet *ds = holder_->TSelect;
    if (ds->State() == dsBrowse)
        ds->Edit();
    TField *f = field(Name);
    if (Value.isNull())
        f->Clear();
    else
        f->SetAsVariant(Value);
}

QString TfStatField::kind() const { return str("KIND"); }
// Only the first character counts; an empty or null FTYPE gives an empty string, which the rules
// treat as no type.
QString TfStatField::type() const { return str("FTYPE").left(1); }

int TfStatField::fieldDataType() const
{
    // Rows other than fields have no metadata type and give dtUnknown, so the tests on dt in
    // UpdateControls fail for expressions, parameters and subqueries, which go by their type
    // letter instead.
    if (kind() != QLatin1String("F") || !holder_)
        return dtUnknown;
    const TFieldProps *props = holder_->FindFieldRef(field("FID")->AsInteger());
    return props ? int(props->DataType) : int(dtUnknown);
}

// The left-joined tables of the definition (of the row's own node only for
// a field).
bool TfStatField::leftJoinExists(bool OwnNode) const
{
    // Over a clone: the designer's table row stays where it is.
    TOrvClientDataSet t;
    t.CloneCursor(holder_->TTables, true);
    // The filter is switched off on the clone so that every table of the definition is looked at.
    t.SetFiltered(false);
    // With OwnNode a left join counts only on the row's own node: if node 2 alone is left-joined,
    // a field of node 2 gives true and a field of node 1 gives false.
    const int node = field("NODE")->AsInteger();
    for (t.First(); !t.Eof(); t.Next())
        if (t.FieldByName(QStringLiteral("JOIN_TYPE"))->AsString() == QLatin1String("L") &&
            (!OwnNode || t.FieldByName(QStringLiteral("NODE"))->AsInteger() == node))
            return true;
    return false;
}

QString TfStatField::firstLeftJoinAlias() const
{
    // Reads the values layoutByKind put into fJoinTable, which it does for kind E only.
    // automaticValues asks for the alias under the same condition.
    const QStringList aliases = fJoinTable->Values();
    return aliases.isEmpty() ? QString() : aliases.first();
}

// ------------------------------------------------------------ showing

void TfStatField::BindRow()
{
    DS->SetDataSet(holder_->TSelect);
    // Comes before loadRow, which fills the fCours combo from the collected rates.
    buildCoursList();
    loadRow();
}

void TfStatField::Unbind()
{
    // Whatever was not saved is dropped before DS lets go of the set, so the holder gets its
    // TSelect back in browse state.
    if (holder_ && holder_->TSelect->State() != dsBrowse)
        holder_->TSelect->Cancel();
    DS->SetDataSet(nullptr);
    coursBuilt_ = false;
}

void TfStatField::updateSubqueryButtons()
{
    // On a subquery marker the show and delete buttons act on that subquery, and inserting is
    // switched off; anywhere else it is the other way round.
    const bool current = fSQL->HasCurrentMarker();
    tbSQProp->setEnabled(current);
    tbDelSQ->setEnabled(current);
    tbInsertField->setEnabled(!current);
}

void TfStatField::sqlChangedByDesigner()
{
    TDataSet *ds = DS->DataSet();
    // The comparison with the SQL column keeps the row in browse state when a subquery was only
    // looked at and the text came back unchanged.
    if (ds && ds->State() == dsBrowse && !ds->IsEmpty() && fSQL->toPlainText() != str("SQL"))
        ds->Edit();
    updateSubqueryButtons();
}

void TfStatField::Execute()
{
    BindRow();
    // Control returns here when the runner or the modal loop ends. Unbind then cancels anything
    // still unsaved, so only what SaveRow posted remains.
    if (const auto &runner = Runner())
        runner(*this);
    else
        exec();
    Unbind();
}

void TfStatField::buildCoursList()
{
    if (coursBuilt_)
        return;
    // Set before the early return, so that a database without currency conversion is not asked
    // again until the next Setup or Unbind.
    coursBuilt_ = true;
    cours_.clear();
    TDBAccess *access = holder_->DBAccess();
    if (!access || !access->IsCurrencyConversionAvailable())
        return;
    for (const TStatTableNode *n : holder_->Nodes()) {
        const TTableProps *table = holder_->NodeTable(n->Node);
        if (!table)
            continue;
        TOrvClientDataSet t;
        // Locate moves the cursor, so it runs on a clone and the designer's table row stays where
        // it is.
        t.CloneCursor(holder_->TTables, true);
        t.SetFiltered(false);
        // The metadata name and label stand in when the definition has no table row for the node.
        QString alias = table->TableName, title = table->GetLabel();
        if (t.Locate(QStringLiteral("NODE"), n->Node, {})) {
            alias = t.FieldByName(QStringLiteral("ALIAS"))->AsString();
            title = access->GetLangText(t.FieldByName(QStringLiteral("TITLE"))->AsString());
        }
        for (int i = 0; i < table->GetFieldCount(); ++i) {
            const TFieldProps *f = table->GetField(i);
            // Caption is what fCours shows, Alias and Field are what the row stores, and Node lets
            // currencyChanged prefer a rate from the row's own table. One table can add several
            // entries.
            if (f->DataType == dtCours)
                cours_.append({alias, f->FieldName, title + QLatin1Char('.') + f->GetLabel(), n->Node});
        }
    }
}

void TfStatField::fillTypeList()
{
    TDBAccess *access = holder_->DBAccess();
    const bool parameter = kind() == QLatin1String("P");
    const QStringList letters = StatOfferedTypeLetters(parameter, access && access->HasDurationFields,
                                                       access && access->IsCurrencyConversionAvailable());
    QStringList items;
    const QStringList all = StatTypeLetters();
    for (const QString &l : letters)
        items << LC1->GetConst(statfield_cpp::kTypeTexts[all.indexOf(l)]);
    // loadRow calls this with loading_ already raised. Restoring the old value instead of writing
    // false keeps the rest of that load protected.
    const bool was = loading_;
    loading_ = true;
    fType->SetValues(letters);
    fType->SetItems(items);
    loading_ = was;
}

void TfStatField::layoutByKind()
{
    const QString k = kind();
    const bool f = k == QLatin1String("F"), e = k == QLatin1String("E"), p = k == QLatin1String("P");
    static const QHash<QString, int> captions{{QStringLiteral("F"), 6}, {QStringLiteral("E"), 7},
                                              {QStringLiteral("P"), 9}, {QStringLiteral("Q"), 8}};
    // A kind that is not in the map gets the field caption, text 6.
    setWindowTitle(LC1->GetConst(captions.value(k, 6)));
    // A field shows its table and name, an expression the SQL editor and the type panel, a
    // subquery the SQL editor without the type panel. A parameter has the type panel but no filter
    // panel and neither of the extra tabs.
    pSQL->setVisible(e || k == QLatin1String("Q"));
    tbInsertField->setToolTip(LC1->GetConst(e ? 10 : 11));
    if (auto *top = qobject_cast<QFormLayout *>(pTop->layout())) {
        top->setRowVisible(fTableTitle, f);
        top->setRowVisible(fName, f);
    }
    pType->setVisible(e || p);
    pFilter->setVisible(!p);
    fGroup->setVisible(f);
    fGroup1->setVisible(!f);
    fPrmReq->setVisible(p);
    DBCheckBox1->setVisible(p);
    PC->setTabVisible(PC->indexOf(pgCategories), !p);
    PC->setTabVisible(PC->indexOf(pgDrillDown), !p);
    // The join tables an expression may name.
    if (e) {
        QStringList titles, aliases;
        TOrvClientDataSet t;
        // A clone with its filter off again, so that the loop sees all tables and does not move
        // the designer's cursor.
        t.CloneCursor(holder_->TTables, true);
        t.SetFiltered(false);
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName(QStringLiteral("JOIN_TYPE"))->AsString() == QLatin1String("L")) {
                aliases << t.FieldByName(QStringLiteral("ALIAS"))->AsString();
                const QString title = t.FieldByName(QStringLiteral("TITLE"))->AsString();
                titles << (holder_->DBAccess() ? holder_->DBAccess()->GetLangText(title) : title);
            }
        // The row stores the alias while the user sees the title, so the two lists must keep the
        // same order.
        fJoinTable->SetValues(aliases);
        fJoinTable->SetItems(titles);
    }
    // The union partners: the definition's union candidates.
    QStringList unions;
    TOrvClientDataSet u;
    u.CloneCursor(holder_->TUnion, true);
    u.SetFiltered(false);
    for (u.First(); !u.Eof(); u.Next())
        unions << u.FieldByName(QStringLiteral("ALIAS"))->AsString();
    // The empty first entry lets a row have no union partner.
    fUnion->SetValues(QStringList{QString()} + unions);
    fUnion->SetItems(QStringList{QString()} + unions);
}

void TfStatField::loadRow()
{
    // With an empty set the controls keep what they last showed, and the other row methods return
    // early on the same test.
    if (!holder_ || holder_->TSelect->IsEmpty())
        return;
    // Filling the controls below sends the same signals as user input. Under loading_ they neither
    // open the row for editing nor write columns.
    loading_ = true;
    layoutByKind();
    fillTypeList();
    // Remembered for SaveRow, which compares the edited title with this value.
    loadedTitle_ = str("TITLE");
    fTitle->SetMultiLangValue(loadedTitle_);
    // typeChanged compares against this letter, so the first notice after loading does not reset
    // the row unless the type is really a new one.
    loadedType_ = type();
    // The row read again after a save keeps the caret where it was.
    if (fSQL->toPlainText() != str("SQL"))
        fSQL->setPlainText(str("SQL"));
    updateSubqueryButtons();
    // Both editors get the same text; the row's kind decides which of them the user sees and which
    // SaveRow reads.
    fVal->setPlainText(str("FILTER_LIST"));
    fPrmList->setPlainText(str("FILTER_LIST"));
    // F shows No. An empty value shows the empty item if Setup was given one; T, or an empty value
    // without such an item, shows Yes.
    fLogical->setCurrentText(str("DEF_VALUE") == QLatin1String("F") ? QStringLiteral("No")
                             : str("DEF_VALUE").isEmpty() && !emptyLogical_.isEmpty() ? emptyLogical_
                                                                                       : QStringLiteral("Yes"));
    fCours->clear();
    for (const TCoursEntry &c : cours_)
        fCours->addItem(c.Caption);
    // Alias and field must both match, since one table may have several rate fields.
    for (int i = 0; i < cours_.size(); ++i)
        if (cours_[i].Alias == str("COURS_TABLE") && cours_[i].Field == str("COURS_FIELD"))
            fCours->setCurrentIndex(i);
    TDataSet *ds = holder_->TSelect;
    bPrior->setEnabled(!ds->Bof());
    bNext->setEnabled(!ds->Eof());
    // Lowered before loadCategories, which raises and lowers the flag itself. UpdateControls comes
    // last because it reads the title editor as well as the row.
    loading_ = false;
    loadCategories();
    UpdateControls();
}

// ------------------------------------------------------------ the rules

void TfStatField::UpdateControls()
{
    // Works everything out afresh from the row's present values, so it can follow any change
    // without knowing what changed.
    if (!holder_ || holder_->TSelect->IsEmpty())
        return;
    using statfield_cpp::enable;
    const QString k = kind(), t = type();
    const bool f = k == QLatin1String("F"), e = k == QLatin1String("E"), p = k == QLatin1String("P");
    const int dt = fieldDataType();
    const bool filter = flag("FILTER");
    TDBAccess *access = holder_->DBAccess();

    // The parameter's value panels.
    pStdValue->setVisible(p && t != QLatin1String("L") && t != QLatin1String("R"));
    // A parameter shows one of three value panels by its type: the reference panel for R, the
    // Yes/No list for L, and the default value with its list for all others.
    pRefValue->setVisible(p && t == QLatin1String("R"));
    pLogValue->setVisible(p && t == QLatin1String("L"));
    enable(fDataSubSet, !str("TABLE_NAME").isEmpty());
    if (pRefValue->isVisible()) {
        // The empty pair at the front lets the user choose no subset.
        QStringList codes{QString()}, titles{QString()};
        for (const auto &[code, title] : holder_->DataSubSets(str("TABLE_NAME"))) {
            codes << code;
            titles << title;
        }
        fDataSubSet->SetValues(codes);
        fDataSubSet->SetItems(titles);
    }

    // A field brings its type from the metadata; any other row must be given a type before it can
    // be filtered.
    enable(fUseFilter, f || !t.isEmpty());
    // Casting is offered for memo and boolean fields and for logical expressions. The label reads
    // "Cast as string" for a memo and "Cast as integer" otherwise; the size belongs to the memo
    // cast, the char cast to boolean fields.
    const bool cast = (f && (dt == dtMemo || dt == dtBoolean)) || (e && t == QLatin1String("L"));
    pCast->setVisible(cast);
    fConv->setText(LC1->GetConst(dt == dtMemo ? 13 : 12));
    fConvBool2Char->setVisible(f && dt == dtBoolean);
    fSize->setVisible(f && dt == dtMemo);
    enable(fSize, flag("CONVERT"));

    // A field is judged by its metadata type, any other row by the letter D.
    const bool dateRow = f ? (dt == dtDateTime || dt == dtDate) : t == QLatin1String("D");
    // Time and year settings need a filter or updating. automaticValues uses the same condition
    // for a field and clears both columns when neither is on.
    const bool timeOn = filter || flag("UPDATE");
    fUseTime->setVisible(!p && dateRow);
    fYear4->setVisible(!p && dateRow);
    enable(fUseTime, timeOn);
    enable(fYear4, timeOn);
    fUseTimePrm->setVisible(p && t == QLatin1String("D"));
    fYear4Prm->setVisible(p && t == QLatin1String("D"));

    const TStatReport *header = holder_->Report();
    enable(fExcludeFromMasterFilters, header && header->RunOptions.UseLookupMasterFilters);
    // Choosing between value and interval is closed for rows with a cast, language memos and
    // logical rows. The value source below is less strict: a memo field may still choose one.
    enable(fKind, filter && !cast && dt != dtLangMemo && t != QLatin1String("L"));
    enable(fShow, filter || p);
    for (QWidget *w : {static_cast<QWidget *>(fBaseFilter), static_cast<QWidget *>(fPrm),
                       static_cast<QWidget *>(fOnlyFilter), static_cast<QWidget *>(fGlobal),
                       static_cast<QWidget *>(fRequired), static_cast<QWidget *>(fVal)})
        enable(w, filter);
    enable(fSrc, filter && (!cast || dt == dtMemo));
    fVal->setVisible(str("FILTER_SOURCE") == QLatin1String("L"));

    // A field looks for a left join on its own node, an expression on any node of the definition.
    // For other kinds this is false.
    const bool joinOn = filter && (f ? leftJoinExists(true) : e && leftJoinExists(false));
    enable(fUseInJoin, joinOn);
    fJoinTable->setVisible(e);
    enable(fJoinTable, joinOn && flag("USE_IN_JOIN"));

    const bool canUpdate = f && holder_->CanUpdateField();
    fUpdate->setVisible(f);
    lEditMask->setVisible(f);
    fEditMask->setVisible(f);
    enable(fUpdate, canUpdate);
    // The input mask goes with updating, and date fields are excluded even when they can be
    // updated.
    const bool maskOn = flag("UPDATE") && dt != dtDate && dt != dtDateTime;
    enable(fEditMask, maskOn);
    statfield_cpp::labelColour(lEditMask, maskOn);

    const bool canGroup = holder_->CanGroupField(false);
    enable(fGroup, canGroup);
    enable(fGroup1, canGroup);
    // A row is either grouped by or aggregated, so GROUP switches the aggregate off. An expression
    // also needs a type first.
    const bool aggrOn = canGroup && !flag("GROUP") && holder_->QueryGroups() && !(e && t.isEmpty());
    enable(fAggr, aggrOn);
    statfield_cpp::labelColour(lAggr, aggrOn);
    if (aggrOn) {
        // The choices are copied into the filter function, because TAggr keeps it after this
        // method has returned.
        const QList<int> choices = holder_->AggregateChoices();
        holder_->TAggr->SetOnFilterRecord([choices](TDataSet *DataSet, bool &Accept) {
            Accept = choices.contains(DataSet->FieldByName(QStringLiteral("OP"))->AsInteger());
        });
        // Switched off and on again so that the set is filtered anew with the new choices even if
        // a filter was already active; the combo's list is refilled after that.
        holder_->TAggr->SetFiltered(false);
        holder_->TAggr->SetFiltered(true);
        fAggr->RefillList();
    } else {
        fAggr->clear();
    }

    // A lookup report is offered for integer fields that may be updated, and for nothing else.
    pLookupReport->setVisible(f && dt == dtInteger && flag("UPDATE"));
    const TFieldProps *props = f ? holder_->FindFieldRef(field("FID")->AsInteger()) : nullptr;
    tbRestoreTitle->setVisible(props != nullptr);
    // The button is live only while the title, read in the current language, differs from the
    // metadata label, so there is something to restore.
    tbRestoreTitle->setEnabled(props && access && access->GetLangText(fTitle->GetMultiLangValue()) != props->GetLabel());

    // The currency panel.
    pCurrency->setVisible(!cours_.isEmpty() && ((f && dt == dtMoney) || (e && t == QLatin1String("C"))));
    enable(fCours, flag("CONVERT_CURRENCY"));
    statfield_cpp::labelColour(lCours, flag("CONVERT_CURRENCY"));
}

void TfStatField::dataChanged(TField *Field)
{
    // A record change reloads the row; the start of an edit keeps what the
    // user typed.
    if (!Field && holder_->TSelect->State() == dsBrowse) {
        loadRow();
        return;
    }
    // A notice without a field outside browse state, such as the start of an edit, names no column
    // to react to. Calling loadRow here would overwrite what was just typed into the unbound
    // editors.
    if (!Field) {
        UpdateControls();
        return;
    }
    // These four columns have others that depend on them. For the rest the two calls at the end
    // are enough.
    const QString name = Field->FieldName();
    if (name == QLatin1String("FTYPE")) {
        typeChanged();
    } else if (name == QLatin1String("CONVERT")) {
        convertChanged("CONVERT");
    } else if (name == QLatin1String("CONVERT_BOOL2CHAR")) {
        convertChanged("CONVERT_BOOL2CHAR");
    } else if (name == QLatin1String("CONVERT_CURRENCY")) {
        currencyChanged();
    }
    // Runs after the column's own reaction so that it sees the final values, and before
    // UpdateControls, which shows the result.
    automaticValues();
    UpdateControls();
}

void TfStatField::typeChanged()
{
    // The setValue calls below mostly run without loading_, so dataChanged is entered again for
    // them. The flag keeps a nested FTYPE notice from starting the reset a second time.
    if (changingType_)
        return;
    changingType_ = true;
    const QString t = type();
    // A notice with the same letter resets nothing, so a default value survives when FTYPE is
    // merely written again.
    if (t != loadedType_) {
        loadedType_ = t;
        if (kind() == QLatin1String("P")) {
            setValue("TYPE", QVariant());
            // A default typed for the old type need not be valid for the new one, so a parameter
            // loses it; other rows keep theirs. USE_TIME stays only if the new type is D.
            setValue("DEF_VALUE", QVariant());
            if (t != QLatin1String("D"))
                setValue("USE_TIME", false);
        } else {
            setValue("TYPE", QVariant());
        }
        // A count of 2 means there is no empty item, so a logical row cannot stay undecided and
        // becomes T with the filter kind V. With the empty item the count is 3 and DEF_VALUE is
        // left alone.
        if (t == QLatin1String("L") && str("DEF_VALUE") != QLatin1String("T") &&
            str("DEF_VALUE") != QLatin1String("F") && fLogical->count() == 2) {
            setValue("DEF_VALUE", QStringLiteral("T"));
            setValue("FILTER_KIND", QStringLiteral("V"));
        }
        // Any real change of type drops the currency conversion together with its rate.
        setValue("CONVERT_CURRENCY", false);
        setValue("COURS_TABLE", QVariant());
        setValue("COURS_FIELD", QVariant());
        const bool was = loading_;
        loading_ = true;
        fLogical->setCurrentText(str("DEF_VALUE") == QLatin1String("F") ? QStringLiteral("No")
                                                                         : QStringLiteral("Yes"));
        loading_ = was;
    }
    changingType_ = false;
}

void TfStatField::convertChanged(const char *Column)
{
    // The two casts exclude each other and the one just switched on wins: setting CONVERT while
    // CONVERT_BOOL2CHAR is on clears CONVERT_BOOL2CHAR. Switching one off leaves the other as it
    // is.
    const char *other = qstrcmp(Column, "CONVERT") == 0 ? "CONVERT_BOOL2CHAR" : "CONVERT";
    if (flag(Column) && flag(other)) {
        loading_ = true;
        setValue(other, false);
        loading_ = false;
    }
}

void TfStatField::currencyChanged()
{
    // Switching the conversion off needs no action here; the stored rate columns stay in the row.
    if (!flag("CONVERT_CURRENCY"))
        return;
    // Without any rate the tick is taken back before the message appears, so the row never keeps a
    // conversion it cannot make.
    if (cours_.isEmpty()) {
        loading_ = true;
        setValue("CONVERT_CURRENCY", false);
        loading_ = false;
        ShowErrorMessage(LC1->GetConst(17));
        return;
    }
    // Takes the first rate of the row's own node, or entry 0 when that node has none. With rates
    // on nodes 1, 1 and 3, a row of node 3 gets entry 2 and a row of node 2 gets entry 0.
    int at = 0;
    for (int i = 0; i < cours_.size(); ++i)
        if (cours_[i].Node == field("NODE")->AsInteger()) {
            at = i;
            break;
        }
    fCours->setCurrentIndex(at);
    // setCurrentIndex does not send activated, so the choice is written to the row by a direct
    // call.
    CoursChosen(at);
}

void TfStatField::CoursChosen(int Index)
{
    if (Index < 0 || Index >= cours_.size())
        return;
    loading_ = true;
    // Alias and field are written together, since loadRow finds the entry again by the pair.
    setValue("COURS_TABLE", cours_[Index].Alias);
    setValue("COURS_FIELD", cours_[Index].Field);
    loading_ = false;
}

void TfStatField::LogicalChosen(int Index)
{
    // With the empty item, position 0 clears DEF_VALUE, 1 gives T and 2 gives F. Without it, 0
    // gives T and 1 gives F.
    const int offset = emptyLogical_.isEmpty() ? 0 : 1;
    loading_ = true;
    if (Index < offset)
        setValue("DEF_VALUE", QVariant());
    else
        setValue("DEF_VALUE", Index - offset == 0 ? QStringLiteral("T") : QStringLiteral("F"));
    loading_ = false;
}

void TfStatField::automaticValues()
{
    TDataSet *ds = holder_->TSelect;
    // In browse state setValue would open the row, and merely looking at it would then count as a
    // change.
    if (ds->State() == dsBrowse)
        return;
    const bool was = loading_;
    loading_ = true;
    const QString k = kind();
    // Only a null BASE_FILTER becomes true, so a user who has switched it off keeps it off.
    if (flag("FILTER") && field("BASE_FILTER")->IsNull())
        setValue("BASE_FILTER", true);
    // Time and year settings mean nothing for a field that is neither filtered nor updated. The
    // flags are tested first so that columns already off are not written again.
    if (k == QLatin1String("F") && !flag("FILTER") && !flag("UPDATE")) {
        if (flag("USE_TIME"))
            setValue("USE_TIME", false);
        if (flag("YEAR4"))
            setValue("YEAR4", false);
    }
    if (k == QLatin1String("E")) {
        // Keeps JOIN_ALIAS in step with the join condition: switching it on fills an empty alias
        // with the first left-joined table, switching it off clears the alias. An alias the user
        // has chosen is not replaced.
        if (flag("USE_IN_JOIN") && str("JOIN_ALIAS").isEmpty())
            setValue("JOIN_ALIAS", firstLeftJoinAlias());
        else if (!flag("USE_IN_JOIN") && !str("JOIN_ALIAS").isEmpty())
            setValue("JOIN_ALIAS", QVariant());
    }
    loading_ = was;
}

// ------------------------------------------------------------ categories

quint32 TfStatField::DefaultCategoryMask() const
{
    // Only fields inherit categories from the metadata. Other rows, and fields the holder does not
    // find, have the default 0.
    if (kind() != QLatin1String("F"))
        return 0;
    const TFieldProps *props = holder_->FindFieldRef(field("FID")->AsInteger());
    return props ? props->ProtectedDataCategories : 0;
}

void TfStatField::loadCategories()
{
    loading_ = true;
    // The column holds the mask as a signed integer. Category 32 is bit 31, so a mask with it is
    // stored as a negative number, and the cast brings the same bits back.
    const quint32 mask = quint32(field("PROTECTED_CATEGORIES")->AsInteger());
    CheckCategoriesFromMask(ProtectedCategoriesList, mask);
    // From here on this name hides the method field(), so the column has to be read before it.
    const bool field = kind() == QLatin1String("F");
    // A row that is not a field has no default to follow and its list is always open. A field
    // counts as overridden when its mask differs from the default, so an override equal to the
    // default is shown as none.
    categoriesOverridden_ = !field || mask != DefaultCategoryMask();
    bOverrideCategories->setVisible(!categoriesOverridden_);
    bRevertCategories->setVisible(categoriesOverridden_);
    bRevertCategories->setEnabled(mask != DefaultCategoryMask());
    ProtectedCategoriesList->setEnabled(categoriesOverridden_);
    loading_ = false;
}

void TfStatField::OverrideCategoriesClick()
{
    // Opens the list but writes nothing. If the user ticks nothing, the mask stays at the default
    // and the next loadCategories closes the list again.
    categoriesOverridden_ = true;
    bOverrideCategories->hide();
    bRevertCategories->show();
    bRevertCategories->setEnabled(false);
    ProtectedCategoriesList->setEnabled(true);
}

void TfStatField::RevertCategoriesClick()
{
    loading_ = true;
    // Opens the row for editing if need be, so the default takes effect with the next save and
    // Cancel undoes it. The list stays open for new ticks until the row is loaded again.
    setValue("PROTECTED_CATEGORIES", int(DefaultCategoryMask()));
    CheckCategoriesFromMask(ProtectedCategoriesList, DefaultCategoryMask());
    loading_ = false;
    bRevertCategories->setEnabled(false);
}

void TfStatField::CategoriesTicked()
{
    // The mask is rebuilt from the whole list on each tick, so it always matches what the list
    // shows.
    const quint32 mask = CheckedCategoriesToMask(ProtectedCategoriesList);
    loading_ = true;
    setValue("PROTECTED_CATEGORIES", int(mask));
    loading_ = false;
    bRevertCategories->setEnabled(mask != DefaultCategoryMask());
}

// ------------------------------------------------------------ saving

void TfStatField::checkParameterValues()
{
    const QString t = type();
    // The conversions are called for the exceptions they raise on bad text; their results are
    // dropped. Blank values pass, and S, L, R and F have no check here.
    const auto convert = [&t](const QString &value) {
        if (value.trimmed().isEmpty())
            return;
        if (t == QLatin1String("D"))
            StrToDateTime(value);
        else if (t == QLatin1String("T"))
            StrToTime(value);
        else if (t == QLatin1String("I") || t == QLatin1String("M"))
            StrToInt(value);
        else if (t == QLatin1String("N") || t == QLatin1String("C"))
            StrToFloat(value);
    };
    try {
        // The edit is read first because its text may not have reached the row yet; the row's
        // value is checked when the edit is empty.
        convert(fDefValue->text().isEmpty() ? str("DEF_VALUE") : fDefValue->text());
        const QStringList lines = fPrmList->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The lines count as value=caption pairs only if every one has an equals sign. For type I,
        // "1=One" and "2=Two" are checked as 1 and 2; with "1=One" and "2" whole lines are
        // checked, and the first is refused.
        bool pairs = !lines.isEmpty();
        for (const QString &l : lines)
            pairs = pairs && l.contains(QLatin1Char('='));
        for (const QString &l : lines)
            convert(pairs ? l.section(QLatin1Char('='), 0, 0) : l);
    } catch (...) {
        // The focus goes to the default value whichever value failed, and the exception travels on
        // so that SaveRow stops before posting.
        fDefValue->setFocus();
        throw;
    }
    if (t == QLatin1String("R")) {
        // A reference parameter needs the name of a table the metadata knows; the two messages
        // tell a missing name from an unknown one.
        const QString table = str("TABLE_NAME").trimmed();
        if (table.isEmpty())
            RaiseDBKernelError(LC1->GetConst(15));
        if (!holder_->DBAccess() || !holder_->DBAccess()->FindTableProps(table))
            RaiseDBKernelError(LC1->FormatConst(16, table));
    }
}

void TfStatField::SaveRow()
{
    if (!holder_ || holder_->TSelect->IsEmpty())
        return;
    TDataSet *ds = holder_->TSelect;
    const QString k = kind();
    // Both checks come before anything is written, so a refused row stays in its edit state with
    // the user's input intact.
    if (k == QLatin1String("P"))
        checkParameterValues();
    if ((k == QLatin1String("F") || k == QLatin1String("E")) && !str("DRILLDOWN_STAT").isEmpty()) {
        // Only a report of the report folder is a target.
        TStatDrilldown probe;
        FillDrilldownFromRow(probe, ds);
        // Called for the exception it raises on a target outside the folder; the file name is not
        // needed.
        TDrilldownReportRunner::TargetFileName(probe);
    }
    if (ds->State() != dsBrowse) {
        // Each setValue would otherwise enter dataChanged and run its rules in the middle of the
        // save. The columns are written only when their text differs.
        loading_ = true;
        if (k == QLatin1String("E") || k == QLatin1String("Q"))
            if (str("SQL") != fSQL->toPlainText())
                setValue("SQL", fSQL->toPlainText());
        const QString title = fTitle->GetMultiLangValue();
        // Compared with the value as loaded, not with the row, so an untouched title is not
        // written back.
        if (title != loadedTitle_)
            setValue("TITLE", title);
        const QString list = (k == QLatin1String("P") ? fPrmList : fVal)->toPlainText();
        if (list != str("FILTER_LIST"))
            setValue("FILTER_LIST", list);
        // Lowered before Post, so that a change notice in browse state can reach loadRow again.
        loading_ = false;
        ds->Post();
        loadedTitle_ = str("TITLE");
    }
    // Runs for a row in browse state too, so DrillDownLinkClick finds the binding in place even
    // when there was nothing to post.
    if (k == QLatin1String("F") || k == QLatin1String("E"))
        updateDrilldownBinding();
}

void TfStatField::updateDrilldownBinding()
{
    TDrilldownBaseProcessor *processor = holder_->Drilldown;
    if (!processor)
        return;
    const QString alias = str("ALIAS");
    const QString target = str("DRILLDOWN_STAT");
    TStatDrilldown *binding = processor->FindDrilldownFieldParams(alias);
    // Clearing the target removes the binding together with its parameter links; a row that had
    // none is left alone.
    if (target.isEmpty()) {
        if (binding)
            processor->DeleteDrilldownFieldParams(alias);
        return;
    }
    // The stored parameters belong to the form of the old target. Another report therefore starts
    // with a new binding, while the same report keeps its links.
    if (binding && binding->ReportName != target)
        processor->DeleteDrilldownFieldParams(alias);
    binding = processor->AddDrilldownFieldParams(alias);
    FillDrilldownFromRow(*binding, holder_->TSelect);
    // Drops the data stored under the target's folder and name. The folder depends on
    // TargetIsBatch, so this comes after the binding has been filled from the row.
    GetStatReportsData().RemoveData(GetStatReportFolder(true, binding->TargetIsBatch ? srkBatch : srkReport) + target);
}

// Gives the base dialog the set it saves, cancels and moves on; null until Setup has been called.
TDataSet *TfStatField::rowSet() const { return holder_ ? holder_->TSelect : nullptr; }

void TfStatField::changeEvent(QEvent *Event)
{
    // Maximised over an expression, the editor takes the whole page.
    if (Event->type() == QEvent::WindowStateChange && holder_ && kind() == QLatin1String("E")) {
        // In normal size an expression shows all three of these panels, so restoring can simply
        // show them again. UpdateControls then puts back the finer rules inside them.
        const bool max = isMaximized();
        pTop->setVisible(!max);
        pType->setVisible(!max);
        pFilter->setVisible(!max);
        if (!max)
            UpdateControls();
    }
    QDialog::changeEvent(Event);
}

// ------------------------------------------------------------ buttons

void TfStatField::RestoreTitleClick()
{
    const TFieldProps *props = holder_->FindFieldRef(field("FID")->AsInteger());
    if (!props)
        return;
    // The title editor is not bound, and setting it by code sends no textEdited, so the row is
    // opened here. Without that SaveRow would find browse state and skip the title.
    if (holder_->TSelect->State() == dsBrowse)
        holder_->TSelect->Edit();
    // The raw label carries all languages, as TITLE does; the translated label is used only for
    // the comparison in UpdateControls.
    fTitle->SetMultiLangValue(props->GetRawLabel());
    UpdateControls();
}

void TfStatField::ReferenceTableClick()
{
    QString table = str("TABLE_NAME");
    // The dialog starts from the current table name. When the user cancels, the row is not
    // touched, not even opened for editing.
    const bool chosen = TablePicker() ? TablePicker()(table) : TFindTableDlg::SelectTable(holder_->DBAccess(), table);
    if (chosen) {
        setValue("TABLE_NAME", table);
        fTableName->setFocus();
    }
}

void TfStatField::LookupReportClick()
{
    const QString file = ReportChooser() ? ReportChooser()(0) : QString();
    if (file.isEmpty())
        return;
    setValue("LOOKUP_STAT", file);
    fLookupStat->setFocus();
}

void TfStatField::DocFileClick()
{
    const QString file = ReportChooser() ? ReportChooser()(0) : QString();
    if (file.isEmpty())
        return;
    setValue("DOC_FILE", file);
    fDocFile->setFocus();
}

void TfStatField::DrillDownReportClick()
{
    // The kind comes from the row, so the user is offered reports or batches according to what is
    // chosen there.
    const int kind = str("DRILLDOWN_REPORT_KIND") == QLatin1String("B") ? 1 : 0;
    const QString file = ReportChooser() ? ReportChooser()(kind) : QString();
    if (file.isEmpty())
        return;
    // Only a report of the report folder is a target.
    TStatDrilldown probe;
    probe.ReportName = file;
    probe.TargetIsBatch = kind == 1;
    // SaveRow makes the same check. Making it here as well refuses a bad choice at once, before it
    // gets into the row.
    try {
        TDrilldownReportRunner::TargetFileName(probe);
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return;
    }
    setValue("DRILLDOWN_STAT", file);
    edDrillDownStat->setFocus();
}

void TfStatField::DrillDownLinkClick()
{
    try {
        // The save comes first because it creates or renews the binding for the row's alias, which
        // the link editor then works on. If the save fails, its message is shown and the link
        // editor does not open.
        SaveRow();
        if (holder_->Drilldown)
            holder_->Drilldown->EditDrilldownLinkParams(str("ALIAS"));
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
}

void TfStatField::LangStringClick()
{
    QString value;
    const bool changed = LangStringEditor() ? LangStringEditor()(value)
                                            : EditMultiLangValue(value, fSQL->mapToGlobal(QPoint(0, fSQL->height())));
    if (!changed || value.isEmpty())
        return;
    // The value goes in as an argument of the %ParseLangStringDef call, quoted by SqlStr, at the
    // caret or in place of the selection.
    fSQL->insertPlainText(QStringLiteral("%ParseLangStringDef(%1)").arg(SqlStr(value)));
    if (holder_->TSelect->State() == dsBrowse)
        holder_->TSelect->Edit();
}

bool TfStatField::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        auto *w = qobject_cast<QWidget *>(Watched);
        // These two edits are read-only, so Backspace has no text to correct there and may clear
        // the column. For the three combo boxes only Delete does.
        const bool edit = w == fLookupStat || w == edDrillDownStat;
        if (w && (key == Qt::Key_Delete || (edit && key == Qt::Key_Backspace))) {
            DeleteKey(w);
            // The key counts as handled, so the control does not act on it as well, even when
            // DeleteKey decides to keep the value.
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfStatField::DeleteKey(QWidget *Control)
{
    if (!holder_ || holder_->TSelect->IsEmpty())
        return;
    if (Control == fType) {
        // A filtered row or a parameter keeps its type.
        if (flag("FILTER") || kind() == QLatin1String("P"))
            return;
        // Runs without loading_, so typeChanged follows and also clears the currency conversion
        // and its rate.
        setValue("FTYPE", QVariant());
        setValue("FILTER", false);
    } else if (Control == fUnion) {
        setValue("UNION_ALIAS", QVariant());
    } else if (Control == fDataSubSet) {
        setValue("DATA_SUBSET_CODE", QVariant());
    } else if (Control == fLookupStat) {
        setValue("LOOKUP_STAT", QVariant());
    } else if (Control == edDrillDownStat) {
        // Only the column is emptied now; the binding itself is removed by updateDrilldownBinding
        // at the next save.
        setValue("DRILLDOWN_STAT", QVariant());
    }
    UpdateControls();
}
