/*
 * Builds and evaluates expression-tree nodes for formula functions, and serves their ids and call
 * templates. A name becomes an id by its place in NameText, the id picks a maker in Classes, and
 * Make constructs the node, sets Part and runs Initialize, which checks the arguments and fixes
 * the result kind. Eval runs later and evaluates the argument nodes on demand; many functions
 * answer bad input with 0, null or an empty text. Functions with dialogs, SQL or deliberate errors
 * first ask the shared FormulaTestMode flag. The same ids key the templates that
 * FindFunctionDescriptionKey searches.
 */
#include "orv_lib/expr/formulafuncs.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/expr/exprexec.h"
#include "orv_lib/expr/langconsts.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/ado/dbdriver.h"
#include "orv_lib/platform/data/db.h"
#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <cmath>
#include <limits>
#include <memory>

namespace formulafuncs_cpp {

// The function names in id order; the index is the id, so names are only
// ever appended.
const char *const NameText =
"IF YEAR MONTH DAY HOUR MINUTE SECOND SUBSTR UPPER LOWER DATESTR TIMESTR DATETIMESTR STRDATE "
        "LEN POS INSSTR NUMSTR STRNUM NUMTEXT FORMAT CHAR ROUND TRUNC SQRT DEGREE ISNULL MSGWARN MSGERROR "
        "INCCOUNTER INCMCOUNTER CURRENT_DATE CURRENT_TIME DATE_CONSULTATION TIME_CONSULTATION FIN_CLINK "
        "FIN_BILL PATDIR_DESCR CUR_PATDIR_DESCR GR_PATDIR_DESCR CUR_GR_PATDIR_DESCR PATDIR_BIO CUR_PATDIR_BIO "
        "DIR_ANSW_BIO DIR_ANSW_DATA DIR_ANSW_BIO_AK DIR_ANSW_DATA_AK LN EXP DSTOTEXT DSTOTEXTDEF EVCLOSE "
        "DATEADD INCCOUNTER_VAL INCCOUNTER_FMTVAL EXEC_SCRIPT CURRENT_DATE_TIME DATE_TIME_CONSULTATION "
        "TRUNC_TIME EXTRACT_DATE EXTRACT_TIME BARCODE CUR_PATDIR_FIELDVAL CUR_INTORG_FIELDVAL LOOK ENCODE_BARCODE "
        "RECIPE_BARCODE TEXTOUT PARAMASINTEGER LZEROSTR LAB_CONTTYPE CUR_PATDIR_DETAIL BARCODE128 DATENAME "
        "DATEPART INT_COUNTER CUR_LAB_CONTTYPE RECORD_INSERTED RECORD_MODIFIED PATDIR_FIELD PATDRUG_FIELD "
        "PATRESERVE_FIELD DIR_CLINK DIR_ANSW_CLINK SERV_PAT_CLINK CONS_TEXT CREATE_BILL APPROVE_MOTCONSU "
        "BARCODEEX CANCEL_PATIENT_DIR CANCEL_PATIENT_DRUG CUR_DIR_SERV CDSToText AGE STRDATETIME PARSELANGSTRING "
        "LANGUAGE PREPAREPHONE QUERY UPDATE TABLEAUTOREFRESH ISTABLEREFRESH CHANGESTATUS TRANSLITERATE "
        "EXPR FIND FINDNEAREST EXISTS RTFTEXT FINISHPLAN PATSERV_FIELD PLAINTEXT EDITORSTATE EXEC FLOOK "
        "CREATE_BILL_SQL RESTOREPLAN ASSTRING ASNUM USERFUNC CalcExpressions SetValue Locate LocateTo "
        "RecordCount DSInsert DSPost DSCancel DSDelete DSState DSReload DSReloadRecord LocReqReload GoToControl "
        "GetValue GetValueOld CalcControlsFormula CalcTableEditFormula Return IsAutoGeneratingDoc LikeRegExpr "
        "DeclareVars DSFind PATDATA MSGDLG INSERT_IN_QUEUE OPEN_QUEUE PrintMaket PrintPackageReport CreateMedRec "
        "RefreshStatControl CREATE_CLINKPAT OpenEntity SetFont Abort OpenPrescriptionList DateTimeToSQLString "
        "GoMedRec GetStatGridValue SelectData CreateLabResult RTPARAM RTPARAMExtFld CreateEntity RTFSum "
        "RTFFromTemplate RTFFromFR COALESCE APPROVE_CANCEL CREATE_INVOICE PDFFromFR PDFFromTemplate RTFToPDF "
        "CREATE_PAYMENTS_SQL IMPORT_CLINK CREATE_DIR_ANSW_BILL RTFToHTML CUR_SIGN PAYMENTS_RETURN_SQL "
        "OPEN_PLAN_FOR_DIR_ANSW LC PrintStatQuery RECALC_BILL MAKE_ADVANCE MOTCONSU_RELOAD LAB_AUTO_VALIDATION "
        "OpenDisabilityGUI CREATE_PREPAYMENTS_BILL CREATE_INVOICE_SQL ";

// Selects what RaiseArgumentError throws: a wrong call of IF ends in ECJException, of YEAR in
// EDATEFuncException, of HOUR in ETIMEFuncexception, and the default xkStr in ESTRFuncException.
enum TExcKind { xkStr, xkCJ, xkDate, xkTime };

QVariant Null() { return QVariant(); }

// The emptiness test of COALESCE: an invalid or null variant, a value whose text is empty, or a
// list that is empty or starts with such a value. Only the first item of a list counts, so ('', 5)
// is null and (5, '') is not.
bool IsNullValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return true;
    if (v.typeId() == QMetaType::QVariantList) {
        const QVariantList l = v.toList();
        return l.isEmpty() || IsNullValue(l.first());
    }
    return VariantToStr(v).isEmpty();
}

// Base of the classes here: the function's exception class and the
// constant-adapting helper.
class TFormulaFunc : public TExUserFuncNode
{
public:
    TFormulaFunc(TExprParser *owner, const QString &name, const TExprNodeList &args, TExcKind exc = xkStr)
        : TExUserFuncNode(owner, name, args), exc_(exc)
    {
    }
    // Tells apart functions that share one class, such as YEAR, MONTH and DAY. Make sets it after
    // construction and before Initialize, so a constructor must not rely on it.
    int Part = 0;

protected:
    // Puts the function's name before the general message, so that the wrong call can be found in
    // a longer formula. It has to leave by an exception: callers in Initialize carry on as if the
    // arguments were right.
    [[noreturn]] void RaiseArgumentError() const override
    {
        const QString text = Name + QStringLiteral(": ") + GetExprMessage(26);
        switch (exc_) {
        case xkCJ: throw ECJException(text);
        case xkDate: throw EDATEFuncException(text);
        case xkTime: throw ETIMEFuncexception(text);
        default: throw ESTRFuncException(text);
        }
    }
    // Fixes what the node reports about its result; called from Initialize, so that an enclosing
    // function can check this node's kind before anything is evaluated.
    void Result(TExprKind kind, int length = 0)
    {
        Kind = kind;
        Length = length;
    }
    // Evaluates the argument anew on each call and checks no range. Initialize must have settled
    // the argument count, and an Eval that needs a value twice should keep it in a local.
    QVariant ArgValue(int i) const { return Arg(i)->Eval(); } // from 0

private:
    TExcKind exc_;
};

// IF(condition, then, else). The node takes its kind from the second argument at parse time;
// differing kinds of the two branches are dealt with only when it is evaluated.
class TCJFunc : public TFormulaFunc
{
public:
    TCJFunc(TExprParser *o, const QString &n, const TExprNodeList &a) : TFormulaFunc(o, n, a, xkCJ) {}
    void Initialize() override
    {
        CheckArguments({ekBool, AnyKind, AnyKind});
        Kind = Arg(1)->Kind;
        // Either branch may be the result, so a text result reports the longer of both lengths:
        // branches of 10 and 40 give 40.
        Length = Kind == ekString ? std::max(Arg(1)->Length, Arg(2)->Length) : Arg(1)->Length;
    }
    QVariant Eval() override
    {
        TExprNode *t = Arg(1), *e = Arg(2);
        // Branches of different kinds are reconciled by asking one of them to take the other's
        // kind. A constant gives way to an expression: in IF(c, '5', LEN(s)) the constant '5' is
        // asked to become numeric. When the second argument is no constant, the third is asked to
        // follow it. Of two constants the third is tried first, and the second only if that fails.
        if (t->Kind != e->Kind) {
            const bool tConst = dynamic_cast<TConstNode *>(t) != nullptr;
            const bool eConst = dynamic_cast<TConstNode *>(e) != nullptr;
            if (!tConst)
                e->HasKind(t->Kind);
            else if (!eConst || !e->HasKind(t->Kind))
                t->HasKind(e->Kind);
        }
        // Only the chosen branch is evaluated, so a MSGERROR or EXEC in the other one has no
        // effect.
        return VariantToBool(ArgValue(0)) ? t->Eval() : e->Eval();
    }
};

// YEAR, MONTH, DAY (Part 0, 1, 2) and HOUR, MINUTE, SECOND.
class TDATEFunc : public TFormulaFunc
{
public:
    TDATEFunc(TExprParser *o, const QString &n, const TExprNodeList &a, TExcKind x = xkDate) : TFormulaFunc(o, n, a, x)
    {
    }
    void Initialize() override
    {
        CheckArguments({ekNumeric});
        Result(ekNumeric);
    }
    QVariant Eval() override
    {
        // A value that is no number or cannot be split gives 0 instead of stopping the formula.
        try {
            const double d = VariantToFloat(ArgValue(0));
            // Four places although Part only goes up to 2, because the decode of TTIMEFunc fills a
            // fourth one.
            int p[4] = {};
            decode(d, p);
            return int(qint16(p[Part]));
        } catch (const std::exception &) {
            return 0;
        }
    }

protected:
    // The step that TTIMEFunc replaces; Eval, with its conversion and error handling, is shared.
    // An override may write p[0] to p[3] and no further.
    virtual void decode(double d, int *p) { DecodeDate(d, p[0], p[1], p[2]); }
};

// HOUR, MINUTE and SECOND: the same argument check and Eval as for dates, with a different split
// of the value and xkTime for argument errors.
class TTIMEFunc : public TDATEFunc
{
public:
    TTIMEFunc(TExprParser *o, const QString &n, const TExprNodeList &a) : TDATEFunc(o, n, a, xkTime) {}

protected:
    void decode(double d, int *p) override { DecodeTime(d, p[0], p[1], p[2], p[3]); }
};

class TSUBSTRFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArguments({ekString, ekNumeric, ekNumeric});
        // A constant count is the length, as far as an int holds it.
        auto *c = dynamic_cast<TConstNode *>(Arg(2));
        // The length reported when the count is an expression, or a constant that cannot be read
        // as a number.
        int length = 256;
        if (c) {
            try {
                // Clamped before the cast, because a 64-bit count may not fit an int: -3 becomes 0
                // and 5000000000 becomes 2147483647.
                length = int(qBound<qint64>(0, VariantToInt(c->Value()), qint64(std::numeric_limits<int>::max())));
            } catch (const std::exception &) {
            }
        }
        Result(ekString, length);
    }
    QVariant Eval() override
    {
        try {
            const QString s = VariantToStr(ArgValue(0));
            qint64 from = VariantToInt(ArgValue(1));
            const qint64 count = VariantToInt(ArgValue(2));
            // Positions count from 1, and negative ones from the end: for 'ABCDE' and -2, from
            // becomes -2 + 5 + 1 = 4, so the result starts at 'D'. Position 0 gives the empty
            // text.
            if (from <= 0) {
                if (from == 0)
                    return QString();
                from = from + s.size() + 1;
            }
            // A negative position that reaches back past the start begins at the first character:
            // -10 on 'ABCDE' becomes -4 and then 1.
            if (from < 1)
                from = 1;
            if (count <= 0 || from > s.size())
                return QString();
            // Here from lies between 1 and the size, so from - 1 is a valid index. The count is
            // cut to the text's size, which keeps a huge count from overflowing; mid itself stops
            // at the end of the text.
            return s.mid(from - 1, qMin<qint64>(count, s.size()));
        } catch (const std::exception &) {
            return QString();
        }
    }
};

// LOWER (Part 0) and UPPER (Part 1).
class TSTRCASEFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArguments({ekString});
        Result(ekString, Arg(0)->Length);
    }
    QVariant Eval() override
    {
        const QString s = VariantToStr(ArgValue(0));
        return Part == 1 ? AnsiUpperCase(s) : AnsiLowerCase(s);
    }
};

class TLENFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArguments({ekString});
        Result(ekNumeric);
    }
    // Counts UTF-16 code units, as QString does, so a character outside the basic plane counts as
    // 2.
    QVariant Eval() override { return int(VariantToStr(ArgValue(0)).size()); }
};

class TPOSFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArguments({ekString, ekString});
        Result(ekNumeric);
    }
    QVariant Eval() override
    {
        const QString sub = VariantToStr(ArgValue(0));
        // An empty search text needs its own answer, because indexOf would find it at index 0 and
        // the result would be 1.
        if (sub.isEmpty())
            return 0;
        // indexOf counts from 0 and gives -1 for no match, so adding 1 yields a position from 1,
        // or 0 when nothing is found. The search is case-sensitive.
        return int(VariantToStr(ArgValue(1)).indexOf(sub) + 1);
    }
};

class TINSSTRFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArguments({ekString, ekString, ekNumeric});
        Result(ekString, 255);
    }
    QVariant Eval() override
    {
        try {
            const QString what = VariantToStr(ArgValue(0));
            QString s = VariantToStr(ArgValue(1));
            qint64 at = VariantToInt(ArgValue(2));
            // Positions outside the text are pulled to its ends, and size + 1 means appending:
            // inserting 'X' into 'AB' at 9 uses position 3 and gives 'ABX', at -5 it gives 'XAB'.
            at = qBound<qint64>(1, at, s.size() + 1);
            return s.insert(at - 1, what);
        } catch (const std::exception &) {
            return QString();
        }
    }
};

class TNUMSTRFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArguments({ekNumeric});
        Result(ekString, 30);
    }
    QVariant Eval() override
    {
        try {
            const QVariant v = ArgValue(0);
            // Null is answered before the conversion, so a missing number shows as an empty text
            // and not as a figure.
            return v.isNull() ? QString() : FloatToStr(VariantToFloat(v));
        } catch (const std::exception &) {
            return QString();
        }
    }
};

// A text with ',' and '.' read through the locale's decimal separator.
bool TextToFloat(const QString &text, double &out)
{
    // Both marks become the one separator, so '1,5' and '1.5' read alike whatever the locale.
    // Grouping is not understood: '1,234.5' ends up with two separators. The caller may use out
    // only when the result is true.
    QString s = text.trimmed();
    const QChar sep = FormatSettings().DecimalSeparator;
    for (QChar &c : s)
        if (c == u',' || c == u'.')
            c = sep;
    return !s.isEmpty() && TryStrToFloat(s, out);
}

class TSTRNUMFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArguments({ekString});
        Result(ekNumeric);
    }
    // Null for an empty or bad text: a numeric node carries no text.
    QVariant Eval() override
    {
        double v = 0;
        return TextToFloat(VariantToStr(ArgValue(0)), v) ? QVariant(v) : Null();
    }
};

class TNUMTEXTFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArguments({ekNumeric});
        Result(ekString, 255);
    }
    QVariant Eval() override
    {
        try {
            // Values that NumberToRussianText cannot word, those of 1e18 and more in size, come
            // back as an empty text.
            return NumberToRussianText(VariantToFloat(ArgValue(0)));
        } catch (const std::exception &) {
            return QString();
        }
    }
};

class TCHARFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArguments({ekNumeric});
        Result(ekString, 2);
    }
    QVariant Eval() override
    {
        try {
            const qint64 code = VariantToInt(ArgValue(0));
            // The code must fit one UTF-16 unit, as the cast to char16_t would otherwise drop the
            // upper bits: 65 gives 'A', while 65536 gives the empty text and not character 0.
            if (code < 0 || code > 0xFFFF)
                return QString();
            return QString(QChar(char16_t(code)));
        } catch (const std::exception &) {
            return QString();
        }
    }
};

// Shared shape of the one-number functions; an error gives 0.
class TNumFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArguments({ekNumeric});
        Result(ekNumeric);
    }
    // Converts the argument and leaves the calculation to compute; an exception from either ends
    // in 0, so a compute needs no handler of its own.
    QVariant Eval() override
    {
        try {
            return compute(VariantToFloat(ArgValue(0)));
        } catch (const std::exception &) {
            return 0;
        }
    }

protected:
    virtual QVariant compute(double v) = 0;
};

class TROUNDFunc : public TNumFunc
{
public:
    using TNumFunc::TNumFunc;

protected:
    QVariant compute(double v) override
    {
        const double r = std::round(v); // halves away from zero
        // Infinity and NaN are replaced by 0, so that they don't spread through the rest of the
        // formula.
        return std::isfinite(r) ? QVariant(r) : QVariant(0);
    }
};

class TTRUNCFunc : public TNumFunc
{
public:
    using TNumFunc::TNumFunc;

protected:
    QVariant compute(double v) override
    {
        const double t = std::trunc(v);
        // The cast to qint64 is undefined outside its range, so such values give 0. The upper
        // limit is 2^63, which is already one too large, hence >=; the lower limit -2^63 is itself
        // representable, hence <.
        if (!std::isfinite(t) || t >= 9.2233720368547758e18 || t < -9.2233720368547758e18)
            return 0;
        return qint64(t);
    }
};

class TSQRTFunc : public TNumFunc
{
public:
    using TNumFunc::TNumFunc;

protected:
    // A negative number is answered with 0 here, since std::sqrt would return NaN for it and not
    // throw.
    QVariant compute(double v) override { return v < 0 ? 0.0 : std::sqrt(v); }
};

class TDEGREEFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        // Checks count and kinds itself, so the message has no function name in front, unlike the
        // one from RaiseArgumentError.
        if (ArgCount() != 2 || Arg(0)->Kind != ekNumeric || Arg(1)->Kind != ekNumeric)
            throw ESTRFuncException(GetExprMessage(26));
        Result(ekNumeric);
    }
    QVariant Eval() override
    {
        try {
            const double b = VariantToFloat(ArgValue(0));
            const double e = VariantToFloat(ArgValue(1));
            // A base of 0 or below gives 0 whatever the exponent: DEGREE(-2, 2) is 0, and so is
            // DEGREE(0, 0).
            if (b <= 0)
                return 0.0;
            const double r = std::pow(b, e);
            // A result too large for a double, such as 10 to the power 400, becomes infinite and
            // is turned into 0.
            return std::isfinite(r) ? r : 0.0;
        } catch (const std::exception &) {
            return 0.0;
        }
    }
};

class TCommonISNULLFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArguments({AnyKind});
        Result(ekBool);
    }
    // Goes by the text of the value alone, so an empty text counts as null too.
    QVariant Eval() override { return VariantToStr(ArgValue(0)).isEmpty(); }
};

class TAsStringFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArguments({AnyKind});
        Result(ekString, Arg(0)->Length);
    }
    QVariant Eval() override
    {
        // Asks the argument to take the text kind before it is evaluated; the answer is ignored,
        // as the value is turned into text on the next line in either case.
        Arg(0)->HasKind(ekString);
        return VariantToStr(ArgValue(0));
    }
};

class TAsNumFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    // Only the count is checked, so an argument of another kind passes here and Eval has to cope
    // with its value.
    void Initialize() override
    {
        CheckArgumentCount(1, 2);
        Result(ekNumeric);
    }
    QVariant Eval() override
    {
        Arg(0)->HasKind(ekNumeric);
        const QVariant v = ArgValue(0);
        const QString text = VariantToStr(v);
        // Empty input stays null and doesn't reach the default: ASNUM('', 5) is null, while
        // ASNUM('abc', 5) is 5.
        if (text.isEmpty())
            return Null();
        // The plain conversion goes first; a text that it rejects gets a second chance in
        // TextToFloat, which accepts either decimal mark.
        try {
            return VariantToFloat(v);
        } catch (const std::exception &) {
        }
        double d = 0;
        if (TextToFloat(text, d))
            return d;
        // The default is evaluated only once both conversions have failed. It is converted outside
        // the try block, so a default that is no number raises its error to the caller.
        return ArgCount() > 1 ? VariantToFloat(ArgValue(1)) : 0.0;
    }
};

class TCOALESCEFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        // At least one argument is required, because the next line takes the result's kind and
        // length from the first.
        CheckArgumentCount(1, std::numeric_limits<int>::max());
        Result(Arg(0)->Kind, Arg(0)->Length);
    }
    // Virtual, so that a derived class can change what counts as empty and keep the loop in Eval.
    virtual bool ArgIsNull(const QVariant &v) const { return IsNullValue(v); }
    QVariant Eval() override
    {
        for (int i = 0; i < ArgCount(); ++i) {
            // Each argument is asked to follow the kind of the first, which the node has already
            // announced as its own. The loop stops at the first value that isn't null, so later
            // arguments are not evaluated.
            Arg(i)->HasKind(Kind);
            const QVariant v = ArgValue(i);
            if (!ArgIsNull(v))
                return v;
        }
        return Null();
    }
};

class TEDITORSTATEFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArguments({});
        Result(ekString, 15);
    }
    QVariant Eval() override
    {
        // Reads the state that the program stores through CurrentEditorState; a number without a
        // name here, including the initial 0, gives the empty text.
        switch (CurrentEditorState()) {
        case 1: return QStringLiteral("dsBrowse");
        case 2: return QStringLiteral("dsEdit");
        case 3: return QStringLiteral("dsInsert");
        default: return QString();
        }
    }
};

class TLikeRegExprFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArguments({AnyKind, AnyKind});
        Result(ekBool);
    }
    QVariant Eval() override
    {
        // The pattern is the second argument and the text the first. Case is ignored and a match
        // anywhere is enough, so 'Abc' matches 'b'; to compare the whole text the pattern needs ^
        // and $. An invalid pattern gives false.
        const QRegularExpression re(VariantToStr(ArgValue(1)), QRegularExpression::CaseInsensitiveOption);
        return re.isValid() && re.match(VariantToStr(ArgValue(0))).hasMatch();
    }
};

class TMSGERRORFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArgumentCount(1, 1);
        // HasKind is asked instead of comparing Kind, which gives an argument such as a constant
        // the chance to adapt to text before the call is refused.
        if (!Arg(0)->HasKind(ekString))
            RaiseArgumentError();
        Result(ekString);
    }
    QVariant Eval() override
    {
        // Test runs must get past this function, so they receive an empty text; otherwise the
        // formula ends here with the user's message.
        if (FormulaTestMode())
            return QString();
        throw EMsgError(VariantToStr(ArgValue(0)));
    }
};

class TSTRDATEFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArguments({ekString});
        Result(ekNumeric);
    }
    QVariant Eval() override
    {
        TDateTime d = 0;
        const QString s = VariantToStr(ArgValue(0)).trimmed();
        // Part 0 is STRDATE and Part 1 is STRDATETIME; both read the text with the current format
        // settings.
        const bool ok = Part == 1 ? TryStrToDateTime(s, d, FormatSettings()) : TryStrToDate(s, d, FormatSettings());
        // An unreadable text gives 0, which is also a valid day number, so a formula cannot tell
        // the two apart by the result.
        return ok ? d : 0.0;
    }
};

// A format string applied to values; a bad or hostile format (more or
// other specifiers than arguments) gives the empty text.
QString SafeFormat(const QString &format, const QVariantList &args)
{
    try {
        return FormatArgs(format, args);
    } catch (const std::exception &) {
        return QString();
    }
}

class TFORMATFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArguments({ekString, AnyKind});
        Result(ekString, 255);
    }
    QVariant Eval() override
    {
        try {
            const QString format = VariantToStr(ArgValue(0));
            const QVariant v = ArgValue(1);
            // The declared kind of the argument, not the type of its value, decides what the
            // format receives. A numeric argument therefore always arrives as a double, and kinds
            // other than number and text give the empty text.
            switch (Arg(1)->Kind) {
            case ekNumeric: return SafeFormat(format, {VariantToFloat(v)});
            case ekString: return SafeFormat(format, {VariantToStr(v)});
            default: return QString();
            }
        } catch (const std::exception &) {
            return QString();
        }
    }
};

class TLCFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArgumentCount(1, std::numeric_limits<int>::max());
        Result(ekString);
    }
    QVariant Eval() override
    {
        QString text = LangConsts().GetText(VariantToStr(ArgValue(0)));
        // The second argument is the wording used when the language constants have no text for the
        // code; it is evaluated only then.
        if (text.isEmpty() && ArgCount() > 1)
            text = VariantToStr(ArgValue(1));
        // Without values the text is returned as it stands, so a percent sign in it isn't taken
        // for a format specifier.
        if (ArgCount() < 3)
            return text;
        QVariantList args;
        // The values start at the third argument: LC('X', 'Total %s', 'abc') puts 'abc' into the
        // wording. They are passed in order, so the format must use them in order too.
        for (int i = 2; i < ArgCount(); ++i) {
            const QVariant v = ArgValue(i);
            // Null becomes an empty text to keep its place; leaving it out would shift the values
            // after it to the wrong specifiers.
            if (!v.isValid() || v.isNull())
                args << QString();
            else if (v.typeId() == QMetaType::QString)
                args << v.toString().left(255);
            else if (v.typeId() == QMetaType::Bool)
                args << v;
            else {
                // What is neither text nor boolean must be readable as a number; one value that
                // isn't empties the whole result.
                try {
                    args << VariantToFloat(v);
                } catch (const std::exception &) {
                    return QString();
                }
            }
        }
        return SafeFormat(text, args);
    }
};

// CURRENT_DATE (Part 0), CURRENT_TIME (1), CURRENT_DATE_TIME (2) from the
// server clock of the program's access.
class TCURRENTDATEFunc : public TFormulaFunc
{
public:
    TCURRENTDATEFunc(TExprParser *o, const QString &n, const TExprNodeList &a) : TFormulaFunc(o, n, a, xkDate) {}
    void Initialize() override
    {
        CheckArguments({});
        Result(ekNumeric);
    }
    QVariant Eval() override
    {
        // The clock is read once per call, so the split below works on a single moment: 45000.75
        // gives 45000 as the date and 0.75, or 18:00, as the time.
        const double now = KrnGetServerDateTime(TDBAccess::GetDefaultDBAccess());
        switch (Part) {
        case 0: return std::trunc(now);
        case 1: return now - std::trunc(now);
        default: return now;
        }
    }
};

class TEXECFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArguments({ekString});
        Result(ekString);
    }
    // Runs administrators' statements; a database error gives ''.
    QVariant Eval() override
    {
        // Leaves before the statement is even evaluated, so testing a formula changes nothing in
        // the database through EXEC.
        if (FormulaTestMode())
            return QString();
        const QString sql = VariantToStr(ArgValue(0));
        // Only the three database error classes are caught; other exceptions leave the function
        // and end the formula.
        try {
            TLightQuery q;
            q.SetAccess(TDBAccess::GetDefaultDBAccess());
            q.SetSQL(sql);
            q.SetActive(true);
            TDataSet *ds = q.GetDataSet();
            // A statement that yields no data set, no row or no column has no value to offer and
            // gives an empty text. Otherwise the first field of the first row is the result, and
            // further rows and columns are ignored.
            if (!ds || ds->IsEmpty() || ds->Fields().Count() == 0)
                return QString();
            ds->First();
            return ds->Fields()[0]->AsString();
        } catch (const EOleException &) {
            return QString();
        } catch (const EADOError &) {
            return QString();
        } catch (const EDatabaseError &) {
            return QString();
        }
    }
};

class TMSGWARNFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArgumentCount(1, 1);
        if (!Arg(0)->HasKind(ekString))
            RaiseArgumentError();
        Result(ekString);
    }
    QVariant Eval() override
    {
        if (FormulaTestMode())
            return QString();
        // The captions of both buttons come from the language constants, so they follow the
        // program's language.
        TLC *lc = GetEvalExprConst()->LC1;
        const QStringList buttons = {lc->GetConst(1), lc->GetConst(2)};
        // The result 1 stops the formula by an EMsgAbort with an empty text; another answer lets
        // it go on with an empty text as the function's value.
        if (OrvMessageDlg(VariantToStr(ArgValue(0)), mtConfirmation, buttons, 1) == 1)
            throw EMsgAbort(QString());
        return QString();
    }
};

class TMSGDLGFunc : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    void Initialize() override
    {
        CheckArgumentCount(1, 4);
        // The expected kinds by argument position. The loop starts at 1 because the message may be
        // of whatever kind, and the limit of 4 arguments keeps the index inside the array.
        const int kinds[] = {AnyKind, ekNumeric, ekString, ekNumeric};
        for (int i = 1; i < ArgCount(); ++i)
            if (Arg(i)->Kind != kinds[i])
                RaiseArgumentError();
        Result(ekNumeric);
    }
    QVariant Eval() override
    {
        if (FormulaTestMode())
            return 0;
        const QString text = VariantToStr(ArgValue(0));
        // Type 2 stands in for a missing type and for one outside 0 to 4, so the cast to
        // TMsgDlgType gets only those five numbers.
        int type = ArgCount() > 1 ? int(VariantToInt(ArgValue(1))) : 2;
        if (type < 0 || type > 4)
            type = 2;
        const auto dlgType = TMsgDlgType(type);
        // Without a list of captions the dialog has a single OK button.
        if (ArgCount() < 3)
            return OrvMessageDlgBtns(text, dlgType, {mbOK}, 0);
        // The captions come as one comma-separated text; the fourth argument, 0 if absent, names
        // the default button.
        const QStringList buttons = CommaTextToList(VariantToStr(ArgValue(2)));
        const int def = ArgCount() > 3 ? int(VariantToInt(ArgValue(3))) : 0;
        return OrvMessageDlg(text, dlgType, buttons, def);
    }
};

// The value of a run-time parameter (code, column), fetched when the
// formula is parsed.  The value is copied: the parameter cache may be
// cleared while the node lives.
class TRTPARAMExtFld : public TFormulaFunc
{
public:
    using TFormulaFunc::TFormulaFunc;
    // Fetches the value while the formula is being parsed, so both arguments are evaluated here
    // and must already have their values at that time. Eval afterwards only hands out the stored
    // copy.
    void Initialize() override
    {
        CheckArgumentCount(1, 2);
        if (!Arg(0)->HasKind(ekString))
            RaiseArgumentError();
        // The kind that stays when no loader is set or the parameter isn't found; Eval then
        // returns null.
        Result(ekNumeric);
        TRtParamVals &params = RtParamVals();
        if (!params.HasLoader())
            return;
        // The department has to be set before GetValue is called, so that the lookup works with
        // the department of the loader's access.
        if (TDBAccess *access = params.Loader()->Access)
            params.SetMedDepId(access->MedDepartmentID);
        const QString column = ArgCount() > 1 ? VariantToStr(Arg(1)->Eval()).trimmed() : QString();
        if (TCustomRtVal *v = params.GetValue(VariantToStr(Arg(0)->Eval()), column)) {
            found_ = true;
            value_ = v->GetValue();
            // The parameter's own kind replaces the provisional one: 1 is text, 2 is boolean,
            // everything else numeric. This has to happen during parsing, because enclosing
            // functions check the kind.
            Kind = v->Kind == 1 ? ekString : v->Kind == 2 ? ekBool : ekNumeric;
        }
    }
    QVariant Eval() override { return found_ ? value_ : QVariant(); }

private:
    // Keeps apart a parameter that was never found and one whose value was fetched.
    bool found_ = false;
    QVariant value_;
};

using TMaker = TExprNode *(*)(TExprParser *, const QString &, const TExprNodeList &);

// One maker for each class and Part, so that the table can hold plain function pointers: UPPER is
// Make<TSTRCASEFunc, 1> and LOWER is Make<TSTRCASEFunc, 0>.
template <class T, int P = 0>
TExprNode *Make(TExprParser *p, const QString &n, const TExprNodeList &a)
{
    // Initialize may throw on wrong arguments, and the unique_ptr then deletes the node. It cannot
    // run in the constructor, since Part isn't set there and the virtual call wouldn't reach a
    // derived class. On success the caller receives ownership.
    std::unique_ptr<T> node(new T(p, n, a));
    node->Part = P;
    node->Initialize();
    return node.release();
}

// The function classes by id.
const QHash<int, TMaker> &Classes()
{
    // The keys are positions in NameText. An id without an entry has no class here, and
    // CreateClassFormulaFunctionNode answers it with nullptr.
    static const QHash<int, TMaker> table = {
        {0, &Make<TCJFunc>},           {1, &Make<TDATEFunc, 0>},     {2, &Make<TDATEFunc, 1>},
        {3, &Make<TDATEFunc, 2>},      {4, &Make<TTIMEFunc, 0>},     {5, &Make<TTIMEFunc, 1>},
        {6, &Make<TTIMEFunc, 2>},      {7, &Make<TSUBSTRFunc>},      {8, &Make<TSTRCASEFunc, 1>},
        {9, &Make<TSTRCASEFunc, 0>},   {14, &Make<TLENFunc>},        {15, &Make<TPOSFunc>},
        {16, &Make<TINSSTRFunc>},      {17, &Make<TNUMSTRFunc>},     {18, &Make<TSTRNUMFunc>},
        {19, &Make<TNUMTEXTFunc>},     {21, &Make<TCHARFunc>},       {22, &Make<TROUNDFunc>},
        {23, &Make<TTRUNCFunc>},       {24, &Make<TSQRTFunc>},       {25, &Make<TDEGREEFunc>},
        {26, &Make<TCommonISNULLFunc>}, {28, &Make<TMSGERRORFunc>},  {112, &Make<TEDITORSTATEFunc>},
        {117, &Make<TAsStringFunc>},   {118, &Make<TAsNumFunc>},     {140, &Make<TLikeRegExprFunc>},
        {167, &Make<TCOALESCEFunc>},   {13, &Make<TSTRDATEFunc, 0>}, {94, &Make<TSTRDATEFunc, 1>},
        {20, &Make<TFORMATFunc>},      {180, &Make<TLCFunc>},        {31, &Make<TCURRENTDATEFunc, 0>},
        {32, &Make<TCURRENTDATEFunc, 1>}, {56, &Make<TCURRENTDATEFunc, 2>}, {113, &Make<TEXECFunc>},
        {27, &Make<TMSGWARNFunc>},     {144, &Make<TMSGDLGFunc>},    {162, &Make<TRTPARAMExtFld>},
    };
    return table;
}

// Russian number words.
const char *const Units[2][10] = {
    {"", "один", "два", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять"},
    {"", "одна", "две", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять"},
};
// Indexed by the number minus 10, as 10 to 19 are single words and not built from tens and units.
const char *const Teens[10] = {"десять",      "одиннадцать", "двенадцать",   "тринадцать",   "четырнадцать",
                               "пятнадцать",  "шестнадцать", "семнадцать",   "восемнадцать", "девятнадцать"};
// The first two places stay empty: 0 has no word, and 10 to 19 are taken from Teens.
const char *const Tens[10] = {"", "", "двадцать", "тридцать", "сорок", "пятьдесят", "шестьдесят", "семьдесят",
                              "восемьдесят", "девяносто"};
const char *const Hundreds[10] = {"", "сто", "двести", "триста", "четыреста", "пятьсот", "шестьсот", "семьсот",
                                  "восемьсот", "девятьсот"};
// Scales in ascending order, forms for 1, for 2 to 4, for the rest.
const char *const Scales[6][3] = {
    {"", "", ""},
    {"тысяча", "тысячи", "тысяч"},
    {"миллион", "миллиона", "миллионов"},
    {"миллиард", "миллиарда", "миллиардов"},
    {"триллион", "триллиона", "триллионов"},
    {"квадриллион", "квадриллиона", "квадриллионов"},
};

// Words for one group of three digits, 0 to 999; a larger g would index past Hundreds. 0 gives an
// empty text. The feminine form changes only 1 and 2: 342 ends in "два" or, for thousands, in
// "две".
QString NumberGroupToWords(int g, bool feminine)
{
    QStringList w;
    if (g / 100)
        w << QString::fromUtf8(Hundreds[g / 100]);
    // The last two digits are read together first: 115 is a hundred plus Teens[5], while 142 is a
    // hundred plus a ten plus a unit.
    const int r = g % 100;
    if (r >= 10 && r < 20)
        w << QString::fromUtf8(Teens[r - 10]);
    else {
        if (r / 10)
            w << QString::fromUtf8(Tens[r / 10]);
        if (r % 10)
            w << QString::fromUtf8(Units[feminine ? 1 : 0][r % 10]);
    }
    return w.join(u' ');
}

// The form follows the last two digits: 1, 21, 101 take the first; 2-4,
// 22-24 the second; 11-14 and the rest the third.
QString ScaleWord(int i, int g)
{
    const int r = g % 100, u = g % 10;
    int form = 2;
    // Keeps 11 to 14 on the third form although they end in 1 to 4: 12 has r = 12 and takes
    // "тысяч", while 22 has r = 22 and u = 2 and takes "тысячи".
    if (r < 11 || r > 14) {
        if (u == 1)
            form = 0;
        else if (u >= 2 && u <= 4)
            form = 1;
    }
    return QString::fromUtf8(Scales[i][form]);
}

} // namespace formulafuncs_cpp

const QStringList &FormulaFunctionNameList()
{
    // Split once on first use; the names keep the case in which they are written. The last word is
    // followed by a space, and SkipEmptyParts keeps that from adding an empty name.
    static const QStringList list = QString::fromLatin1(formulafuncs_cpp::NameText).split(u' ', Qt::SkipEmptyParts);
    return list;
}

int FormulaFunctionId(const QString &name)
{
    // Built on the first call with upper-case keys, which is why the lookup below converts the
    // name in the same way.
    static const QHash<QString, int> ids = [] {
        QHash<QString, int> h;
        const QStringList &l = FormulaFunctionNameList();
        for (int i = 0; i < l.size(); ++i)
            h.insert(l[i].toUpper(), i);
        return h;
    }();
    // Spaces around the name and its case don't matter. An unknown name gives -1, an id for which
    // Classes has no entry.
    return ids.value(name.trimmed().toUpper(), -1);
}

// Takes the place counted from 1, that is id + 1, as the constructor of TdmEvalExprComFunc passes
// it; handing in the bare id would shift the range by one.
bool IsDataSetFunctionId(int position) { return (position >= 122 && position <= 139) || position == 142; }

bool HasFormulaFunctionClass(int id) { return formulafuncs_cpp::Classes().contains(id); }

bool IsClassFormulaFunction(const QString &name) { return HasFormulaFunctionClass(FormulaFunctionId(name)); }

// Returns nullptr for a name that is unknown or has no class here, so the caller must check before
// using the node. Otherwise the caller owns it. Wrong arguments don't give nullptr but an
// exception from Initialize.
TExprNode *CreateClassFormulaFunctionNode(TExprParser *parser, const QString &name, const TExprNodeList &args)
{
    const auto m = formulafuncs_cpp::Classes().value(FormulaFunctionId(name));
    return m ? m(parser, name.trimmed().toUpper(), args) : nullptr;
}

// One flag for the whole program, read and set through the returned reference. While it is true,
// MSGWARN, MSGDLG, MSGERROR and EXEC return at once without their effect. Whoever sets it has to
// set it back, or these functions stay silent.
bool &FormulaTestMode()
{
    static bool mode = false;
    return mode;
}

// Shared in the same way as the test flag: the program stores the number here and EDITORSTATE
// translates it when it is evaluated.
int &CurrentEditorState()
{
    static int state = 0;
    return state;
}

// Words a number by splitting it into groups of three digits from the right and putting each
// group's words in front of the result. 21005 first gives "пять" and then "двадцать одна тысяча
// пять".
QString NumberToRussianText(double value)
{
    // Scales has names for six groups, that is 18 digits, so 1e18 would need an index past its
    // end. Infinity and NaN have no words either.
    if (!std::isfinite(value) || std::fabs(value) >= 1e18)
        return QString();
    // Differs from ROUND on halves: 2.5 becomes 2 here and 3 there.
    double r = std::nearbyint(value); // halves to even
    // The loop below yields no words for 0, so it is answered here. The test comes after rounding,
    // so -0.4 is a plain zero without a minus.
    if (r == 0)
        return QStringLiteral("ноль");
    const bool negative = r < 0;
    quint64 n = quint64(std::fabs(r));
    QString result;
    for (int i = 0; n > 0; ++i, n /= 1000) {
        const int g = int(n % 1000);
        // Group 1, the thousands, is the feminine one; the other scale words are masculine.
        QString text = formulafuncs_cpp::NumberGroupToWords(g, i == 1);
        // An empty group gets no scale word either, so 1000000 is "один миллион" without a mention
        // of thousands.
        if (!text.isEmpty() && i > 0)
            text += u' ' + formulafuncs_cpp::ScaleWord(i, g);
        if (!text.isEmpty())
            result = result.isEmpty() ? text : text + u' ' + result;
    }
    return negative ? QStringLiteral("минус ") + result : result;
}

namespace formulafuncs_cpp {

// Call templates for the formula editor, in id order (ids 0 to 187).
const char *const Templates[] = {
    "IF(<Condition>,<Valeur_Si_Oui>,<Valeur_Si_Non>)",
    "YEAR(<Date>)",
    "MONTH(<Date>)",
    "DAY(<Date>)",
    "HOUR(<Date>)",
    "MINUTE(<Date>)",
    "SECOND(<Date>)",
    "SUBSTR(<Texte>,<Position>,<Longueur>)",
    "UPPER(<Texte>)",
    "LOWER(<Texte>)",
    "DATESTR(<Date>,<Format>)",
    "TIMESTR(<Heure>,<Format>)",
    "DATETIMESTR(<Date_Heure>,<Format>)",
    "STRDATE(<Texte>)",
    "LEN(<Texte>)",
    "POS(<Sous_Texte>,<Texte>)",
    "INSSTR(<Sous_Texte>,<Texte>,<Position>)",
    "NUMSTR(<Nombre>)",
    "STRNUM(<Texte>)",
    "NUMTEXT(<Nombre>)",
    "FORMAT(<Format>,<Valeur>)",
    "CHAR(<Code>)",
    "ROUND(<Nombre>)",
    "TRUNC(<Nombre>)",
    "SQRT(<Nombre>)",
    "DEGREE(<Base>,<Exposant>)",
    "ISNULL(<Valeur>)",
    "MSGWARN(<Message>)",
    "MSGERROR(<Message>)",
    "INCCOUNTER(<Compteur>)",
    "INCMCOUNTER(<Compteur>,<Cle>)",
    "CURRENT_DATE()",
    "CURRENT_TIME()",
    "DATE_CONSULTATION()",
    "TIME_CONSULTATION()",
    "FIN_CLINK()",
    "FIN_BILL()",
    "PATDIR_DESCR(<Prescription>)",
    "CUR_PATDIR_DESCR()",
    "GR_PATDIR_DESCR(<Groupe>)",
    "CUR_GR_PATDIR_DESCR()",
    "PATDIR_BIO(<Prescription>)",
    "CUR_PATDIR_BIO()",
    "DIR_ANSW_BIO(<Reponse>)",
    "DIR_ANSW_DATA(<Reponse>,<Champ>)",
    "DIR_ANSW_BIO_AK(<Reponse>)",
    "DIR_ANSW_DATA_AK(<Reponse>,<Champ>)",
    "LN(<Nombre>)",
    "EXP(<Nombre>)",
    "DSTOTEXT(<Ensemble>,<Champs>,<Separateur>)",
    "DSTOTEXTDEF(<Ensemble>,<Definition>)",
    "EVCLOSE()",
    "DATEADD(<Partie>,<Nombre>,<Date>)",
    "INCCOUNTER_VAL(<Compteur>)",
    "INCCOUNTER_FMTVAL(<Compteur>,<Format>)",
    "EXEC_SCRIPT(<Script>)",
    "CURRENT_DATE_TIME()",
    "DATE_TIME_CONSULTATION()",
    "TRUNC_TIME(<Date>)",
    "EXTRACT_DATE(<Date>)",
    "EXTRACT_TIME(<Date>)",
    "BARCODE(<Texte>)",
    "CUR_PATDIR_FIELDVAL(<Champ>)",
    "CUR_INTORG_FIELDVAL(<Champ>)",
    "LOOK(<Table>,<Champ_Cle>,<Valeur>,<Champ_Resultat>)",
    "ENCODE_BARCODE(<Texte>)",
    "RECIPE_BARCODE(<Ordonnance>)",
    "TEXTOUT(<Texte>)",
    "PARAMASINTEGER(<Parametre>)",
    "LZEROSTR(<Nombre>,<Longueur>)",
    "LAB_CONTTYPE(<Prescription>)",
    "CUR_PATDIR_DETAIL(<Champ>)",
    "BARCODE128(<Texte>)",
    "DATENAME(<Partie>,<Date>)",
    "DATEPART(<Partie>,<Date>)",
    "INT_COUNTER(<Compteur>)",
    "CUR_LAB_CONTTYPE()",
    "RECORD_INSERTED()",
    "RECORD_MODIFIED()",
    "PATDIR_FIELD(<Prescription>,<Champ>)",
    "PATDRUG_FIELD(<Medicament>,<Champ>)",
    "PATRESERVE_FIELD(<Reservation>,<Champ>)",
    "DIR_CLINK(<Prescription>)",
    "DIR_ANSW_CLINK(<Reponse>)",
    "SERV_PAT_CLINK(<Service>)",
    "CONS_TEXT(<Consultation>)",
    "CREATE_BILL(<Consultation>)",
    "APPROVE_MOTCONSU(<Consultation>)",
    "BARCODEEX(<Texte>,<Type>)",
    "CANCEL_PATIENT_DIR(<Prescription>)",
    "CANCEL_PATIENT_DRUG(<Medicament>)",
    "CUR_DIR_SERV(<Champ>)",
    "CDSToText(<Ensemble>,<Champs>,<Separateur>)",
    "AGE(<Date_Naissance>,<Date>)",
    "STRDATETIME(<Texte>)",
    "PARSELANGSTRING(<Texte>,<Langue>)",
    "LANGUAGE()",
    "PREPAREPHONE(<Telephone>)",
    "QUERY(<SQL>)",
    "UPDATE(<SQL>)",
    "TABLEAUTOREFRESH(<Table>,<Actif>)",
    "ISTABLEREFRESH(<Table>)",
    "CHANGESTATUS(<Statut>)",
    "TRANSLITERATE(<Texte>)",
    "EXPR(<Formule>)",
    "FIND(<Table>,<Champ>,<Valeur>)",
    "FINDNEAREST(<Table>,<Champ>,<Valeur>)",
    "EXISTS(<SQL>)",
    "RTFTEXT(<Texte_RTF>)",
    "FINISHPLAN(<Plan>)",
    "PATSERV_FIELD(<Service>,<Champ>)",
    "PLAINTEXT(<Texte_RTF>)",
    "EDITORSTATE()",
    "EXEC(<SQL>)",
    "FLOOK(<Table>,<Champ_Cle>,<Valeur>,<Champ_Resultat>)",
    "CREATE_BILL_SQL(<SQL>)",
    "RESTOREPLAN(<Plan>)",
    "ASSTRING(<Valeur>)",
    "ASNUM(<Valeur>,<Defaut>)",
    "USERFUNC(<Nom>,<Parametres>)",
    "CalcExpressions(<Ensemble>)",
    "SetValue(<Champ>,<Valeur>)",
    "Locate(<Ensemble>,<Champs>,<Valeurs>)",
    "LocateTo(<Ensemble>,<Champs>,<Valeurs>)",
    "RecordCount(<Ensemble>)",
    "DSInsert(<Ensemble>)",
    "DSPost(<Ensemble>)",
    "DSCancel(<Ensemble>)",
    "DSDelete(<Ensemble>)",
    "DSState(<Ensemble>)",
    "DSReload(<Ensemble>)",
    "DSReloadRecord(<Ensemble>)",
    "LocReqReload(<Ensemble>)",
    "GoToControl(<Controle>)",
    "GetValue(<Champ>)",
    "GetValueOld(<Champ>)",
    "CalcControlsFormula(<Controle>)",
    "CalcTableEditFormula(<Ensemble>)",
    "Return(<Valeur>)",
    "IsAutoGeneratingDoc()",
    "LikeRegExpr(<Texte>,<Expression>)",
    "DeclareVars(<Variables>)",
    "DSFind(<Ensemble>,<Champs>,<Valeurs>)",
    "PATDATA(<Table>,<Champ>)",
    "MSGDLG(<Message>,<Type>,<Boutons>,<Bouton_Defaut>)",
    "INSERT_IN_QUEUE(<File>,<Patient>)",
    "OPEN_QUEUE(<File>)",
    "PrintMaket(<Maquette>)",
    "PrintPackageReport(<Paquet>)",
    "CreateMedRec(<Type>)",
    "RefreshStatControl(<Controle>)",
    "CREATE_CLINKPAT(<Patient>)",
    "OpenEntity(<Entite>,<Cle>)",
    "SetFont(<Controle>,<Police>)",
    "Abort()",
    "OpenPrescriptionList(<Patient>)",
    "DateTimeToSQLString(<Date>)",
    "GoMedRec(<Dossier>)",
    "GetStatGridValue(<Controle>,<Colonne>)",
    "SelectData(<SQL>,<Champ_Resultat>)",
    "CreateLabResult(<Prescription>)",
    "RTPARAM(<Code>)",
    "RTPARAMExtFld(<Code>,<Colonne>)",
    "CreateEntity(<Entite>)",
    "RTFSum(<Texte_RTF1>,<Texte_RTF2>)",
    "RTFFromTemplate(<Modele>)",
    "RTFFromFR(<Rapport>)",
    "COALESCE(<Valeur1>,<Valeur2>,...)",
    "APPROVE_CANCEL(<Consultation>)",
    "CREATE_INVOICE(<Consultation>)",
    "PDFFromFR(<Rapport>,<Fichier>)",
    "PDFFromTemplate(<Modele>,<Fichier>)",
    "RTFToPDF(<Texte_RTF>,<Fichier>)",
    "CREATE_PAYMENTS_SQL(<SQL>)",
    "IMPORT_CLINK(<Fichier>)",
    "CREATE_DIR_ANSW_BILL(<Reponse>)",
    "RTFToHTML(<Texte_RTF>)",
    "CUR_SIGN()",
    "PAYMENTS_RETURN_SQL(<SQL>)",
    "OPEN_PLAN_FOR_DIR_ANSW(<Reponse>)",
    "LC(<Code>,<Defaut>,<Arguments>...)",
    "PrintStatQuery(<Requete>)",
    "RECALC_BILL(<Facture>)",
    "MAKE_ADVANCE(<Patient>,<Montant>)",
    "MOTCONSU_RELOAD()",
    "LAB_AUTO_VALIDATION(<Prescription>)",
    "OpenDisabilityGUI(<Patient>)",
    "CREATE_PREPAYMENTS_BILL(<Patient>)",
};

// The extended templates of the search functions.
const std::pair<const char *, const char *> TemplatesEx[] = {
    {"FIND", "FIND(<Table>,<Champs_Cles>,<Valeurs>,<Champ_Resultat>,<Condition>)"},
    {"FINDNEAREST", "FINDNEAREST(<Table>,<Champs_Cles>,<Valeurs>,<Champ_Resultat>,<Condition>)"},
};


// The cache of FindFunctionDescriptionKey, created on first use and kept until the program ends.
QHash<QString, QString> &DescriptionKeys()
{
    static QHash<QString, QString> keys;
    return keys;
}

} // namespace formulafuncs_cpp

// Turns the template tables into two lists of key=text lines, LCFunc for all templates and
// LCFuncEx for the extended ones of the search functions.
TdmEvalExprComFunc::TdmEvalExprComFunc()
{
    // Keyed 100 + id; the data-set and form functions by their names.
    QStringList lines;
    const QStringList &names = FormulaFunctionNameList();
    int id = 0;
    // The running id ties a template to its name, so a template put in out of order would give
    // wrong keys to those after it.
    for (const char *text : formulafuncs_cpp::Templates) {
        // Id 0 gets the key "100" and id 20 the key "120". Id 121 is asked for as place 122, falls
        // into the range and is keyed by its name, SetValue.
        const QString key = IsDataSetFunctionId(id + 1) ? names[id] : QString::number(100 + id);
        lines << key + u'=' + QString::fromLatin1(text);
        ++id;
    }
    LCFunc = new TLC(this);
    LCFunc->setObjectName(QStringLiteral("LCFunc"));
    LCFunc->SetConsts(lines);
    QStringList ex;
    for (const auto &[key, text] : formulafuncs_cpp::TemplatesEx)
        ex << QString::fromLatin1(key) + u'=' + QString::fromLatin1(text);
    LCFuncEx = new TLC(this);
    // The object name must differ from that of LCFunc, because FindFunctionDescriptionKey builds
    // its cache keys from it; with equal names one list would receive the other's results.
    LCFuncEx->setObjectName(QStringLiteral("LCFuncEx"));
    LCFuncEx->SetConsts(ex);
}

// Creates the module on the first call and hands out the same object afterwards. The caller
// doesn't own it and must not delete it, as the static pointer would keep pointing to it.
TdmEvalExprComFunc *GetEvalExprComFunc()
{
    static TdmEvalExprComFunc *module = new TdmEvalExprComFunc();
    return module;
}

// Finds the key of a function's template in lc by comparing the start of the texts, whichever way
// the keys are formed. Gives an empty text when lc is null or has no template for the name.
QString FindFunctionDescriptionKey(const QString &name, TLC *lc)
{
    if (!lc)
        return QString();
    // The list's name is part of the key because FIND, for one, has a template in both lists under
    // different keys.
    const QString cacheKey = lc->objectName() + u'.' + name.toUpper();
    auto &keys = formulafuncs_cpp::DescriptionKeys();
    const auto it = keys.constFind(cacheKey);
    if (it != keys.constEnd())
        return *it;
    QString key;
    const TQStringList *consts = lc->Consts();
    // The bracket makes the name match as a whole: DSTOTEXT finds "DSTOTEXT(" and not
    // "DSTOTEXTDEF(".
    const QString prefix = name + u'(';
    for (int i = 0; i < consts->Count(); ++i)
        if (consts->ValueFromIndex(i).startsWith(prefix, Qt::CaseInsensitive)) {
            key = consts->Names(i);
            break;
        }
    // A miss is stored too, as an empty key, so the list is searched only once for each name.
    // Lines changed in lc afterwards have no effect on names already looked up.
    keys.insert(cacheKey, key);
    return key;
}
