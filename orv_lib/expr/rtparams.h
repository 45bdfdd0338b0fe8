#pragma once
// Run-time (settings) parameters: named values that administrators set per
// level (system, branch, department, role, doctor, post, profile), read
// through one process-wide cache per department post; the loader reads and
// writes RT_PARAMS, RT_PARAMS_VALUES and RT_LEVELS.  Also the protected-data
// categories and their 32-bit masks.

#include "orv_lib/common/lists/lists.h"
#include "orv_lib/platform/data/db.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>

class TDBAccess;
class TClientDataSet;

ORV_DECLARE_EXCEPTION(ERtParamsErr, Exception);

// A cached value.
class TCustomRtVal : public TObject
{
public:
    quint8 Kind = 0; // 1 text, 2 boolean, 0 other
    quint8 Found = 0;
    virtual QVariant GetValue() const = 0;
    virtual bool IsNull() const { return false; }
};

// One column of one value row.
class TRtVal : public TCustomRtVal
{
public:
    QVariant Value;
    int ValueId = 0;
    QVariant GetValue() const override { return Value; }
    bool IsNull() const override { return Value.isNull() || !Value.isValid(); }
    QString AsText() const;
};

// The expression record of a parameter.
class TRtExpr : public TCustomRtVal
{
public:
    quint8 IsFormula = 0;
    QString Text;
    quint8 CalcOnce = 0;
    QVariant CachedValue;
    QVariant GetValue() const override { return Text; }
};

// The user context of a department post.
struct TRtContext {
    int FilialId = 0, DepId = 0, RoleID = 0, MedTUId = 0, MedId = 0;
};

class TPrmDataLoader : public TObject
{
public:
    int MedDepId = 0;
    QPointer<TDBAccess> Access;

    virtual void SetMedDepId(int id) { MedDepId = id; }
    // None when nothing could be loaded.
    virtual TCustomRtVal *LoadValue(const QString &code, const QString &column);
    virtual int GetLevelId(const QString &levelCode) = 0;
    virtual int SaveValue(const QString &code, const QString &label, int levelId, bool overwrite,
                          const QVariant &value, int typeCode, const QString &description) = 0;
    virtual void SetExpressionText(int valueId, const QString &text) = 0;
};

class TSQLPrmDataLoader : public TPrmDataLoader
{
public:
    // Reads and writes over access (none: every read raises ERtParamsErr).
    explicit TSQLPrmDataLoader(TDBAccess *access);
    ~TSQLPrmDataLoader() override;

    TRtContext Context;
    int SystemLevelId = 0;

    void SetMedDepId(int id) override;
    TCustomRtVal *LoadValue(const QString &code, const QString &column) override;
    int GetLevelId(const QString &levelCode) override;
    int SaveValue(const QString &code, const QString &label, int levelId, bool overwrite, const QVariant &value,
                  int typeCode, const QString &description) override;
    void SetExpressionText(int valueId, const QString &text) override;

    int GetSystemLevelId();
    int GetParamId(const QString &code);
    int GetLevelIdByCode(const QString &code);
    // The context conditions ("FM_DEP_ID=5", ...) of a level; false when
    // the level has none.
    bool GetLevelConditions(int levelId, QStringList &conditions);
    // All RT_LEVELS rows, loaded once.
    TClientDataSet *Levels();

private:
    TDBAccess *access() const;
    std::unique_ptr<TClientDataSet> levels_;
};

// The loader a new cache makes; none means the SQL loader.
using TPrmDataLoaderFactory = std::function<TPrmDataLoader *()>;

// Whoever offers the formula editor's snippets a choice of parameters and
// of language constants (a host program; none by default).
class IRtParamChooser
{
public:
    virtual ~IRtParamChooser() = default;
    // A parameter: code comes in as the current choice (empty for none) and
    // goes out as the chosen one, with its type code (PARAM_TYPE); false
    // when cancelled.
    virtual bool ChooseParam(QString &code, int &typeCode) = 0;
    // A language constant: code in and out as above; text, when the chooser
    // gives one, is the constant's default text.
    virtual bool ChooseLangConst(QString &code, QString &text) = 0;
};

// What the grid reads of the parameters: numbers by code.
class IRtParamNumbers
{
public:
    virtual ~IRtParamNumbers() = default;
    virtual double GetNumber(const QString &code) = 0;
    // The number of a parameter; false when it cannot be read (no database
    // to read from, a failed read).  A parameter without a value reads 0.
    virtual bool ReadNumber(const QString &code, double &value);
};
void SetGridRtParams(IRtParamNumbers *source);
IRtParamNumbers *GridRtParams();

class TRtParamVals : public TQStringList, public IRtParamNumbers
{
public:
    explicit TRtParamVals(const TPrmDataLoaderFactory &factory = {});
    ~TRtParamVals() override;

    TPrmDataLoader *Loader() const { return loader_.get(); }
    bool HasLoader() const { return bool(loader_); }
    void SetMedDepId(int id);
    void Clear() override;
    void Invalidate(const QString &code, const QString &column);
    TCustomRtVal *GetValue(const QString &code, const QString &column);
    TRtExpr *GetExprRecord(const QString &code);
    TRtVal *GetFieldValue(const QString &code, const QString &column);
    double GetNumber(const QString &code) override;
    bool ReadNumber(const QString &code, double &value) override;
    QString GetExpressionText(const QString &code);
    void GetExpression(const QString &code, int &valueId, QString &text);

private:
    void alignPost();
    std::unique_ptr<TPrmDataLoader> loader_;
};

TRtParamVals &RtParamVals();
// Changes the loader of the cache (the cache is made again on next use) and
// keeps the chooser (none clears it).
void SetRtParamLoader(const TPrmDataLoaderFactory &factory, IRtParamChooser *chooser);
IRtParamChooser *GetRtParamChooser();
// The caption of a parameter type: the text "pType<n>".
QString GetRtParamTypeCaption(int typeCode);
// Expands the resource references of a parameter's expression text (the
// statistic reports install it); none: the text as it is.
void SetResourceRefSubstitution(std::function<QString(const QString &)> substitute);

// The categories of PROTECTED_DATA_CATEGORY: caption with the number as the
// item's object (a TIdxLink holding it).
void LoadProtectedDataCategories(TDBAccess *access, TStrings &items);
int CategoryOfItem(const TStrings &items, int index);
// False for a category outside 1..32.
bool IsCategoryInMask(int category, quint32 mask);
quint64 BooleansToMask(const QList<bool> &flags);
