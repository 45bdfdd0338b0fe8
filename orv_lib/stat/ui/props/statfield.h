#pragma once
// The property windows of the designer's select and reference rows.
//
// TfStatField ("Field properties") edits one row of the select list: a
// table field (KIND F), an SQL expression (E), a parameter (P) or a
// subquery (Q).  It works on the designer's select data set through its
// data source while it is shown: every control writes its column, and the
// row is posted on Save, Close and the moves to the prior or next row.
// Which controls show and which are enabled follows the row's kind and
// type letter (UpdateControls); a change of the type letter clears what
// belongs to the old type.
//
// TfStatLink ("Reference properties") edits one row of the reference list
// in the same way.
//
// Each designer window keeps one window of each kind (FieldWindowOf,
// LinkWindowOf), made on first use.

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QTextEdit;
class TStatConditionEdit;
class TfStatQueryWindow;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;
class TDataSource;
class TDBCheckBox;
class TDBEdit;
class TDBValuesComboBox;
class TDBLookupComboBox;
class TField;
class TfStatQuery;
class TfStatQueryWindow;
class TLC;
class TObject;
class TorvMultiLangEdit;
class TStrings;

// The type letters in index order ("" first) and what a row kind offers:
// parameters S D T I N L R F; expressions S D T I N L F, M with duration
// columns in the metadata, C with currency conversion.
QStringList StatTypeLetters();
QStringList StatOfferedTypeLetters(bool Parameter, bool HasDuration, bool CurrencyConversion);
// The filter of the type list: one "(KEY <> 'X')" per letter not offered,
// joined by " and ".
QString StatTypeListFilter(bool Parameter, bool HasDuration, bool CurrencyConversion);

class TDataSet;

// What the field and reference windows share over one row of a designer's
// data set: Save (errors shown), Close, Cancel, Prior and Next, and closing
// with a pending edit cancelled.
class TStatRowDialog : public QDialog
{
public:
    using QDialog::QDialog;
    // Saves the row; errors pass on with the row unsaved.
    virtual void SaveRow() = 0;
    // Save and Close (errors shown, the window stays).
    bool SaveClick();
    void CloseClick();
    // Cancel: a new row goes with the window; another edit is cancelled
    // and the row reloaded.
    void CancelClick();
    // Prior (1) and Next (2): save, move, reload.
    void MoveClick(int Tag);

protected:
    // The data set the window edits a row of (none without a holder).
    virtual TDataSet *rowSet() const = 0;
    // The current row into the controls.
    virtual void loadRow() = 0;
    void closeEvent(QCloseEvent *Event) override;
};

class TfStatField : public TStatRowDialog
{
    Q_OBJECT
public:
    explicit TfStatField(QWidget *Parent = nullptr);
    ~TfStatField() override;

    // What the designer gives: the holder (its data sets, connection and
    // header), the protected categories (n=caption lines with the number as
    // object) and, for a batch designer, the text of the logical default's
    // empty item (none: the list holds Yes and No only).
    void Setup(TfStatQuery *Holder, const TStrings *Categories, const QString &EmptyLogicalItem = QString());
    TfStatQuery *Holder() const { return holder_; }
    // Binds the data source to the select data set and loads the current
    // row into the controls (the rate list made anew for this showing).
    void BindRow();
    // Unbinds (a pending edit is cancelled).
    void Unbind();
    // Shows the window modally over the current row (the runner's way when
    // one is set); the source is unbound afterwards.
    void Execute();

    // The enabling rules of the current row.
    void UpdateControls();
    // Saves the row: the parameter checks, the editor's text and the
    // titles into the row, the post, the drill-down binding brought up to
    // date.  Errors pass on with the row unsaved.
    void SaveRow() override;
    void RestoreTitleClick();
    void ReferenceTableClick();
    // The report choosers of LOOKUP_STAT and DRILLDOWN_STAT.
    void LookupReportClick();
    void DocFileClick();
    void DrillDownReportClick();
    void DrillDownLinkClick();
    void LangStringClick();
    // Delete (or Backspace) in a list or report edit: clears its column.
    void DeleteKey(QWidget *Control);
    // The rate entry chosen (index in the rate list).
    void CoursChosen(int Index);
    // The logical default chosen (index in its list).
    void LogicalChosen(int Index);
    // The categories page: the override button and the revert button; a
    // tick writes the mask.
    void OverrideCategoriesClick();
    void RevertCategoriesClick();
    void CategoriesTicked();
    quint32 DefaultCategoryMask() const;

    // The rate list of this showing: alias.field = node, captioned
    // "table title.field label".
    struct TCoursEntry {
        QString Alias, Field, Caption;
        int Node = 0;
    };
    const QList<TCoursEntry> &CoursList() const { return cours_; }

    // Process-wide: how the window is shown (none: modally), the report
    // chooser of a kind (none: the catalogue's chooser; empty for none
    // chosen), the table picker (none: the database's) and the
    // multi-language editor of a string constant.
    static std::function<void(TfStatField &)> &Runner();
    static std::function<QString(int Kind)> &ReportChooser();
    static std::function<bool(QString &Table)> &TablePicker();
    static std::function<bool(QString &Value)> &LangStringEditor();

    // ---- components
    TLC *LC1;
    TDataSource *DS;
    QTabWidget *PC;
    QWidget *pgMain, *pgCategories, *pgDrillDown;
    // The top panel.
    QWidget *pTop;
    TDBEdit *fTableTitle, *fName, *fAlias;
    TorvMultiLangEdit *fTitle;
    QToolButton *tbRestoreTitle;
    // The expression's editor with its tool bar and union partner.
    QWidget *pSQL;
    // The expression's editor: subquery markers are protected as in the
    // designer's condition edits; the designer inserts, shows and deletes
    // the subqueries (tbSQProp, tbDelSQ, Delete inside a marker) with the
    // row saved first.
    TStatConditionEdit *fSQL;
    QToolButton *tbInsertField, *tbLangString, *tbSQProp, *tbDelSQ;
    // The insert menu of the editor (the designer's tables and macros).
    QMenu *mInsert;
    TDBValuesComboBox *fUnion;
    // The data type panel and the parameter's value panels.
    QWidget *pType;
    TDBValuesComboBox *fType;
    TDBCheckBox *fUseTimePrm, *fYear4Prm;
    QWidget *pStdValue, *pRefValue, *pLogValue;
    TDBEdit *fDefValue;
    // The parameter's values list (FILTER_LIST).
    QPlainTextEdit *fPrmList;
    TDBEdit *fTableName;
    QToolButton *bTableName;
    TDBValuesComboBox *fDataSubSet;
    // The report a reference parameter opens its choice with (DOC_FILE).
    TDBEdit *fDocFile;
    QToolButton *bDocFile;
    QComboBox *fLogical;
    TDBCheckBox *fPrmReq, *DBCheckBox1;
    // The cast and currency panels.
    QGroupBox *pCast;
    TDBCheckBox *fConv, *fConvBool2Char;
    TDBEdit *fSize;
    QGroupBox *pCurrency;
    TDBCheckBox *fConvCurrency;
    QComboBox *fCours;
    QLabel *lCours;
    // The filter panel.
    QGroupBox *pFilter;
    TDBCheckBox *fUseFilter, *fGlobal, *fShow, *fOnlyFilter, *fRequired, *fBaseFilter, *fUseInJoin,
        *fExcludeFromMasterFilters, *fUpdate, *fGroup, *fGroup1;
    TDBCheckBox *fUseTime, *fYear4;
    TDBValuesComboBox *fKind, *fSrc, *fJoinTable;
    TDBEdit *fPrm, *fEditMask;
    TDBLookupComboBox *fAggr;
    QLabel *lAggr, *lEditMask;
    QPlainTextEdit *fVal;
    QWidget *pLookupReport;
    TDBEdit *fLookupStat;
    QToolButton *bLookupStat;
    // The categories page.
    QListWidget *ProtectedCategoriesList;
    QPushButton *bOverrideCategories, *bRevertCategories;
    // The drill-down page.
    TDBEdit *edDrillDownStat;
    QToolButton *bDrillDownStat;
    TDBValuesComboBox *dbrDrillDownKind, *dbrDrillDownReportKind;
    QPushButton *bDrillDownLink;
    // The buttons.
    QPushButton *bPrior, *bNext, *bSave, *bCancel, *bClose;

protected:
    TDataSet *rowSet() const override;
    void loadRow() override;
    void changeEvent(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // Show and Delete only inside a marker, the field menu only outside.
    void updateSubqueryButtons();
    // The designer changed the editor's markers: the row is edited again.
    void sqlChangedByDesigner();
    QString kind() const;
    QString type() const;
    TField *field(const char *Name) const;
    QString str(const char *Name) const;
    bool flag(const char *Name) const;
    void setValue(const char *Name, const QVariant &Value);
    int fieldDataType() const;
    bool leftJoinExists(bool OwnNode) const;
    QString firstLeftJoinAlias() const;
    void layoutByKind();
    void fillTypeList();
    void buildCoursList();
    void dataChanged(TField *Field);
    void typeChanged();
    void convertChanged(const char *Column);
    void currencyChanged();
    void automaticValues();
    void loadCategories();
    void checkParameterValues();
    void updateDrilldownBinding();

    QPointer<TfStatQuery> holder_;
    QStringList categoryLines_;
    QList<int> categoryNumbers_;
    QString emptyLogical_;
    QList<TCoursEntry> cours_;
    bool coursBuilt_ = false;
    bool loading_ = false;
    bool changingType_ = false;
    bool changingTitle_ = false;
    bool categoriesOverridden_ = false;
    QString loadedTitle_;
    QString loadedType_;
};

class TfStatLink : public TStatRowDialog
{
    Q_OBJECT
public:
    explicit TfStatLink(QWidget *Parent = nullptr);
    ~TfStatLink() override;

    // The holder, whether "Allow update" may be used, whether the join
    // condition may be used, and the data subsets of the reference's table
    // (code, title).
    void Setup(TfStatQuery *Holder, bool UpdateEnabled, bool JoinEnabled,
               const QList<std::pair<QString, QString>> &DataSubSets);
    void BindRow();
    void Unbind();
    void Execute();
    void UpdateControls();
    void SaveRow() override;
    void RestoreTitleClick();
    void ReportClick();

    static std::function<void(TfStatLink &)> &Runner();

    TDataSource *DS;
    TDBEdit *fReference, *fPrm, *fDocFile;
    TorvMultiLangEdit *fTitle;
    QToolButton *tbRestoreTitle, *bDocFile;
    TDBCheckBox *fActive, *fGlobal, *fShow, *fUpdate, *fRequired, *fBaseFilter, *fUseInJoin,
        *fExcludeFromMasterFilters;
    TDBValuesComboBox *fDataSubSet;
    QPushButton *bPrior, *bNext, *bSave, *bCancel, *bClose;

protected:
    TDataSet *rowSet() const override;
    void loadRow() override;

private:
    bool flag(const char *Name) const;
    void dataChanged(TField *Field);
    QPointer<TfStatQuery> holder_;
    bool updateEnabled_ = false, joinEnabled_ = false;
    bool loading_ = false;
    QString loadedTitle_;
};

// The designer window's own windows (made on first use, kept with it).
TfStatField *FieldWindowOf(TfStatQueryWindow &Window);
TfStatLink *LinkWindowOf(TfStatQueryWindow &Window);
// Registers both windows as the designer's field and reference dialogs,
// the temporary-table dialog and the drill-down binding window; Unregister
// takes them back.
void RegisterStatPropertyDialogs();
void UnregisterStatPropertyDialogs();
