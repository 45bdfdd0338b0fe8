/*
 * Turns the text of a formula into a tree of typed nodes and evaluates it. Parse reads one token
 * at a time and descends from logical() through comparison and arithmetic to primary(), which
 * hands names to the hooks. The nodes register with the parser that builds them and are freed
 * through it, so a tree lives no longer than its parser unless AdoptNodes moves it. Kinds are
 * settled while the tree is built; Eval then recurses over it and converts values with the
 * VariantTo functions. Message provider, rich-text joiner and calc name test are shared by the
 * whole process and must be set before they are needed.
 */
#include "orv_lib/expr/exprparser.h"

#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace exprparser_cpp {

// Held as a plain pointer and not deleted here, so whoever installs a provider keeps it alive
// until it is replaced or reset to null.
IExprMessageProvider *messageProvider = nullptr;
IRichTextJoiner *richTextJoiner = nullptr;

// The test sits in a function-local static so that it exists on first use, even when another
// file's static initialiser registers it.
TCalcProcedureNameTest &calcProcedureNameTest()
{
    static TCalcProcedureNameTest test;
    return test;
}

// Relies on the comparison codes being contiguous, opEQ (5) to opNE (10); a new operator code
// placed between them would count as a comparison.
bool isComparison(int op) { return op >= opEQ && op <= opNE; }

// The operators each operand kind accepts. Numbers take arithmetic and comparisons, texts "+" and
// comparisons, booleans comparisons and AND, OR, NOT. TOpNode refuses anything else with message
// 25.
bool allowed(TExprKind kind, int op)
{
    switch (kind) {
    case ekNumeric:
        return (op >= opAdd && op <= opNE);
    case ekString:
        return op == opAdd || isComparison(op);
    case ekBool:
        return isComparison(op) || op == opAnd || op == opOr || op == opNot;
    }
    return false;
}

// Here c is the sign of a three-way comparison of left with right: below 0, 0 or above 0. With c =
// -1, opLE and opNE hold and opGE does not.
bool compareResult(int op, int c)
{
    switch (op) {
    case opEQ:
        return c == 0;
    case opGT:
        return c > 0;
    case opLT:
        return c < 0;
    case opGE:
        return c >= 0;
    case opLE:
        return c <= 0;
    case opNE:
        return c != 0;
    }
    return false;
}

// A rich text's closing "\par}" becomes "}" before two are joined.
QString trimRtfPar(const QString &text)
{
    // Trailing blanks go first, otherwise a document ending in a line break would not match the
    // suffix test.
    QString t = TrimRight(text);
    if (t.endsWith(QLatin1String("\\par}")))
        t.chop(5), t += u'}';
    return t;
}

} // namespace exprparser_cpp

// ------------------------------------------------------------------ helpers

QString ExprOperatorText(int op)
{
    // Indexed by operator code, so the order must match TExprOperator: code 3 is "/" and code 4 is
    // "*".
    static const char *const texts[] = {"#", "+", "-", "/", "*", "=", ">", "<", ">=", "<=", "<>", "AND", "OR", "NOT"};
    return op >= 0 && op <= opNot ? QString::fromLatin1(texts[op]) : QString();
}

bool VariantIsNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// The common numeric view of a value, also used by VariantToInt and, for types other than boolean
// and text, by VariantToBool. Null counts as 0, true as 1, and dates become their date number,
// which lets them be compared and added. A text that is not a number raises EConvertError instead
// of counting as 0.
double VariantToFloat(const QVariant &v)
{
    if (VariantIsNull(v))
        return 0;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::QString: {
        double d = 0;
        if (!TryStrToFloat(v.toString(), d))
            throw EConvertError(Format(QStringLiteral("Could not convert variant of type (String) into type (Double)")));
        return d;
    }
    case QMetaType::QDateTime:
        return QDateTimeToDateTime(v.toDateTime());
    case QMetaType::QDate:
        return QDateTimeToDateTime(v.toDate().startOfDay());
    default:
        break;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("Could not convert variant into type (Double)"));
    return d;
}

qint64 VariantToInt(const QVariant &v)
{
    if (VariantIsNull(v))
        return 0;
    const double d = VariantToFloat(v);
    // The bound lies just under the largest 64-bit integer, about 9.22e18, so the rounding below
    // cannot overflow; infinities and NaN are refused as well.
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
        throw EConvertError(QStringLiteral("Could not convert variant into type (Int64)"));
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return qint64(std::llround(d));
}

QString VariantToStr(const QVariant &v)
{
    if (VariantIsNull(v))
        return QString();
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    // These spellings are read back by VariantToBool, which ignores case.
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(v.toDouble());
    case QMetaType::QDateTime:
        return DateTimeToStr(QDateTimeToDateTime(v.toDateTime()));
    default:
        return v.toString();
    }
}

bool VariantToBool(const QVariant &v)
{
    // Null has no truth value here, unlike in the numeric and text conversions, so a NOT, AND or
    // OR that evaluates a null operand raises.
    if (VariantIsNull(v))
        throw EConvertError(QStringLiteral("Could not convert variant of type (Null) into type (Boolean)"));
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        // A numeric text is true when it is not 0, so "2" is true and "0" is false.
        double d = 0;
        if (TryStrToFloat(s, d))
            return d != 0;
        throw EConvertError(QStringLiteral("Could not convert variant of type (String) into type (Boolean)"));
    }
    default:
        return VariantToFloat(v) != 0;
    }
}

// When either argument is NaN the comparison fails and b is returned; MaxFloat behaves the same
// way.
double MinFloat(double a, double b) { return a < b ? a : b; }
double MaxFloat(double a, double b) { return a > b ? a : b; }

// ------------------------------------------------------------------ messages

void SetExprMessageProvider(IExprMessageProvider *provider) { exprparser_cpp::messageProvider = provider; }
IExprMessageProvider *ExprMessageProvider() { return exprparser_cpp::messageProvider; }

// Numbers without a text give an empty string. The count of %s in a text has to match the
// arguments passed to RaiseMessage or FormatExprMessage for that number.
QString DefaultExprMessage(int n)
{
    switch (n) {
    case 10:
        return QStringLiteral("Champ %s non trouvé.");
    case 11:
        return QStringLiteral("Le champ %s n'est pas numérique.");
    case 12:
        return QStringLiteral("Manque de paramètres. Fonction %s.");
    case 13:
        return QStringLiteral("Terminaison incorrecte.");
    case 14:
        return QStringLiteral("Vous avez oublié le symbole ')'.");
    case 15:
        return QStringLiteral("Vous avez oublié le symbole '('.");
    case 16:
        return QStringLiteral("Lettre de terminaison incorrecte.");
    case 17:
        return QStringLiteral("%s est un symbole incorrect.");
    case 18:
        return QStringLiteral("Erreur survenue pendant le traitement.");
    case 19:
        return QStringLiteral("L'opérateur '%s' ne peut pas être unaire.");
    case 20:
        return QStringLiteral("Formule incorrecte '%s'.");
    case 21:
        return QStringLiteral("Une fonction d'agrégation (SUM, MIN, MAX, AVG, COUNT) ne peut pas contenir une autre "
                              "fonction d'agrégation.");
    case 22:
        return QStringLiteral("Expression inconnue '%s'.");
    case 23:
        return QStringLiteral("Vous pouvez utiliser dans un sous-total que des fonctions d'agrégation (SUM, MIN, MAX, "
                              "AVG, COUNT).");
    case 24:
        return QStringLiteral("Expression manquante ou incorrecte.");
    case 25:
        return QStringLiteral("Incompatible type operand");
    case 26:
        return QStringLiteral("Incorrect parameters list");
    case 27:
        return QStringLiteral("Erreur : formule récursive - champ [%s]");
    case 30:
        return QStringLiteral("Construction du rapport...");
    case 31:
        return QStringLiteral("Traitement des données...");
    case 32:
        return QStringLiteral("Formattage du rapport...");
    case 33:
        return QStringLiteral("Le nom du champ doit être unique.");
    case 34:
        return QStringLiteral("Erreur dans le nom du champ.");
    case 53:
        return QStringLiteral("Page");
    case 64:
        return QStringLiteral("Продолжить формирование других документов?");
    case 65:
        return QStringLiteral("Предупреждение");
    case 66:
        return QStringLiteral("Да");
    case 67:
        return QStringLiteral("Нет");
    case 68:
        return QStringLiteral("Операция прервана пользователем");
    default:
        return QString();
    }
}

QString GetExprMessage(int n)
{
    QString text;
    if (exprparser_cpp::messageProvider)
        text = exprparser_cpp::messageProvider->ExprMessage(n);
    return text.isEmpty() ? DefaultExprMessage(n) : text;
}

QString FormatExprMessage(int n, const QVariantList &args)
{
    const QString text = GetExprMessage(n);
    // Without arguments the text is returned unformatted, so a %s in it stays visible.
    if (args.isEmpty())
        return text;
    try {
        return FormatArgs(text, args);
    } catch (const EConvertError &) {
        // A provided text that does not take the arguments: the default one.
        return FormatArgs(DefaultExprMessage(n), args);
    }
}

void SetRichTextJoiner(IRichTextJoiner *joiner) { exprparser_cpp::richTextJoiner = joiner; }

void SetCalcProcedureNameTest(TCalcProcedureNameTest test) { exprparser_cpp::calcProcedureNameTest() = std::move(test); }

const TStringList &AggregateNames()
{
    // Allocated once and not deleted, so the list stays usable while other static objects are
    // being destroyed at exit.
    static const TStringList *names = [] {
        auto *l = new TStringList();
        for (const char *n : {"SUM", "MIN", "STRSUM", "MAX", "AVG", "COUNT"})
            l->Add(QString::fromLatin1(n));
        // Case folding is set before sorting so that the list is ordered by the same comparison
        // Find uses later.
        l->SetCaseSensitive(false);
        l->SetSorted(true);
        return l;
    }();
    return *names;
}

// --------------------------------------------------------------------- nodes

TExprNode::TExprNode(TExprParser *owner) : owner_(owner)
{
    // Registering in the base constructor covers each node type, and also a derived constructor
    // that throws: the base destructor then takes the node out of the list again.
    if (owner_)
        owner_->nodes_.push_back(this);
}

TExprNode::~TExprNode()
{
    // While freeFrom runs it walks the list by index, so erasing entries here would shift them
    // under it. A node deleted on its own has to leave the list, or it would be deleted a second
    // time later.
    if (owner_ && !owner_->freeing_) {
        auto &n = owner_->nodes_;
        n.erase(std::remove(n.begin(), n.end(), this), n.end());
    }
}

// Anything that is neither text nor boolean counts as numeric, including dates and an invalid
// value.
TExprKind TConstNode::KindOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return ekString;
    case QMetaType::Bool:
        return ekBool;
    default:
        return ekNumeric;
    }
}

TConstNode::TConstNode(TExprParser *owner, const QVariant &value) : TExprNode(owner)
{
    if (value.typeId() == QMetaType::QVariantList) {
        alternatives_ = value.toList();
        // An empty list gives an invalid value here, which makes the node a numeric null.
        value_ = alternatives_.value(0);
    } else {
        value_ = value;
    }
    Kind = KindOf(value_);
    if (Kind == ekString)
        Length = int(value_.toString().size());
}

QString TConstNode::GetText() const { return VariantToStr(value_); }

// Not a plain query: when an alternative has the wanted kind the node switches its value, Kind and
// Length to it. With the list {"5", 5} the node starts as the text "5", and HasKind(ekNumeric)
// turns it into the number 5. Eval and GetText follow the switch.
bool TConstNode::HasKind(TExprKind kind)
{
    if (Kind == kind)
        return true;
    for (const QVariant &a : alternatives_) {
        if (KindOf(a) == kind) {
            value_ = a;
            Kind = kind;
            Length = kind == ekString ? int(a.toString().size()) : 0;
            return true;
        }
    }
    return false;
}

// The operands are not owned; the parser frees them. Since errors are raised through the owner, a
// null owner is not allowed here. In check-only mode build() skips this constructor, so kinds go
// unchecked there.
TOpNode::TOpNode(TExprParser *owner, int op, TExprNode *left, TExprNode *right)
    : TExprNode(owner), op_(op), left_(left), right_(right)
{
    using namespace exprparser_cpp;
    if (!left_ && !right_)
        owner->RaiseMessage(18);
    if (!left_ || !right_) {
        if (op_ != opSub && op_ != opNot)
            owner->RaiseMessage(19, {ExprOperatorText(op_)});
        unary_ = true;
        // A lone operand is kept in left_, whichever side it came from, so the other methods need
        // to guard only right_.
        if (!left_)
            std::swap(left_, right_);
    }
    if (unary_) {
        operandKind_ = left_->Kind;
    } else if (left_->Kind == right_->Kind) {
        operandKind_ = left_->Kind;
    } else {
        bool found = false;
        // Kinds are tried in a fixed order, number, text, boolean, and the first one both sides
        // can take wins. For 3 + {"5", 5} the left side is numeric and the right one switches to
        // 5, so the sum is 8 and not the text "35".
        for (TExprKind k : {ekNumeric, ekString, ekBool}) {
            if (left_->HasKind(k) && right_->HasKind(k)) {
                operandKind_ = k;
                found = true;
                break;
            }
        }
        if (!found)
            owner->RaiseMessage(25);
    }
    // NOT on a number fails here because numbers do not accept the logical operators.
    if (!allowed(operandKind_, op_) || (unary_ && op_ == opSub && operandKind_ != ekNumeric))
        owner->RaiseMessage(25);
    if (isComparison(op_) || op_ == opAnd || op_ == opOr || op_ == opNot)
        Kind = ekBool;
    else
        Kind = operandKind_;
    // Added in 64 bits and capped at the largest int, so joining very long texts cannot make the
    // length negative.
    if (Kind == ekString && op_ == opAdd)
        Length = int(std::min<qint64>(qint64(left_->Length) + right_->Length, std::numeric_limits<int>::max()));
    Depth = 1 + std::max(left_->Depth, right_ ? right_->Depth : 0);
}

// Tags the whole subtree, so one call on the root marks each node below it.
void TOpNode::SetTag(qintptr tag)
{
    TExprNode::SetTag(tag);
    left_->SetTag(tag);
    if (right_)
        right_->SetTag(tag);
}

// Brackets of the source are not stored in the tree, so they do not appear in this text: (1+2)*3
// gives 1+2*3.
QString TOpNode::GetText() const
{
    if (unary_)
        return ExprOperatorText(op_) + left_->GetText();
    return left_->GetText() + ExprOperatorText(op_) + right_->GetText();
}

QVariant TOpNode::Eval()
{
    using namespace exprparser_cpp;
    if (unary_) {
        if (op_ == opNot)
            return !VariantToBool(left_->Eval());
        return -VariantToFloat(left_->Eval());
    }
    switch (op_) {
    case opAnd:
        // The right operand is evaluated only when the left one does not settle the result, so an
        // error or null in it can go unnoticed; OR works alike.
        return VariantToBool(left_->Eval()) && VariantToBool(right_->Eval());
    case opOr:
        return VariantToBool(left_->Eval()) || VariantToBool(right_->Eval());
    case opDiv: {
        // The divisor is evaluated first: when it is 0 the quotient is defined as 0 and the left
        // operand is not evaluated at all.
        const double r = VariantToFloat(right_->Eval());
        if (r == 0)
            return 0;
        return VariantToFloat(left_->Eval()) / r;
    }
    default:
        break;
    }
    const QVariant l = left_->Eval();
    const QVariant r = right_->Eval();
    if (isComparison(op_)) {
        // Uses the kind of the operands, since the node's own kind is boolean for a comparison.
        // Texts are compared as texts, while numbers and booleans go through double.
        if (operandKind_ == ekString)
            return compareResult(op_, AnsiCompareText(VariantToStr(l), VariantToStr(r)));
        const double a = VariantToFloat(l);
        const double b = VariantToFloat(r);
        return compareResult(op_, a < b ? -1 : (a > b ? 1 : 0));
    }
    if (operandKind_ == ekString) {
        const QString a = VariantToStr(l);
        const QString b = VariantToStr(r);
        // The left text alone decides whether this is a rich-text join; a plain left text is
        // simply concatenated with whatever follows.
        if (IsRtfText(a)) {
            if (!richTextJoiner)
                throw ERichTextJoinError(
                    QStringLiteral("A rich text cannot be joined with \"+\": no rich-text support is installed"));
            return richTextJoiner->JoinRichTexts(trimRtfPar(a), trimRtfPar(b));
        }
        return a + b;
    }
    const double a = VariantToFloat(l);
    const double b = VariantToFloat(r);
    switch (op_) {
    case opAdd:
        return a + b;
    case opSub:
        return a - b;
    case opMul:
        return a * b;
    default:
        return QVariant();
    }
}

// ------------------------------------------------------------ used fields

namespace exprparser_cpp {
// Wraps the flags in an object because a string list can attach only objects to its entries.
class TFlags : public TObject
{
public:
    int Flags = 0;
};
} // namespace exprparser_cpp

TUsedFieldList::TUsedFieldList() : TStringList(true)
{
    SetDuplicates(dupIgnore);
    SetSorted(true);
}

// Adding "a" with flag 1 and then "A" with flag 2 leaves one entry "A" with flags 3. The list is
// sorted, so a returned index is valid only until a name that sorts before it is added.
int TUsedFieldList::AddField(const QString &name, int flags)
{
    const QString key = AnsiUpperCase(name);
    int i = 0;
    if (!Find(key, i))
        i = AddObject(key, new exprparser_cpp::TFlags());
    static_cast<exprparser_cpp::TFlags *>(GetObject(i))->Flags |= flags;
    return i;
}

int TUsedFieldList::GetFlags(int index) const
{
    auto *f = static_cast<exprparser_cpp::TFlags *>(GetObject(index));
    return f ? f->Flags : 0;
}

// ------------------------------------------------------------------ parser

TExprParser::TExprParser(QObject *owner)
    : TComponent(owner), variables_(new TStringList()), rawFunctionNames_(new TStringList())
{
    // Variables are kept sorted for the lookups in IsVariable. The raw function names are left
    // unsorted here and sorted at the first lookup.
    variables_->SetCaseSensitive(false);
    variables_->SetSorted(true);
    rawFunctionNames_->SetCaseSensitive(false);
}

TExprParser::~TExprParser()
{
    FreeNodes();
    delete variables_;
    delete rawFunctionNames_;
}

void TExprParser::FreeNodes() { freeFrom(0); }

// Appends the nodes and makes this parser their owner, so trees built by the other parser survive
// it. Without the self check the loop would append to the vector it is walking.
void TExprParser::AdoptNodes(TExprParser &from)
{
    if (&from == this)
        return;
    for (TExprNode *n : from.nodes_) {
        n->owner_ = this;
        nodes_.push_back(n);
    }
    from.nodes_.clear();
}

// Frees the nodes registered since the list had mark entries and keeps the older ones. Operator
// nodes do not delete their operands, so each node is deleted exactly once. Pointers to the freed
// nodes become invalid.
void TExprParser::freeFrom(size_t mark)
{
    freeing_ = true;
    for (size_t i = nodes_.size(); i > mark; --i)
        delete nodes_[i - 1];
    nodes_.resize(std::min(mark, nodes_.size()));
    freeing_ = false;
}

void TExprParser::SetVariables(const TStrings &list)
{
    // Sorting is off during the copy and then switched on again, which reorders the new entries
    // whatever order they came in.
    variables_->SetSorted(false);
    variables_->Assign(list);
    variables_->SetSorted(true);
}

void TExprParser::SetRawFunctionNames(const TStrings &list) { rawFunctionNames_->Assign(list); }

bool TExprParser::FindRawFunctionName(const QString &name) const
{
    // Sorts the caller-visible list although the method is const, so the order given to
    // SetRawFunctionNames is lost after the first lookup.
    rawFunctionNames_->SetSorted(true);
    int i = 0;
    return rawFunctionNames_->Find(AnsiUpperCase(name), i);
}

void TExprParser::RaiseMessage(int n, const QVariantList &args) const
{
    throw EParseException(FormatExprMessage(n, args));
}

// Bounds the recursion of the parser itself, while the depth check in build() bounds the finished
// tree. A throw between enter() and leave() leaves the count raised, which is harmless as Parse
// resets it.
void TExprParser::enter()
{
    if (++nesting_ > MaxNesting) {
        --nesting_;
        throw EParseException(
            Format(QStringLiteral("The formula is nested too deeply (more than %d levels)"), MaxNesting));
    }
}

// Reads the token at pos_ and leaves pos_ just behind it. On return token_, tokenOp_ and
// tokenText_ describe that token; at the end of the text etEnd is given again on each further
// call.
void TExprParser::nextToken()
{
    const QString &s = Text;
    const int n = int(s.size());
    while (pos_ < n && s[pos_].unicode() >= 1 && s[pos_].unicode() <= 32)
        ++pos_;
    // Cleared first so that an operator code from the previous token cannot remain on a token that
    // is not an operator.
    tokenOp_ = opNone;
    if (pos_ >= n) {
        token_ = etEnd;
        tokenText_.clear();
        return;
    }
    const int start = pos_;
    const QChar c = s[pos_];
    auto single = [&](TExprToken t) {
        ++pos_;
        token_ = t;
        tokenText_ = QString(c);
    };
    auto oper = [&](int op, int len) {
        pos_ += len;
        token_ = etOperator;
        tokenOp_ = op;
        tokenText_ = s.mid(start, len);
    };
    auto isDigit = [](QChar ch) { return ch >= u'0' && ch <= u'9'; };
    switch (c.unicode()) {
    case '(':
        return single(etLParen);
    case ')':
        return single(etRParen);
    case ',':
        return single(etComma);
    case '%':
        return single(etPercent);
    case '+':
        return oper(opAdd, 1);
    case '-':
        return oper(opSub, 1);
    case '*':
        return oper(opMul, 1);
    case '/':
        return oper(opDiv, 1);
    case '=':
        return oper(opEQ, 1);
    case '<':
        // The two-character operators are tested first, otherwise "<=" would be read as "<"
        // followed by "=".
        if (pos_ + 1 < n && s[pos_ + 1] == u'=')
            return oper(opLE, 2);
        if (pos_ + 1 < n && s[pos_ + 1] == u'>')
            return oper(opNE, 2);
        return oper(opLT, 1);
    case '>':
        if (pos_ + 1 < n && s[pos_ + 1] == u'=')
            return oper(opGE, 2);
        return oper(opGT, 1);
    case '\'': {
        QString text;
        ++pos_;
        for (;;) {
            if (pos_ >= n)
                RaiseMessage(16);
            if (s[pos_] == u'\'') {
                // A doubled quote stands for one quote inside the text: 'it''s' gives it's.
                if (pos_ + 1 < n && s[pos_ + 1] == u'\'') {
                    text += u'\'';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            text += s[pos_++];
        }
        token_ = etString;
        tokenText_ = text;
        return;
    }
    case '[': {
        // A field name runs to the next "]" and may hold blanks or operators; there is no way to
        // write a "]" inside it.
        const qsizetype close = s.indexOf(u']', pos_ + 1);
        if (close < 0) {
            pos_ = n;
            RaiseMessage(16);
        }
        token_ = etField;
        tokenText_ = s.mid(pos_ + 1, close - pos_ - 1);
        pos_ = int(close) + 1;
        return;
    }
    default:
        break;
    }
    // A number has to start with a digit, so ".5" is refused as an incorrect symbol while "0.5" is
    // read. The digits, dots and exponent are only collected here; whether they form a number is
    // decided when the text is converted.
    if (isDigit(c)) {
        while (pos_ < n) {
            const QChar d = s[pos_];
            if (d == u'E' || d == u'e') {
                ++pos_;
                // A signed exponent belongs to the number.
                if (pos_ + 1 < n && (s[pos_] == u'+' || s[pos_] == u'-') && isDigit(s[pos_ + 1]))
                    ++pos_;
                continue;
            }
            if (!(isDigit(d) || d == u'.'))
                break;
            ++pos_;
        }
        token_ = etNumber;
        tokenText_ = s.mid(start, pos_ - start);
        return;
    }
    // Letters of any script start a name, and dots belong to it, so "Orders.Total" is one token.
    // Surrogates are accepted so that characters stored as two code units are not split.
    if (c.isLetter() || c == u'_' || c.isSurrogate()) {
        while (pos_ < n && (s[pos_].isLetterOrNumber() || s[pos_] == u'_' || s[pos_] == u'.' || s[pos_].isSurrogate() ||
                            s[pos_].isMark()))
            ++pos_;
        tokenText_ = s.mid(start, pos_ - start);
        token_ = etIdent;
        // The whole word has to match, so "ANDY" remains a name.
        if (tokenText_.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0)
            tokenOp_ = opAnd;
        else if (tokenText_.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0)
            tokenOp_ = opOr;
        else if (tokenText_.compare(QLatin1String("NOT"), Qt::CaseInsensitive) == 0)
            tokenOp_ = opNot;
        if (tokenOp_ != opNone)
            token_ = etOperator;
        return;
    }
    // Steps past the bad character before raising.
    ++pos_;
    RaiseMessage(17, {QString(c)});
}

TExprNode *TExprParser::Parse()
{
    // Nodes of earlier parses lie below the mark and survive a failure of this one.
    const size_t mark = nodes_.size();
    pos_ = 0;
    nesting_ = 0;
    argDepth_ = 0;
    token_ = etNumber; // anything but the end
    try {
        nextToken();
        TExprNode *root = logical();
        // A complete expression followed by something else is an error: "1 2" stops at the 2 with
        // message 13.
        if (token_ != etEnd)
            RaiseMessage(13);
        return root;
    } catch (...) {
        // Catches everything, so nodes are also freed when a hook throws an exception of its own.
        freeFrom(mark);
        throw;
    }
}

// Runs the normal parse, hooks included, and then frees the nodes it made even on success. The
// message is written only on failure.
bool TExprParser::CheckSyntax(QString &message)
{
    const bool saved = CheckOnly;
    CheckOnly = true;
    bool ok = true;
    const size_t mark = nodes_.size();
    try {
        Parse();
    } catch (const Exception &e) {
        message = e.Message();
        ok = false;
    }
    freeFrom(mark);
    CheckOnly = saved;
    return ok;
}

TExprNode *TExprParser::build(int op, TExprNode *left, TExprNode *right)
{
    // One operand stands in for the whole operation, so callers still see whether anything was
    // parsed while no kinds are checked.
    if (CheckOnly)
        return left ? left : right;
    auto *node = new TOpNode(this, op, left, right);
    // A chain also adds one level per operator: a sum of 1000 constants has depth 1000 and passes,
    // one more term raises. The refused node is already registered, so Parse frees it.
    if (node->Depth > MaxDepth)
        throw EParseException(Format(QStringLiteral("The formula is nested too deeply (more than %d levels)"), MaxDepth));
    return node;
}

// AND and OR share one level and group from the left: a OR b AND c is read as (a OR b) AND c.
TExprNode *TExprParser::logical()
{
    TExprNode *left = notExpr();
    while (token_ == etOperator && (tokenOp_ == opAnd || tokenOp_ == opOr)) {
        const int op = tokenOp_;
        nextToken();
        TExprNode *right = notExpr();
        left = build(op, left, right);
    }
    return left;
}

// NOT binds looser than a comparison, so NOT a = b negates the result of a = b. A second NOT
// directly after the first is not accepted.
TExprNode *TExprParser::notExpr()
{
    if (token_ == etOperator && tokenOp_ == opNot) {
        nextToken();
        TExprNode *operand = comparison();
        return build(opNot, operand, nullptr);
    }
    return comparison();
}

TExprNode *TExprParser::comparison()
{
    TExprNode *left = additive();
    // At most one comparison per level: in 1 < 2 < 3 the second "<" is left over and Parse reports
    // message 13. Brackets are needed to compare a comparison.
    if (token_ == etOperator && tokenOp_ >= opEQ && tokenOp_ <= opNE) {
        const int op = tokenOp_;
        nextToken();
        TExprNode *right = additive();
        left = build(op, left, right);
    }
    return left;
}

TExprNode *TExprParser::additive()
{
    TExprNode *left = term();
    // Looping instead of recursing groups from the left: 10 - 4 - 3 is (10 - 4) - 3 = 3.
    while (token_ == etOperator && (tokenOp_ == opAdd || tokenOp_ == opSub)) {
        const int op = tokenOp_;
        nextToken();
        TExprNode *right = term();
        left = build(op, left, right);
    }
    return left;
}

TExprNode *TExprParser::term()
{
    TExprNode *left = factor();
    // "*" and "/" also group from the left, so 12 / 4 * 2 is 6.
    while (token_ == etOperator && (tokenOp_ == opMul || tokenOp_ == opDiv)) {
        const int op = tokenOp_;
        nextToken();
        TExprNode *right = factor();
        left = build(op, left, right);
    }
    return left;
}

TExprNode *TExprParser::factor()
{
    // The minus applies to a single primary and is allowed after "*" or "/", as in 2 * -3. A
    // second minus directly after it is an error.
    if (token_ == etOperator && tokenOp_ == opSub) {
        nextToken();
        TExprNode *operand = primary();
        return build(opSub, operand, nullptr);
    }
    return primary();
}

// Runs a hook and gives its node a depth that covers the arguments parsed meanwhile.
// ParseArguments records the deepest argument in argDepth_; for arguments of depth 1 and 3 the
// call gets at least 4. The outer value is saved so that a nested call does not disturb the one
// around it. An unset hook gives no node.
TExprNode *TExprParser::callHook(const TExprParserHook &hook, const QString &text)
{
    if (!hook)
        return nullptr;
    const int saved = argDepth_;
    argDepth_ = 0;
    TExprNode *node = hook(this, text);
    if (node) {
        node->Depth = std::max(node->Depth, argDepth_ + 1);
        if (node->Depth > MaxDepth)
            throw EParseException(
                Format(QStringLiteral("The formula is nested too deeply (more than %d levels)"), MaxDepth));
    }
    argDepth_ = saved;
    return node;
}

bool TExprParser::IsVariable(const QString &name) const
{
    int i = 0;
    return variables_->Find(name, i);
}

// An aggregate name counts as a call only before "(", so a variable named like one remains usable.
bool TExprParser::IsFunctionCall(const QString &name)
{
    int i = 0;
    return AggregateNames().Find(name, i) && PeekOpenParen();
}

// The name may come from the user functions, the raw function names or the registered calc test;
// the last two work without UserFunctions being set.
bool TExprParser::IsUserFunctionCall(const QString &name)
{
    const auto &calc = exprparser_cpp::calcProcedureNameTest();
    const bool known = (UserFunctions && UserFunctions->IndexOf(name) >= 0) || FindRawFunctionName(name) ||
                       (calc && calc(name));
    return known && PeekOpenParen();
}

// Reads one token ahead and then restores the parser, so the current token is unchanged for the
// caller. An error in the following token just means no bracket; it is raised again when that
// token is really read.
bool TExprParser::PeekOpenParen()
{
    const int pos = pos_;
    const TExprToken token = token_;
    const int op = tokenOp_;
    const QString text = tokenText_;
    bool open = false;
    try {
        nextToken();
        open = token_ == etLParen;
    } catch (const EParseException &) {
        open = false;
    }
    pos_ = pos;
    token_ = token;
    tokenOp_ = op;
    tokenText_ = text;
    return open;
}

// Hooks are called while the name is still the current token and must leave the parser on the last
// token of what they consumed, as ParseArguments does with ")". The nextToken after the hook then
// moves past it.
TExprNode *TExprParser::primary()
{
    TExprNode *node = nullptr;
    switch (token_) {
    case etField: {
        const QString name = tokenText_;
        // A bracketed name that is also a variable goes to the variable hook, not to the field
        // hook.
        node = callHook(IsVariable(name) ? OnVariable : OnField, name);
        nextToken();
        return node;
    }
    case etIdent: {
        const QString name = tokenText_;
        // The order decides when a name has several meanings: aggregate call, variable, user
        // function call, then constant. A variable therefore hides a user function of the same
        // name, even before "(".
        if (IsFunctionCall(name))
            node = callHook(OnFunction, name);
        else if (IsVariable(name))
            node = callHook(OnVariable, name);
        else if (IsUserFunctionCall(name))
            node = callHook(OnUserFunction, name);
        else if (OnConstant)
            node = callHook(OnConstant, name);
        else
            node = new TConstNode(this, name);
        nextToken();
        return node;
    }
    case etNumber: {
        const QString text = tokenText_;
        if (OnNumber) {
            node = callHook(OnNumber, text);
        } else {
            QString t = text;
            // Formulas write a dot, but the conversion expects the current decimal separator; with
            // a comma set, "1.5" becomes "1,5" first.
            if (FormatSettings().DecimalSeparator == u',') {
                const qsizetype dot = t.indexOf(u'.');
                if (dot >= 0)
                    t[dot] = u',';
            }
            node = new TConstNode(this, StrToFloat(t));
        }
        nextToken();
        return node;
    }
    case etString:
        // Quoted texts and unknown names share one hook, which can tell them apart by Token().
        node = OnConstant ? callHook(OnConstant, tokenText_) : new TConstNode(this, tokenText_);
        nextToken();
        return node;
    case etLParen:
        enter();
        nextToken();
        node = logical();
        if (token_ != etRParen)
            RaiseMessage(14);
        leave();
        nextToken();
        return node;
    case etRParen:
        // The bracket is not consumed, so the caller sees it. This is how an empty argument list
        // is accepted.
        return nullptr;
    case etPercent: {
        nextToken();
        // The macro hook gets the text of the token between the two percent signs, and the closing
        // one is checked after it.
        node = callHook(OnMacro, tokenText_);
        nextToken();
        if (token_ != etPercent)
            RaiseMessage(13);
        nextToken();
        return node;
    }
    default:
        RaiseMessage(20, {tokenText_});
    }
}

void TExprParser::ParseArguments(TExprNodeList &list)
{
    const bool savedIn = InArguments;
    const int savedSeparators = ArgSeparators;
    InArguments = true;
    ArgSeparators = 0;
    // Restored on exceptions too, so a nested call cannot leave its own separator count or
    // argument state to the call around it.
    const auto restore = OnScopeExit([&] {
        InArguments = savedIn;
        ArgSeparators = savedSeparators;
    });
    nextToken();
    if (token_ != etLParen)
        RaiseMessage(15);
    enter();
    for (;;) {
        nextToken();
        TExprNode *node = logical();
        // An empty place adds no node: "(1,)" gives one node and one separator, so the node count
        // alone does not show how many places were written. The token is left on ")".
        if (node) {
            list.AddNode(node);
            argDepth_ = std::max(argDepth_, node->Depth);
        }
        if (token_ == etComma) {
            ++ArgSeparators;
            continue;
        }
        if (token_ == etRParen)
            break;
        RaiseMessage(14);
    }
    leave();
}

// Takes everything up to the first ")" as one argument, blanks and operators included, so the text
// cannot contain brackets itself.
void TExprParser::ParseRawArguments(TExprNodeList &list)
{
    const bool savedIn = InArguments;
    const int savedSeparators = ArgSeparators;
    InArguments = true;
    ArgSeparators = 0;
    const auto restore = OnScopeExit([&] {
        InArguments = savedIn;
        ArgSeparators = savedSeparators;
    });
    nextToken();
    if (token_ != etLParen)
        RaiseMessage(15);
    const qsizetype close = Text.indexOf(u')', pos_);
    if (close < 0)
        RaiseMessage(14);
    const QString raw = Text.mid(pos_, close - pos_);
    // Placed on the bracket so that the nextToken in primary() reads it. As no "(" can follow, the
    // raw text is treated as a variable or a constant and not as a call.
    pos_ = int(close);
    if (!raw.trimmed().isEmpty()) {
        // The raw text is one identifier token.
        token_ = etIdent;
        tokenOp_ = opNone;
        tokenText_ = raw;
        if (TExprNode *node = primary()) {
            list.AddNode(node);
            argDepth_ = std::max(argDepth_, node->Depth);
        }
    } else {
        nextToken();
    }
    if (token_ != etRParen)
        RaiseMessage(14);
}

// Gives the text between the brackets without parsing it; it ends at the first ")". With
// keepPosition the parser state is put back, so the same arguments can still be parsed afterwards.
void TExprParser::ReadParenText(bool keepPosition, QString &text)
{
    const int pos = pos_;
    const TExprToken token = token_;
    const int op = tokenOp_;
    const QString tokenText = tokenText_;
    nextToken();
    if (token_ != etLParen)
        RaiseMessage(15);
    const qsizetype close = Text.indexOf(u')', pos_);
    if (close < 0)
        RaiseMessage(14);
    text = Text.mid(pos_, close - pos_);
    if (keepPosition) {
        pos_ = pos;
        token_ = token;
        tokenOp_ = op;
        tokenText_ = tokenText;
    } else {
        // Sets the state as if ")" had just been read, which is where a hook has to leave the
        // parser.
        pos_ = int(close) + 1;
        token_ = etRParen;
        tokenOp_ = opNone;
        tokenText_ = QStringLiteral(")");
    }
}
