#pragma once
// The translation editor of a multi-language value: one row per language of
// the database, the data language first, then the others in their order;
// each row shows the language's name (in the session language) and its
// text.  OK joins the rows into the value again; Cancel keeps it.
//   Execute            non-modal, over a control with ILangValueContainer
//                      (the window closes when it loses activation);
//   EditMultiLangValue modal, over a value the caller holds.

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/proto/ui/forms/customform.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>

class ILangValueContainer;
class QFrame;
class QPushButton;
class QToolButton;
class TClientDataSet;
class TDataSource;

class TLangFieldEditFormORV;
using TLangEditFormMaker = std::function<TLangFieldEditFormORV *()>;

class TLangFieldEditFormORV : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TLangFieldEditFormORV, TorvCustomForm)
public:
    explicit TLangFieldEditFormORV(QWidget *Owner = nullptr);
    ~TLangFieldEditFormORV() override;

    // Edits Control's value; a control without ILangValueContainer raises
    // EDBKernelUserAbort "Sender object not supports ILangValueContainer
    // interface".  The form frees itself when closed.
    void Execute(QWidget *Control);
    // The rows of Value: the data language, then every other language of
    // the database in order 1 to 4.
    void LoadValues(const QString &Value);
    // The row editors (memos 68 pixels high when Memo, else line edits).
    void BuildRows(bool Memo);
    // Client height to the buttons' panel, cut to the work area; the right
    // end at Point.x and the top at Point.y, moved inside the work area.
    void PlaceNear(const QPoint &Point);
    // Rows whose editor text changed take it.
    void StoreEdits();
    // The rows joined into one value.
    QString BuildValue();
    void btnOkClick();

    // ---- parts
    QWidget *pBottom;
    QToolButton *LangButton;
    QPushButton *btnOk, *bCancel;
    QFrame *DataPanel;
    TClientDataSet *CDSValues;
    TDataSource *DSValues;
    TLC *LC1;

    ILangValueContainer *Container = nullptr;
    QList<QWidget *> Editors;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend bool EditMultiLangValue(const TLangEditFormMaker &Form, QString &Value, const QPoint &Point);
    void layRows();
    void setClientWidth(int Width);
    void placeWindow();
    bool modal_ = false;
    bool placed_ = false;
    QPointer<QWidget> control_;
    QPoint anchor_;
    int rowCount_ = 0;
    QList<QWidget *> rowLabels_;
    QList<QWidget *> separators_;
    int rowHeight_ = 17;
};

// Modal editing of Value near Point (the form's left edge at Point.x); true
// when OK stored the rows in Value.  Form: the editor class to make
// (TLangFieldEditFormORV when empty).
bool EditMultiLangValue(const TLangEditFormMaker &Form, QString &Value, const QPoint &Point);
bool EditMultiLangValue(QString &Value, const QPoint &Point);

// Registers the editor's form class with the form translator.
void InstallLangFieldEditor();
