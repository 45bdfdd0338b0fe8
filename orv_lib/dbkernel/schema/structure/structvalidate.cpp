// Validation of the structure engine's working model: names, types and sizes
// of the columns, the indexes, duplicate links and the rules that tie the
// kinds of links to the kind of table.  Also the repairs validation makes.
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/schema/table/reservedwords.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QSet>

namespace structvalidate_cpp {

// The dialog's texts by number (the first letter of 2 and 3 is a Latin C,
// of 9 a Latin T, as they have always been stored).
const char *const lcLines[] = {
    "0=Вхождения строки \"%s\" не найдены.",
    "1=Некорректная ссылка в таблице %s.",
    "2=Cсылка %s помеченная как связка с эталонным справочником может быть определена только в системном или "
    "эталонном справочнике.",
    "3=Cсылка %s не может ссылаться из простой таблицы на эталонный справочник %s.",
    "4=Ссылка %s системного справочника на эталонный справочник %s должна быть явно помечена как связка с "
    "эталонным справочником.",
    "5=Ссылка %s помечена как связка с эталонным справочником, но ссылается на таблицу %s не являющуюся "
    "эталонным справочником.",
    "6=Ссылка %s эталонного справочника не может ссылаться на обычную таблицу %s.",
    "7=Таблица %s имеет тот же Label (%s), что и текущая таблица (%s). Продолжить?",
    "8=Таблица может иметь только одну ссылку типа \"%s\".",
    "9=Tаблица не может одновременно иметь ссылки типа \"%s\" и \"%s\".",
    "10=Таблица должна иметь ровно две ссылки типа \"%s\".",
    "11=Невозможно пометить таблицу содержащую ссылку типа \"%s\" как внешний справочник.",
    "12=Невозможно пометить таблицу содержащую ссылку типа \"%s\" как НСИ-таблицу.",
    "13=Невозможно создать ссылку типа \"%s\": данные содержат дубликаты значений для поля ссылки %s.",
    "14=Невозможно создать ссылку типа \"%s\": данные содержат значения NULL для поля ссылки %s."};


// Kinds of tables and links as the metadata names them.
enum { kindOrdinary = 0, kindSystemDictionary = 1, kindEtalonDictionary = 2 };
// The values double as indexes into the four counters of checkLinkKinds, so a fifth kind needs a
// longer array and a wider bound there.
enum { linkReference = 0, linkParent = 1, linkBase = 2, linkJoin = 3 };

// A CUSTOM text as name=value lines.
struct TCustomLines
{
    TStringList lines;
    explicit TCustomLines(const QString &text) { lines.SetText(text); }
    // The pointer is into this object and lasts no longer than it does. A temporary TCustomLines
    // may therefore be passed straight into a call, as validateLinks does, but its get() must not
    // be stored.
    const TStrings *get() const { return &lines; }
};

// True just for a GlossTable value that reads as the number 1 after trimming. A missing line, an
// empty value or text that is no number leaves ok false and answers false.
bool isGlossTable(const QString &custom)
{
    bool ok = false;
    const int v = TCustomLines(custom).lines.Values(QStringLiteral("GlossTable")).trimmed().toInt(&ok);
    return ok && v == 1;
}

} // namespace structvalidate_cpp

TLC *TTableStructEngine::Texts()
{
    // Made when a check first needs one of them: most engines pass every
    // check.  The lines are decoded once for all engines.
    if (!LC) {
        // A function static is initialised once, even when two threads get here together, so later
        // engines only pay for their own TLC object.
        static const QStringList lines = [] {
            QStringList out;
            for (const char *line : structvalidate_cpp::lcLines)
                out << QString::fromUtf8(line);
            return out;
        }();
        LC = new TLC(this);
        LC->setObjectName(QStringLiteral("LC"));
        LC->SetConsts(lines);
    }
    return LC;
}

// Callers write the message in two ways and both come out alike: for a table ORDERS, ". Fields
// section is empty" gives "ORDERS. Fields section is empty" and "Index name is required" gives
// "ORDERS. Index name is required". Without a source the name part is empty and the text starts
// with the dot.
QString TTableStructEngine::prefixed(const QString &text) const
{
    const QString name = source_ ? source_->Name() : QString();
    return text.startsWith(QLatin1String(". ")) ? name + text : name + QStringLiteral(". ") + text;
}

// Ends the check by raising; callers have no return after it and rely on that. The place is shown
// first because nothing runs after the raise. A row of -1 stands for a problem that belongs to no
// single row.
void TTableStructEngine::fail(TStructPage page, int row, const QString &cell, const QString &message)
{
    ShowProblem(page, row, cell);
    RaiseDBKernelError(message);
}

// Stops at the first problem. The columns go first because validateIndexes builds key lists from
// their NEW_NAME values, which by then are known not to be empty. The checks also change the rows
// (an extra autoincrement, index column lists, link actions, REQUIRED), and changes made before a
// failure stay in the model.
bool TTableStructEngine::ValidateStructure(bool raiseErrors)
{
    // The server type is asked once for all the column rows.
    serverTypeOfChecks_ = access_ ? access_->GetServerType() : 0;
    // Runs on every way out, a raise included. Back at 0, the field makes a later ValidateFieldRow
    // outside this method ask for the server type itself instead of using a stale one.
    const auto asked = OnScopeExit([this] { serverTypeOfChecks_ = 0; });
    try {
        if (TableRow.TABLE_NAME.trimmed().isEmpty())
            fail(TStructPage::Table, -1, QStringLiteral("TABLE_NAME"), QStringLiteral("Table name is required."));
        validateFields();
        if (!SkipIndexValidation)
            validateIndexes();
        CheckDuplicateLinks();
        if (!SkipLinkRules)
            validateLinks();
    } catch (const Exception &e) {
        // A bare throw passes on the original exception with its own type. Otherwise the message
        // is shown here and the caller gets only false.
        if (raiseErrors)
            throw;
        ShowErrorMessage(e.Message());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- columns

void TTableStructEngine::validateFields()
{
    if (Action == TStructAction::Create && FieldRows.isEmpty())
        fail(TStructPage::Fields, -1, QString(), prefixed(QStringLiteral(". Fields section is empty")));
    int autoincs = 0;
    // FieldOrder gives positions in FieldRows, and its order decides which autoincrement column
    // counts as the first and is kept.
    for (int at : FieldOrder()) {
        TStructFieldRow &row = FieldRows[at];
        // The counter stands last in the condition so that it moves only for autoincrement columns
        // that stay. With one dropped and two live ones it goes 0, 1, 2, and the second live one
        // is caught; replacing the old column by a new one passes.
        if (row.DATATYPE == dtAutoinc && row.UA != TStructMark::Drop && ++autoincs > 1) {
            if (WindowShown())
                fail(TStructPage::Fields, at, QStringLiteral("DT"),
                     prefixed(QStringLiteral(". Only one autoincrement field per table is allowed")));
            // Unattended the extra one becomes a plain integer column; it is
            // written as the engine's own update, not compared again.
            row.DATATYPE = dtInteger;
            // DT is the type's text and has to follow DATATYPE. ValidateFieldRow then sees an
            // integer, which needs neither SIZE nor PREC.
            row.DT = QString::fromLatin1(DataTypeNames[dtInteger]);
        }
        ValidateFieldRow(at);
    }
}

// Checks one row, given by its position in FieldRows, and changes nothing. The name is checked
// even on a row marked Drop, the presence of a type only on rows that stay.
void TTableStructEngine::ValidateFieldRow(int at)
{
    const TStructFieldRow &row = FieldRows[at];
    if (row.NEW_NAME.isEmpty())
        fail(TStructPage::Fields, at, QStringLiteral("NEW_NAME"), prefixed(QStringLiteral("Field name is required")));
    // Inside ValidateStructure the type was fetched beforehand; 0 means it was not, and then the
    // engine is asked for this row alone.
    if (IsReservedWord(row.NEW_NAME, serverTypeOfChecks_ ? serverTypeOfChecks_ : GetServerType()))
        fail(TStructPage::Fields, at, QStringLiteral("NEW_NAME"),
             prefixed(QStringLiteral("The name %1 is reserved and cannt be used for field name").arg(row.NEW_NAME)));
    if (row.DATATYPE == 0 && row.UA != TStructMark::Drop)
        fail(TStructPage::Fields, at, QStringLiteral("DT"),
             prefixed(QStringLiteral("Field %1: data type is required.").arg(row.NEW_NAME)));
    if (row.SIZE == 0 && (row.DATATYPE == dtString || row.DATATYPE == dtNumeric || row.DATATYPE == dtLangString))
        fail(TStructPage::Fields, at, QStringLiteral("SIZE"),
             prefixed(QStringLiteral("Field %1: data size is required.").arg(row.NEW_NAME)));
    // A numeric column needs both numbers: SIZE 10 with PREC 0 passes the size check above and is
    // refused here.
    if (row.PREC == 0 && row.DATATYPE == dtNumeric)
        fail(TStructPage::Fields, at, QStringLiteral("PREC"),
             prefixed(QStringLiteral("Field %1: data precision is required.").arg(row.NEW_NAME)));
}

// Names are compared upper-cased, so Code and CODE clash. The later of the two rows is the one
// shown, with its name as typed.
void TTableStructEngine::CheckDuplicateFieldNames()
{
    QSet<QString> seen;
    for (qsizetype i = 0; i < FieldRows.size(); ++i) {
        const QString key = ToUpperFast(FieldRows[i].NEW_NAME);
        if (seen.contains(key)) {
            const QString name = source_ ? source_->Name() : QString();
            fail(TStructPage::Fields, int(i), QStringLiteral("NEW_NAME"),
                 QStringLiteral("%1. Duplicate field name '%2'.").arg(name, FieldRows[i].NEW_NAME));
        }
        seen.insert(key);
    }
}

// ---------------------------------------------------------------- indexes

void TTableStructEngine::CheckDuplicateIndexNames()
{
    // Rows marked Drop take part too, so a new index cannot take the name of one being dropped in
    // the same edit. validateIndexes calls this before it removes or marks any row.
    QSet<QString> seen;
    for (qsizetype i = 0; i < IndexRows.size(); ++i) {
        const QString key = ToUpperFast(IndexRows[i].NEW_NAME);
        if (seen.contains(key)) {
            const QString name = source_ ? source_->Name() : QString();
            fail(TStructPage::Indexes, int(i), QStringLiteral("NEW_NAME"),
                 QStringLiteral("%1. Duplicate index name '%2'.").arg(name, IndexRows[i].NEW_NAME));
        }
        seen.insert(key);
    }
}

// Brings each index's column list in line with the column rows, then checks the row. Depending on
// what is left of the list, an index is kept, altered, marked Drop or taken out of IndexRows, so
// row positions held by a caller may no longer fit afterwards.
void TTableStructEngine::validateIndexes()
{
    using namespace structvalidate_cpp;
    CheckDuplicateIndexNames();
    int clustered = 0;
    // The header does not advance i: after a removal the next row already stands at i, and
    // advancing would skip it.
    for (qsizetype i = 0; i < IndexRows.size();) {
        TStructIndexRow &row = IndexRows[i];
        if (row.UA == TStructMark::Drop) {
            ++i;
            continue;
        }
        // Dropped rows never get this far, so exchanging the clustered index, one dropped and one
        // created, counts as one.
        if (row.CLASTERED && ++clustered > 1)
            fail(TStructPage::Indexes, int(i), QString(),
                 prefixed(QStringLiteral(". Cannot create more then one clastered index on table")));

        // The columns under their current names; a column that is gone is
        // left out, unless it leads the key: the index is then gone too.
        QStringList mapped;
        const QStringList cols = SplitNameList(row.FIELDS, TNameSeparators::Comma, TNameEmpties::Keep);
        for (qsizetype c = 0; c < cols.size(); ++c) {
            // The list may hold a name from before a rename or already the new one. When findField
            // has no answer, the NEW_NAME values are searched as well.
            int at = findField(cols[c]);
            if (at < 0)
                for (qsizetype f = 0; f < FieldRows.size(); ++f)
                    if (SameDbName(FieldRows[f].NEW_NAME, cols[c])) {
                        at = int(f);
                        break;
                    }
            // For the list A,B,C with B dropped the result is A,C; with A dropped the loop ends at
            // once and the result is empty, though B and C still exist.
            if (at >= 0 && FieldRows[at].UA != TStructMark::Drop) {
                mapped << FieldRows[at].NEW_NAME;
            } else if (c == 0) {
                mapped.clear();
                break;
            }
        }
        const QString list = mapped.join(QLatin1Char(','));
        // A difference in case alone is no change, so it does not turn an untouched index into an
        // altered one.
        if (list.compare(row.FIELDS, Qt::CaseInsensitive) != 0) {
            if (!list.isEmpty()) {
                row.FIELDS = list;
                // A row marked Create keeps that mark, since the index is yet to be made and will
                // be made with the new list.
                if (row.UA == TStructMark::None)
                    row.UA = TStructMark::Alter;
            } else if (row.PK) {
                // Tested before the mark, so that a primary key, new or stored, is never dropped
                // silently for want of columns.
                fail(TStructPage::Indexes, int(i), QString(), prefixed(QStringLiteral(". Blank columns for PRIMARY KEY")));
            } else if (row.UA == TStructMark::Create) {
                // An index not yet created can simply go. The reference row is invalid from here
                // on, so the loop must restart before anything touches it.
                IndexRows.removeAt(i);
                continue;
            } else {
                row.UA = TStructMark::Drop;
            }
        }
        // Must come after the mapping, which may have marked the row Drop. An empty FIELDS that
        // maps to nothing equals the empty list, so no branch above takes it and it is refused
        // here.
        ValidateIndexRow(int(i));
        ++i;
    }
}

void TTableStructEngine::ValidateIndexRow(int at)
{
    const TStructIndexRow &row = IndexRows[at];
    if (row.NEW_NAME.isEmpty())
        fail(TStructPage::Indexes, at, QStringLiteral("NEW_NAME"), prefixed(QStringLiteral("Index name is required")));
    if (row.FIELDS.trimmed().isEmpty() && row.UA != TStructMark::Drop)
        fail(TStructPage::Indexes, at, QStringLiteral("FIELDS"),
             prefixed(QStringLiteral(". Blank column for index ") + row.NEW_NAME));
}

// ------------------------------------------------------------------ links

void TTableStructEngine::CheckDuplicateLinks()
{
    QSet<QString> seen;
    for (qsizetype i = 0; i < LinkRows.size(); ++i) {
        const TStructLinkRow &link = LinkRows[i];
        // The key is the master with the referencing columns. Two links to CLIENTS through SENDER
        // and RECEIVER pass; two through SENDER, in whatever case, do not.
        const QString key = ToUpperFast(link.MASTER + QLatin1Char(',') + link.NEW_REFERENCE);
        if (seen.contains(key)) {
            const QString name = source_ ? source_->Name() : QString();
            fail(TStructPage::Links, int(i), QString(),
                 QStringLiteral("%1. Duplicate master reference for table '%2'.").arg(name, link.MASTER));
        }
        seen.insert(key);
    }
}

// Works in three steps: each link against the kind of its master, then the kinds of all links
// together, then the columns of the links. REQUIRED is thus set only when the first two steps
// found nothing to refuse.
void TTableStructEngine::validateLinks()
{
    using namespace structvalidate_cpp;
    const TCustomLines tableCustom(TableRow.CUSTOM);
    const int tableKind = TDBAccess::GetRefTableKind(tableCustom.get());
    const bool glossTable = isGlossTable(TableRow.CUSTOM);

    for (qsizetype i = 0; i < LinkRows.size(); ++i) {
        TStructLinkRow &link = LinkRows[i];
        // Links on the kernel's audit columns are free of the rules on the master's kind;
        // checkLinkKinds still counts them.
        if (IsKernelAuditField(link.REFERENCE))
            continue;
        // A master with no row in METATABLE stays ordinary, so a link to it from an etalon
        // dictionary is refused by rule 6.
        int masterKind = kindOrdinary;
        // Three outcomes: no value means nothing is kept and METATABLE is read; a value without
        // Row means the master is known to have no row, and no query is sent; otherwise the kept
        // text is used, with NULL read as empty.
        if (const std::optional<TRunCell> kept = KeptMetaValue(Access(), link.MASTER, "CUSTOM")) {
            if (kept->Row)
                masterKind = TDBAccess::GetRefTableKind(TCustomLines(kept->Null ? QString() : kept->Text).get());
        } else {
            TLightQuery *q = query(QStringLiteral("select CUSTOM from METATABLE where TABLE_NAME = :TABLE_NAME"));
            q->ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(link.MASTER);
            q->Open();
            if (!q->IsEmpty()) {
                TField *f = q->FieldByName(QStringLiteral("CUSTOM"));
                masterKind = TDBAccess::GetRefTableKind(TCustomLines(f->IsNull() ? QString() : f->AsString()).get());
            }
            q->Close();
        }
        const bool bound = TDBAccess::IsExtRefLink(TCustomLines(link.CUSTOM).get());
        // The number of the text in lcLines that the link breaks, or -1. For example, an unmarked
        // link from a system dictionary to an etalon one gives 4, and a marked one to an ordinary
        // table gives 5.
        int rule = -1;
        switch (tableKind) {
        case kindOrdinary:
            if (bound)
                rule = 2;
            else if (masterKind == kindEtalonDictionary)
                rule = 3;
            break;
        case kindSystemDictionary:
            if (!bound && masterKind == kindEtalonDictionary)
                rule = 4;
            else if (bound && masterKind != kindEtalonDictionary)
                rule = 5;
            break;
        case kindEtalonDictionary:
            if (masterKind != kindEtalonDictionary)
                rule = 6;
            break;
        }
        if (rule >= 0) {
            ShowProblem(TStructPage::Links, int(i), QString());
            RaiseDBKernelUserAbort(Texts()->FormatConst(1, TableRow.TABLE_NAME) + QStringLiteral("\r\n") +
                                   Texts()->FormatConst(rule, link.REFERENCE, link.MASTER));
        }
        // A link marked as bound to an etalon dictionary keeps no delete action of its own. ACT is
        // the text of ACTION, so the two change together.
        if (bound && link.ACTION != 0) {
            link.ACTION = 0;
            link.ACT = DeleteActionText(0);
        }
    }

    checkLinkKinds(tableKind, glossTable);

    for (qsizetype i = 0; i < LinkRows.size(); ++i) {
        const TStructLinkRow &link = LinkRows[i];
        if (link.KIND == linkReference)
            continue;
        // Asked only of links being altered, since this check queries the table's existing data.
        if (link.UA == TStructMark::Alter && link.KIND == linkBase)
            checkBaseLinkData(link);
        for (TStructFieldRow &row : FieldRows) {
            // Columns belong to a link through LINK_ID, so a link over two columns makes both
            // required.
            if (row.LINK_ID != link.LINK_ID || row.REQUIRED)
                continue;
            // Rows marked Create or Drop only get the flag and are not compared.
            row.REQUIRED = true;
            // A changed column is compared with the live one again, as any
            // edit of a column row is.
            if (row.UA == TStructMark::None || row.UA == TStructMark::Alter)
                compareFieldRow(row);
        }
    }
}

// Checks the links as a set, so no row is named in the problem shown. The tests run in a fixed
// order and the first broken one gives the message: one parent link with one join link is reported
// as a forbidden pair (9), not as a wrong number of joins (10).
void TTableStructEngine::checkLinkKinds(int tableKind, bool glossTable)
{
    using namespace structvalidate_cpp;
    int counts[4] = {0, 0, 0, 0};
    for (const TStructLinkRow &link : LinkRows)
        if (link.KIND >= 0 && link.KIND < 4)
            ++counts[link.KIND];
    auto kindText = [](int kind) { return GetLinkTableKindText(kind); };
    auto abort = [this](const QString &text) {
        ShowProblem(TStructPage::Links, -1, QString());
        RaiseDBKernelUserAbort(text);
    };
    for (int kind : {linkParent, linkBase})
        if (counts[kind] > 1)
            abort(Texts()->FormatConst(8, kindText(kind)));
    const std::pair<int, int> pairs[3] = {{linkParent, linkBase}, {linkParent, linkJoin}, {linkBase, linkJoin}};
    for (const auto &[a, b] : pairs)
        if (counts[a] > 0 && counts[b] > 0)
            abort(Texts()->FormatConst(9, kindText(a), kindText(b)));
    // Join links come as none or exactly two; one or three are refused.
    if (counts[linkJoin] > 0 && counts[linkJoin] != 2)
        abort(Texts()->FormatConst(10, kindText(linkJoin)));
    if (counts[linkBase] > 0 && tableKind == kindSystemDictionary)
        abort(Texts()->FormatConst(11, kindText(linkBase)));
    if (counts[linkBase] > 0 && glossTable)
        abort(Texts()->FormatConst(12, kindText(linkBase)));
}

// A link that becomes a base link needs referencing values that are unique
// in the existing data.  Nothing to check when the table is new or the link
// is stored as a base link already.
void TTableStructEngine::checkBaseLinkData(const TStructLinkRow &link)
{
    using namespace structvalidate_cpp;
    const QString table = TableRow.TABLE_NAME;
    // Without a table in the database there are no rows that could repeat a value.
    if (!TableExistsInDatabase(table, access_))
        return;
    const QVariant stored = access_->SelectValue(
        QStringLiteral("select count(*) from TABLELINK  where PARENT = %1 and  CHILD = %2 and REF_FIELDS = %3 and KIND = %4")
            .arg(SqlStr(link.MASTER), SqlStr(table), SqlStr(link.REFERENCE), SqlStr(QStringLiteral("B"))));
    if (stored.toInt() == 1)
        return;
    const QStringList cols = SplitNameList(link.REFERENCE, TNameSeparators::Comma, TNameEmpties::Keep);
    if (cols.isEmpty())
        return;
    QString text;
    // count(column) passes over NULL. Of the values 5, 5, NULL, NULL the group of 5 counts 2 and
    // is found, while the NULL group counts 0 and is not taken for a duplicate.
    if (cols.size() == 1) {
        const QString col = SqlName(cols.first());
        text = QStringLiteral("select top 1 count(%1) from %2 group by %1 having count(%1) > 1")
                   .arg(col, SqlName(table));
    } else {
        // Several referencing columns: rows whose columns all hold a value
        // are grouped on all of them.
        QStringList names, notNull;
        // count(*) counts rows whatever they hold, so the NULLs must be shut out by the where
        // clause: (1,2) twice is a duplicate, (1,NULL) twice is not.
        for (const QString &c : cols) {
            names << SqlName(c);
            notNull << SqlName(c) + QStringLiteral(" is not null");
        }
        text = QStringLiteral("select top 1 count(*) from %1 where %2 group by %3 having count(*) > 1")
                   .arg(SqlName(table), notNull.join(QStringLiteral(" and ")), names.join(QLatin1Char(',')));
    }
    // One repeated group is enough, hence top 1. With none the query has no row, and the test
    // relies on the answer then converting to 0.
    if (access_->SelectValue(text).toInt() > 0) {
        ShowProblem(TStructPage::Links, -1, QString());
        RaiseDBKernelUserAbort(Texts()->FormatConst(13, GetLinkTableKindText(linkBase), link.REFERENCE));
    }
}
