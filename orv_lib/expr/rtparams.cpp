/*
 * Reads, caches and saves run-time parameters of the RT_PARAMS tables. TRtParamVals is the cache:
 * its text and number getters first align it with the database access's MedDepartmentID, then look
 * up a key made of code and column, and ask the loader only on a miss. TSQLPrmDataLoader turns
 * that id into a context of further ids, which a database function uses to choose the value row
 * and which SaveValue uses to place one. The cache instance, the loader factory, the chooser and
 * the text substitution are shared state; SetRtParamLoader replaces the factory and drops the
 * instance. Helpers for category lists and bit masks follow.
 */
#include "orv_lib/expr/rtparams.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/datetime.h"

#include <algorithm>
#include <cmath>

namespace rtparams_cpp {

// Not owned. The constructor of TRtParamVals sets it to the new cache and the destructor clears it
// if it still points there.
IRtParamNumbers *gridSource = nullptr;
// Not owned; the object given to SetRtParamLoader must live as long as it may be asked for.
IRtParamChooser *chooser = nullptr;

// A static inside a function is built at the first call, so the factory can be set from static
// initializers of other units in any order.
TPrmDataLoaderFactory &loaderFactory()
{
    static TPrmDataLoaderFactory f;
    return f;
}

std::function<QString(const QString &)> &resourceSubstitution()
{
    static std::function<QString(const QString &)> f;
    return f;
}

// Empty until RtParamVals is first called, and again after SetRtParamLoader.
std::unique_ptr<TRtParamVals> &instance()
{
    static std::unique_ptr<TRtParamVals> p;
    return p;
}

// The value column of a parameter type; empty: none.
QString valueColumn(int typeCode, const QVariant &value)
{
    // Type 0 means that the value decides: a number such as 3.5 becomes type 5 and goes to
    // EXPRESSION_NUM, a string becomes type 1 and goes to EXPRESSION, and null has no column.
    if (typeCode == 0) {
        if (!value.isValid() || value.isNull())
            return QString();
        switch (value.typeId()) {
        case QMetaType::QDateTime:
        case QMetaType::QDate:
            typeCode = 4;
            break;
        case QMetaType::QString:
            typeCode = 1;
            break;
        case QMetaType::Bool:
            typeCode = 6;
            break;
        default:
            typeCode = 5;
            break;
        }
    }
    // Types without a case, such as 1 and 7, are stored as text. A given type yields a column even
    // for a null value, so SaveValue tests the value separately.
    switch (typeCode) {
    case 2:
    case 3:
    case 5:
        return QStringLiteral("EXPRESSION_NUM");
    case 4:
        return QStringLiteral("EXPRESSION_DATE");
    case 6:
        return QStringLiteral("EXPRESSION_BIT");
    default:
        return QStringLiteral("EXPRESSION");
    }
}

// The column must be the one valueColumn gave for the same value, because its name selects the
// type of the bound parameter.
void bindValue(TParam *p, const QString &column, const QVariant &value)
{
    if (column == QLatin1String("EXPRESSION_NUM"))
        p->SetAsFloat(value.toDouble());
    else if (column == QLatin1String("EXPRESSION_DATE"))
        p->SetAsDateTime(value.typeId() == QMetaType::QDateTime ? QDateTimeToDateTime(value.toDateTime())
                                                                : value.toDouble());
    else if (column == QLatin1String("EXPRESSION_BIT"))
        p->SetAsBoolean(value.toBool());
    else
        p->SetAsString(value.toString());
}

// A link object holding a category number.
class TCategory : public TObject
{
public:
    explicit TCategory(int n) : Number(n) {}
    int Number;
};

} // namespace rtparams_cpp

// ------------------------------------------------------------------ values

QString TRtVal::AsText() const { return IsNull() ? QString() : Value.toString(); }

// The base loader knows no values. The cache does not store a null answer, so such a code is asked
// for again each time.
TCustomRtVal *TPrmDataLoader::LoadValue(const QString &, const QString &) { return nullptr; }

// ------------------------------------------------------------------ loader

TSQLPrmDataLoader::TSQLPrmDataLoader(TDBAccess *access) { Access = access; }

TSQLPrmDataLoader::~TSQLPrmDataLoader() = default;

// All queries of the loader take their connection here, so a missing one ends in ERtParamsErr
// before any SQL runs.
TDBAccess *TSQLPrmDataLoader::access() const
{
    if (!Access)
        throw ERtParamsErr(QStringLiteral("No database access for the run-time parameters"));
    return Access;
}

void TSQLPrmDataLoader::SetMedDepId(int id)
{
    // The context is read once per id; setting the same id again costs no query.
    if (id == MedDepId)
        return;
    MedDepId = id;
    // The context of the former id stays in place for 0. LoadValue and GetLevelConditions look at
    // MedDepId before they use it.
    if (id == 0)
        return;
    TLightQuery q;
    q.SetAccess(access());
    q.SetSQL(QStringLiteral("select m.MEDECINS_PROFILE_ID, m.FM_DEP_ID, m.MEDECINS_ID,\r\n"
                            "  (select MAIN_ORG_ID from FM_DEP where FM_DEP_ID = m.FM_DEP_ID) as MAIN_ORG_ID,\r\n"
                            "  (select top 1 RT_ROLE_ID from RT_USER where MEDECINS_ID = m.MEDECINS_ID) as RT_ROLE_ID\r\n"
                            "from MEDDEP m where m.MEDDEP_ID = ") +
             QString::number(id));
    q.Open();
    // Starts from an empty context, so when the id has no row the ids of the former one do not
    // remain.
    TRtContext c;
    if (!q.IsEmpty()) {
        // The fields are read by position, so these lines must follow the order of the select
        // list.
        c.MedTUId = FieldInt(q.GetField(0));
        c.DepId = FieldInt(q.GetField(1));
        c.MedId = FieldInt(q.GetField(2));
        c.FilialId = FieldInt(q.GetField(3));
        c.RoleID = FieldInt(q.GetField(4));
    }
    Context = c;
}

// An empty column loads the expression record with its formula flags as a TRtExpr; a given column
// loads that single value as a TRtVal.
TCustomRtVal *TSQLPrmDataLoader::LoadValue(const QString &code, const QString &column)
{
    QString columns;
    // A column starting with "_" is a suffix: "_NUM" reads EXPRESSION_NUM. Other names are used as
    // they are.
    if (column.isEmpty())
        columns = QStringLiteral("EXPRESSION, IS_FORMULA, IS_CALC_ONETIME");
    else if (column.startsWith(u'_'))
        columns = QStringLiteral("EXPRESSION") + column;
    else
        columns = column;
    // Column names come from the program's own calls and formulas: only
    // plain names are taken.
    for (const QString &c : columns.split(u',')) {
        const QString t = c.trimmed();
        // Column names cannot be bound as parameters and are joined into the SQL text. Each part
        // between commas must consist of letters, digits and underscores, so "A, B" passes while
        // "A B" and an empty part throw.
        if (t.isEmpty() || !std::all_of(t.begin(), t.end(), [](QChar ch) { return ch.isLetterOrNumber() || ch == u'_'; }))
            throw ERtParamsErr(QStringLiteral("Bad column name of a run-time parameter: ") + column);
    }
    QStringList args{QStringLiteral(":CODE")};
    const TRtContext &c = Context;
    // The order is that of the database function's parameters after the code. Without a positive
    // MedDepId all six are sent as 0, whatever the context holds.
    for (int v : {c.FilialId, c.RoleID, c.DepId, c.MedId, MedDepId, c.MedTUId})
        args << QString::number(MedDepId > 0 ? v : 0);
    TLightQuery q;
    q.SetAccess(access());
    q.SetSQL(QStringLiteral("select ") + columns +
             QStringLiteral(", RT_PARAMS_VALUES_ID as ID from RT_PARAMS_VALUES\r\nwhere RT_PARAMS_VALUES_ID = "
                            "dbo.GetRtParamInternal(") +
             args.join(QStringLiteral(", ")) + QLatin1Char(')'));
    q.ParamByName(QStringLiteral("CODE"))->SetAsString(code);
    q.Open();
    const bool found = !q.IsEmpty();
    if (!column.isEmpty()) {
        auto v = std::make_unique<TRtVal>();
        // The field's type is known even when the query gives no row, so Kind is set for a missing
        // value too: 1 for text, 2 for Boolean, 0 for the rest.
        TField *f = q.GetField(0);
        switch (f->DataType()) {
        case ftString:
        case ftWideString:
        case ftMemo:
        case ftFmtMemo:
        case ftWideMemo:
        case ftFixedChar:
            v->Kind = 1;
            break;
        case ftBoolean:
            v->Kind = 2;
            break;
        default:
            v->Kind = 0;
            break;
        }
        // A missing value still gives an object, with Found false. The cache stores it and does
        // not query for that key again.
        v->Found = found;
        if (found) {
            v->Value = f->Value();
            v->ValueId = q.FieldByName(QStringLiteral("ID"))->AsInteger();
        }
        return v.release();
    }
    auto e = std::make_unique<TRtExpr>();
    if (found) {
        QString text = q.FieldByName(QStringLiteral("EXPRESSION"))->AsString();
        // The substitution is optional and applies only to the text of an expression record, not
        // to a single column read above.
        if (const auto &subst = rtparams_cpp::resourceSubstitution())
            text = subst(text);
        e->Text = text;
        e->IsFormula = FieldInt(q.FieldByName(QStringLiteral("IS_FORMULA"))) != 0;
        // The flag counts only for formulas; a plain text never has CalcOnce set.
        e->CalcOnce = e->IsFormula && FieldInt(q.FieldByName(QStringLiteral("IS_CALC_ONETIME"))) != 0;
        e->Found = 1;
    }
    // A record that was not found is no formula either, so it also gets kind 1.
    e->Kind = e->IsFormula ? 0 : 1;
    return e.release();
}

// RT_LEVELS is read once and kept as long as the loader, so later changes to the table are not
// seen by it.
TClientDataSet *TSQLPrmDataLoader::Levels()
{
    if (!levels_) {
        TLightQuery q;
        q.SetAccess(access());
        q.SetSQL(QStringLiteral("select RT_LEVELS_ID,TYPE_LEVEL,CODE,PRIORITY,FM_ORG,FM_DEP,RT_ROLE,MEDECINS_TU,MEDDEP,"
                                "MEDECINS from RT_LEVELS"));
        q.Open();
        auto levels = std::make_unique<TClientDataSet>();
        TDataSet *src = q.GetDataSet();
        for (int i = 0; i < src->FieldCount(); ++i) {
            TField *f = src->Fields()[i];
            // ftString fields keep their size, at least 1, and fields of any other type are stored
            // as integers. A column added to the select must fit one of the two.
            levels->FieldDefs().Add(f->FieldName(), f->DataType() == ftString ? ftString : ftInteger,
                                    f->DataType() == ftString ? std::max(f->Size(), 1) : 0);
        }
        levels->CreateDataSet();
        QList<QVariantList> rows;
        for (src->First(); !src->Eof(); src->Next()) {
            QVariantList row;
            for (int i = 0; i < src->FieldCount(); ++i)
                row << src->Fields()[i]->Value();
            rows << row;
        }
        levels->AppendRows(rows);
        // Stored only when filled completely: after a failure levels_ is still empty and the next
        // call loads again.
        levels_ = std::move(levels);
    }
    return levels_.get();
}

int TSQLPrmDataLoader::GetLevelId(const QString &levelCode)
{
    // An empty code stands for the system level; an unknown code gives 0.
    if (levelCode.isEmpty())
        return GetSystemLevelId();
    TClientDataSet *l = Levels();
    if (l->Locate(QStringLiteral("CODE"), levelCode, loCaseInsensitive))
        return l->FieldByName(QStringLiteral("RT_LEVELS_ID"))->AsInteger();
    return 0;
}

int TSQLPrmDataLoader::GetSystemLevelId()
{
    // The id is looked up once and then kept. CORE_SYS is preferred and ORV_SYS is the fallback;
    // with neither the call throws, so it never returns 0.
    if (SystemLevelId == 0) {
        SystemLevelId = GetLevelIdByCode(QStringLiteral("CORE_SYS"));
        if (SystemLevelId == 0)
            SystemLevelId = GetLevelIdByCode(QStringLiteral("ORV_SYS"));
        if (SystemLevelId == 0)
            throw ERtParamsErr(QStringLiteral("not exists system RT_LEVELS \"ORV_SYS\""));
    }
    return SystemLevelId;
}

// Asks the table itself rather than the copy of Levels; 0 when the code is missing.
int TSQLPrmDataLoader::GetLevelIdByCode(const QString &code)
{
    TLightQuery q;
    q.SetAccess(access());
    q.SetSQL(QStringLiteral("select top 1 RT_LEVELS_ID from RT_LEVELS where CODE = :CODE"));
    q.ParamByName(QStringLiteral("CODE"))->SetAsString(code);
    q.Open();
    return q.IsEmpty() ? 0 : FieldInt(q.GetField(0));
}

// The answer 0 makes SaveValue create the parameter.
int TSQLPrmDataLoader::GetParamId(const QString &code)
{
    TLightQuery q;
    q.SetAccess(access());
    q.SetSQL(QStringLiteral("select RT_PARAMS_ID from RT_PARAMS where CODE = :CODE"));
    q.ParamByName(QStringLiteral("CODE"))->SetAsString(code);
    q.Open();
    return q.IsEmpty() ? 0 : FieldInt(q.GetField(0));
}

// Adds one text of the form column=id for each flag set on the level. SaveValue uses these texts
// as search conditions and, split at "=", as columns of a new row. False means an unknown level or
// one without flags.
bool TSQLPrmDataLoader::GetLevelConditions(int levelId, QStringList &conditions)
{
    TClientDataSet *l = Levels();
    if (!l->Locate(QStringLiteral("RT_LEVELS_ID"), levelId, 0))
        return false;
    // Pairs a flag column of RT_LEVELS with the value column it demands and the context member
    // that fills it; a null member stands for MedDepId itself.
    struct Flag
    {
        const char *flag, *column;
        int TRtContext::*value;
    };
    static const Flag flags[] = {{"FM_ORG", "FM_ORG_ID", &TRtContext::FilialId},
                                 {"FM_DEP", "FM_DEP_ID", &TRtContext::DepId},
                                 {"RT_ROLE", "RT_ROLE_ID", &TRtContext::RoleID},
                                 {"MEDECINS_TU", "MEDECINS_TU_ID", &TRtContext::MedTUId},
                                 {"MEDDEP", "MEDDEP_ID", nullptr},
                                 {"MEDECINS", "MEDECINS_ID", &TRtContext::MedId}};
    bool any = false;
    for (const Flag &f : flags) {
        if (FieldInt(l->FieldByName(QString::fromLatin1(f.flag))) == 0)
            continue;
        // Checked at the first flag set, so a level without flags needs no MedDepId. The id of the
        // database access is tried first, and that also loads the context read below.
        if (!any && MedDepId == 0) {
            if (Access && Access->MedDepartmentID != 0)
                SetMedDepId(Access->MedDepartmentID);
            if (MedDepId == 0)
                throw ERtParamsErr(
                    Format(QStringLiteral("Can not get parameter value for rt_levels_id=%d. Current MedDepId = 0"),
                           levelId));
        }
        const int v = f.value ? Context.*(f.value) : MedDepId;
        // With FM_DEP set and a DepId of 12 this adds "FM_DEP_ID=12".
        conditions << QString::fromLatin1(f.column) + QLatin1Char('=') + QString::number(v);
        any = true;
    }
    return any;
}

// Works in two stages: find or create the parameter, then find or create its value row for the
// level and its conditions. The result is the id of the value row in each case.
int TSQLPrmDataLoader::SaveValue(const QString &code, const QString &label, int levelId, bool overwrite,
                                 const QVariant &value, int typeCode, const QString &description)
{
    TDBAccess *a = access();
    if (levelId == 0)
        levelId = GetSystemLevelId();
    // Label, description and type are written only when the parameter is created here; an existing
    // one keeps its own.
    int paramId = GetParamId(code);
    if (paramId == 0) {
        paramId = a->GetID(QStringLiteral("RT_PARAMS"));
        QStringList cols{QStringLiteral("RT_PARAMS_ID"), QStringLiteral("CODE"), QStringLiteral("LABEL"),
                         QStringLiteral("DESCRIPTION")};
        if (typeCode > 0)
            cols << QStringLiteral("PARAM_TYPE");
        // The column is looked up first because an insert naming a column the table lacks would
        // fail.
        const bool hasSource = FieldExistsInDatabase(QStringLiteral("RT_PARAMS"), QStringLiteral("PARAM_SOURCE"), a);
        if (hasSource)
            cols << QStringLiteral("PARAM_SOURCE");
        TLightQuery q;
        q.SetAccess(a);
        // Each column name also serves as its parameter name, as in "(CODE, LABEL) values (:CODE,
        // :LABEL)", so every name put in cols needs its value bound below.
        q.SetSQL(QStringLiteral("insert into RT_PARAMS (") + cols.join(QStringLiteral(", ")) +
                 QStringLiteral(") values (:") + cols.join(QStringLiteral(", :")) + QLatin1Char(')'));
        q.ParamByName(QStringLiteral("RT_PARAMS_ID"))->SetAsInteger(paramId);
        q.ParamByName(QStringLiteral("CODE"))->SetAsString(code);
        q.ParamByName(QStringLiteral("LABEL"))->SetAsString(label);
        q.ParamByName(QStringLiteral("DESCRIPTION"))->SetAsString(description);
        if (typeCode > 0)
            q.ParamByName(QStringLiteral("PARAM_TYPE"))->SetAsInteger(typeCode);
        if (hasSource)
            q.ParamByName(QStringLiteral("PARAM_SOURCE"))
                ->SetAsString(typeCode == 7 ? QStringLiteral("SYS_OBJ") : QStringLiteral("SYS"));
        q.ExecSQL();
    }
    QStringList conditions;
    // The system level is not tied to context ids, so it needs no conditions and no MedDepId.
    if (levelId != GetSystemLevelId())
        GetLevelConditions(levelId, conditions);
    QString where = Format(QStringLiteral("(RT_PARAMS_ID=%d) and (RT_LEVELS_ID=%d)"), paramId, levelId);
    for (const QString &c : conditions)
        where += QStringLiteral(" and (") + c + QLatin1Char(')');
    TLightQuery q;
    q.SetAccess(a);
    q.SetSQL(QStringLiteral("select RT_PARAMS_VALUES_ID from RT_PARAMS_VALUES where ") + where);
    q.Open();
    const QString column = rtparams_cpp::valueColumn(typeCode, value);
    // Without a usable value the row is still found or created, but no value column is written.
    const bool hasValue = value.isValid() && !value.isNull() && !column.isEmpty();
    if (!q.IsEmpty()) {
        const int id = FieldInt(q.GetField(0));
        // With overwrite false an existing value stays as it is and only its id is returned, so a
        // default can be saved without replacing a value already set.
        if (overwrite && hasValue) {
            TLightQuery u;
            u.SetAccess(a);
            // Only the column matching the type is written; the row's other value columns keep
            // their contents.
            u.SetSQL(QStringLiteral("update RT_PARAMS_VALUES set ") + column +
                     QStringLiteral(" = :VAL where RT_PARAMS_VALUES_ID = ") + QString::number(id));
            rtparams_cpp::bindValue(u.ParamByName(QStringLiteral("VAL")), column, value);
            u.ExecSQL();
        }
        return id;
    }
    const int id = a->GetID(QStringLiteral("RT_PARAMS_VALUES"));
    QStringList cols{QStringLiteral("RT_PARAMS_VALUES_ID"), QStringLiteral("RT_PARAMS_ID"),
                     QStringLiteral("RT_LEVELS_ID"), QStringLiteral("DATE_FROM")};
    QStringList vals{QString::number(id), QString::number(paramId), QString::number(levelId),
                     QStringLiteral(":DATE_FROM")};
    // The conditions used in the search become columns of the new row: "FM_DEP_ID=12" gives column
    // FM_DEP_ID and value 12. The same search then finds the row at the next save. Both lists must
    // grow together.
    for (const QString &c : conditions) {
        cols << c.section(u'=', 0, 0);
        vals << c.section(u'=', 1);
    }
    if (hasValue) {
        cols << column;
        vals << QStringLiteral(":VAL");
    }
    TLightQuery ins;
    ins.SetAccess(a);
    ins.SetSQL(QStringLiteral("insert into RT_PARAMS_VALUES (") + cols.join(QStringLiteral(", ")) +
               QStringLiteral(") values (") + vals.join(QStringLiteral(", ")) + QLatin1Char(')'));
    // The whole part of the server's time is its date at midnight, so the row starts with the
    // current day and does not depend on the local clock.
    ins.ParamByName(QStringLiteral("DATE_FROM"))->SetAsDateTime(std::floor(a->GetServerNow()));
    if (hasValue)
        rtparams_cpp::bindValue(ins.ParamByName(QStringLiteral("VAL")), column, value);
    ins.ExecSQL();
    return id;
}

void TSQLPrmDataLoader::SetExpressionText(int valueId, const QString &text)
{
    // An id of 0 is what GetExpression gives for a missing value, and there is no row to write.
    // The cache is not told of a change here; Invalidate drops its record.
    if (valueId == 0)
        return;
    TLightQuery q;
    q.SetAccess(access());
    q.SetSQL(QStringLiteral("update RT_PARAMS_VALUES set EXPRESSION = :Val where RT_PARAMS_VALUES_ID = ") +
             QString::number(valueId));
    TParam *p = q.ParamByName(QStringLiteral("Val"));
    // The type is set before the value so that the text is bound as a memo.
    p->DataType = ftMemo;
    p->SetValue(text);
    q.ExecSQL();
}

// ------------------------------------------------------------------ cache

bool IRtParamNumbers::ReadNumber(const QString &code, double &value)
{
    try {
        value = GetNumber(code);
        return true;
    } catch (const std::exception &) {
        // An exception of GetNumber, such as a missing database access, is turned into 0 and
        // false.
        value = 0;
        return false;
    }
}

void SetGridRtParams(IRtParamNumbers *source) { rtparams_cpp::gridSource = source; }
IRtParamNumbers *GridRtParams() { return rtparams_cpp::gridSource; }

// The list owns the cached records and is kept sorted, which the lookup with Find needs.
TRtParamVals::TRtParamVals(const TPrmDataLoaderFactory &factory) : TQStringList(true)
{
    SetSorted(true);
    const TPrmDataLoaderFactory &f = factory ? factory : rtparams_cpp::loaderFactory();
    // A factory passed in goes before the shared one. With neither, the loader has no database
    // access and throws at its first query.
    loader_.reset(f ? f() : new TSQLPrmDataLoader(nullptr));
    // The cache built last becomes the number source for grids.
    SetGridRtParams(this);
}

TRtParamVals::~TRtParamVals()
{
    Clear();
    // A newer cache may have taken the place meanwhile and must then stay registered.
    if (GridRtParams() == this)
        SetGridRtParams(nullptr);
}

void TRtParamVals::SetMedDepId(int id)
{
    if (loader_ && id != loader_->MedDepId) {
        // Cached values were chosen for the former id, so they are dropped before the loader
        // changes. Records handed out earlier are freed by this.
        Clear();
        loader_->SetMedDepId(id);
    }
}

// Called by the getters for numbers and texts, so a changed MedDepartmentID empties the cache
// before the read. GetValue, GetExprRecord and GetFieldValue do not call it and use the id set
// last.
void TRtParamVals::alignPost()
{
    if (loader_ && loader_->Access)
        SetMedDepId(loader_->Access->MedDepartmentID);
}

void TRtParamVals::Clear() { TQStringList::Clear(); }

void TRtParamVals::Invalidate(const QString &code, const QString &column)
{
    auto drop = [&](const QString &key) {
        const int i = IndexOf(key);
        if (i >= 0)
            Delete(i);
    };
    // The keys must be built as in GetValue. For code RATE an empty column drops RATE_DEF and
    // RATEEXPRESSION; a record such as RATEEXPRESSION_NUM needs a call with its own column.
    drop(code + (column.isEmpty() ? QStringLiteral("_DEF") : column));
    if (column.isEmpty())
        drop(code + QStringLiteral("EXPRESSION"));
}

TCustomRtVal *TRtParamVals::GetValue(const QString &code, const QString &column)
{
    if (!loader_)
        return nullptr;
    // The column is used as given, so "_NUM" and "EXPRESSION_NUM" are cached apart although they
    // read the same database column.
    const QString key = code + (column.isEmpty() ? QStringLiteral("_DEF") : column);
    int i = 0;
    if (Find(key, i))
        return static_cast<TCustomRtVal *>(GetObject(i));
    TCustomRtVal *v = loader_->LoadValue(code, column);
    // From here on the list owns the record. Callers get a borrowed pointer that dies with Clear,
    // Invalidate or a change of the id.
    if (v)
        AddObject(key, v);
    return v;
}

TRtExpr *TRtParamVals::GetExprRecord(const QString &code)
{
    // The cast gives null when the loader returned nothing or another class of record. Trimming
    // keeps one key per code.
    return dynamic_cast<TRtExpr *>(GetValue(code.trimmed(), QString()));
}

TRtVal *TRtParamVals::GetFieldValue(const QString &code, const QString &column)
{
    return dynamic_cast<TRtVal *>(GetValue(code.trimmed(), column));
}

double TRtParamVals::GetNumber(const QString &code)
{
    if (!loader_)
        return 0;
    alignPost();
    TRtVal *v = GetFieldValue(code, QStringLiteral("EXPRESSION_NUM"));
    // A missing parameter and a null value both give 0, so the caller cannot tell them from a
    // stored 0.
    return v && !v->IsNull() ? v->Value.toDouble() : 0;
}

// True means that the read did not fail; a missing parameter also gives true, with the value 0.
bool TRtParamVals::ReadNumber(const QString &code, double &value)
{
    value = 0;
    if (!loader_)
        return false;
    return IRtParamNumbers::ReadNumber(code, value);
}

// Gives the text of the expression record, that is after the resource substitution when the SQL
// loader is used.
QString TRtParamVals::GetExpressionText(const QString &code)
{
    if (!loader_)
        return QString();
    alignPost();
    TRtExpr *e = GetExprRecord(code);
    return e ? e->Text : QString();
}

void TRtParamVals::GetExpression(const QString &code, int &valueId, QString &text)
{
    text.clear();
    if (!loader_)
        return;
    alignPost();
    // Reads the single column and so gets the stored text without substitution. Together with
    // valueId it suits editing: both can go back through SetExpressionText.
    TRtVal *v = GetFieldValue(code, QStringLiteral("EXPRESSION"));
    valueId = v ? v->ValueId : 0;
    text = v ? v->AsText() : QString();
}

// The cache is built at the first call with the factory set by then. The reference is valid only
// until the next SetRtParamLoader.
TRtParamVals &RtParamVals()
{
    auto &p = rtparams_cpp::instance();
    if (!p)
        p = std::make_unique<TRtParamVals>();
    return *p;
}

void SetRtParamLoader(const TPrmDataLoaderFactory &factory, IRtParamChooser *chooser)
{
    rtparams_cpp::loaderFactory() = factory;
    // Dropping the instance after the factory is stored makes the next RtParamVals call build a
    // cache with the new loader.
    rtparams_cpp::instance().reset();
    rtparams_cpp::chooser = chooser;
}

IRtParamChooser *GetRtParamChooser() { return rtparams_cpp::chooser; }

QString GetRtParamTypeCaption(int typeCode)
{
    // Only the low byte of the code counts: 3 and 259 both look up "pType3".
    return GetOrvLocalData()->RtParams->GetConstByName(QStringLiteral("pType") + QString::number(typeCode & 0xFF));
}

// Applies to records loaded from now on; texts already cached keep their form until they are
// dropped.
void SetResourceRefSubstitution(std::function<QString(const QString &)> substitute)
{
    rtparams_cpp::resourceSubstitution() = std::move(substitute);
}

// ------------------------------------------------------------ categories

void LoadProtectedDataCategories(TDBAccess *access, TStrings &items)
{
    items.Clear();
    TLightQuery q;
    q.SetAccess(access);
    q.SetSQL(QStringLiteral("select IsNull((select top 1 TYPE_CUSTOM from RT_PARAMS where CODE = "
                            "'PROTECTED_DATA_CATEGORY'), '') as T"));
    q.Open();
    const QString text = q.IsEmpty() ? QString() : q.GetField(0)->AsString();
    for (const QString &entry : CommaTextToList(text)) {
        // An entry is number=caption: "3=Staff" gives the item "Staff" with category 3, and "3"
        // alone gives an empty caption with category 3.
        const qsizetype eq = entry.indexOf(u'=');
        const QString name = eq < 0 ? entry : entry.left(eq);
        bool ok = false;
        const int n = name.trimmed().toInt(&ok);
        // Entries without a whole number before "=" and those with -1 are left out of the list.
        if (!ok || n == -1)
            continue;
        items.AddObject(eq < 0 ? QString() : entry.mid(eq + 1), new rtparams_cpp::TCategory(n));
    }
}

int CategoryOfItem(const TStrings &items, int index)
{
    // An item without a category object gives 0, which IsCategoryInMask answers with false.
    auto *c = dynamic_cast<rtparams_cpp::TCategory *>(items.GetObject(index));
    return c ? c->Number : 0;
}

bool IsCategoryInMask(int category, quint32 mask)
{
    // The range keeps the shift below between 0 and 31; a negative shift or one of 32 and more is
    // undefined for a 32-bit value.
    if (category < 1 || category > 32)
        return false;
    // Category n is bit n - 1. With mask 5, bits 0 and 2, categories 1 and 3 are in and 2 is not.
    return mask & (quint32(1) << (category - 1));
}

// Flag i becomes bit i, so true, false, true gives 5. Counted as in IsCategoryInMask, the first
// flag stands for category 1.
quint64 BooleansToMask(const QList<bool> &flags)
{
    quint64 mask = 0;
    // Flags beyond the 64th have no bit in the result and are ignored.
    for (int i = 0; i < flags.size() && i < 64; ++i)
        if (flags[i])
            mask |= quint64(1) << i;
    return mask;
}
