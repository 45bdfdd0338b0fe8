// The view dialog and the override dialog.
#include "orv_lib/stat/ui/tools/statview.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/ui/tools/toolparts.h"
#include "orv_lib/proto/lists/statquery.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace statview_cpp {

// Runs the statement on a new light query of the access, the name bound
// as the parameter NAME (never part of the text); Read sees the open result.
void withQuery(TDBAccess *Access, const QString &Sql, const QString &Name, const std::function<void(TLightQuery &)> &Read)
{
    TLightQuery q;
    q.SetAccess(Access);
    q.SetSQL(Sql);
    // A null name means that the statement has no parameter, as in Describe. An empty string that
    // is not null would still be bound.
    if (!Name.isNull())
        q.ParamByName(QStringLiteral("NAME"))->SetAsString(Name);
    q.Open();
    // Set after a successful Open, the guard closes the query also when Read throws. The result is
    // gone once this function returns, so Read has to copy out what it needs.
    const auto close = OnScopeExit([&q] { q.Close(); });
    Read(q);
}

} // namespace statview_cpp

// ------------------------------------------------------------ override dialog

TOverrideViewSQLDialog::TOverrideViewSQLDialog(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("OverrideViewSQLDialog"));
    setWindowTitle(QStringLiteral("Переопределенный запрос"));
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{
        QStringLiteral("1=Результаты исходного и переопределенного запроса имеют разную структуру."),
        QStringLiteral("2=Колличество, названия, порядок и типы полей в обеих запросах должны совпадать.")});
    auto *v = new QVBoxLayout(this);
    Memo = NewStatScriptMemo(this, "Memo");
    v->addWidget(Memo, 1);
    auto *b = new QHBoxLayout;
    bDefault = NewStatToolButton(this, "bDefault", QStringLiteral("По умолчанию"));
    bOk = NewStatToolButton(this, "bOk", QStringLiteral("OK"));
    bCancel = NewStatToolButton(this, "bCancel", QStringLiteral("Отмена"));
    b->addWidget(bDefault);
    b->addStretch(1);
    b->addWidget(bOk);
    b->addWidget(bCancel);
    v->addLayout(b);
    connect(Memo, &QPlainTextEdit::textChanged, this, &TOverrideViewSQLDialog::UpdateButtons);
    // Putting the default text back fires textChanged, and UpdateButtons then disables both this
    // button and "OK": the default itself does not count as an override.
    connect(bDefault, &QPushButton::clicked, this, [this] { Memo->setPlainText(default_); });
    connect(bOk, &QPushButton::clicked, this, &TOverrideViewSQLDialog::OkClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(620, 420);
}

void TOverrideViewSQLDialog::Bind(TDBAccess *Access, const QString &DefaultSQL, const QString &SQL)
{
    // The edit keeps line feeds only.
    access_ = Access;
    // Comparing with the memo's text needs this: a default of "select 1\r\nfrom T" would differ
    // from the memo's "select 1\nfrom T" though nothing had been typed.
    default_ = QString(DefaultSQL).remove(QLatin1Char('\r'));
    // Without an override the edit starts from the default text. opened_ must be set before
    // setPlainText, whose change signal already compares with it.
    opened_ = SQL.isEmpty() ? default_ : QString(SQL).remove(QLatin1Char('\r'));
    Memo->setPlainText(opened_);
    UpdateButtons();
}

void TOverrideViewSQLDialog::UpdateButtons()
{
    const QString text = Memo->toPlainText();
    // "OK" needs a text that is not blank and differs both from what was opened and from the
    // default; otherwise there is nothing new to hand back.
    bOk->setEnabled(!text.trimmed().isEmpty() && text != opened_ && text != default_);
    bDefault->setEnabled(text != default_);
}

void TOverrideViewSQLDialog::OkClick()
{
    try {
        // Both statements are run for the comparison, so a faulty one throws here. A mismatch or
        // an error keeps the window open with the text in it.
        if (!Check(access_, default_, Memo->toPlainText())) {
            ShowWarningMessage(LC1->GetConst(1) + QLatin1Char('\n') + LC1->GetConst(2));
            return;
        }
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return;
    }
    accept();
}

// Opens the statement and turns each result column into "NAME:type:size" without reading rows. A
// column Qty with type number 3 and size 0 gives "QTY:3:0"; the upper case makes names match
// regardless of case.
QStringList TOverrideViewSQLDialog::Describe(TDBAccess *Access, const QString &SQL)
{
    QStringList columns;
    statview_cpp::withQuery(Access, SQL, QString(), [&columns](TLightQuery &q) {
        const TFieldDefs &defs = q.GetDataSet()->FieldDefs();
        for (int i = 0; i < defs.Count(); ++i)
            columns << QStringLiteral("%1:%2:%3")
                           .arg(defs.Items(i).Name.toUpper(), QString::number(int(defs.Items(i).DataType)),
                                QString::number(defs.Items(i).Size));
    });
    return columns;
}

bool TOverrideViewSQLDialog::Check(TDBAccess *Access, const QString &DefaultSQL, const QString &SQL)
{
    // The lists are equal only with the same columns in the same order. "A, B" against "B, A"
    // fails, and so does a string column of size 30 against one of size 50.
    return Describe(Access, DefaultSQL) == Describe(Access, SQL);
}

bool TOverrideViewSQLDialog::Edit(TDBAccess *Access, const QString &DefaultSQL, QString &SQL, QWidget *Parent)
{
    TOverrideViewSQLDialog dialog(Parent);
    dialog.Bind(Access, DefaultSQL, SQL);
    // SQL is both input and output: it is overwritten on acceptance and keeps its value on cancel.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    SQL = dialog.Memo->toPlainText();
    return true;
}

// ------------------------------------------------------------ view dialog

TfStatView::TfStatView(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("fStatView"));
    setWindowTitle(QStringLiteral("Представление"));
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    // The numbers are the keys used by execute and ExecuteClick; the texts with %s are filled in
    // by FormatConst.
    LC1->SetConsts(QStringList{
        QStringLiteral("1=Заполните пожалуйста имя и название представления."),
        QStringLiteral("2=Представление '%s' уже существует. Вы уверены что хотите заменить его ?"),
        QStringLiteral("3=Представление '%s' создано."),
        QStringLiteral("4=Вы уверены что хотите удалить представление %s ?"),
        QStringLiteral("5=Представление '%s' удалено."),
        QStringLiteral("6=Имя '%s' используется системным объектом. Выберите пожалуйста другое имя для "
                       "представления"),
        QStringLiteral("7=Имя '%s' не подходит для представления: только латинские буквы, цифры и \"_\", "
                       "первой буквой или \"_\", не длиннее 30 знаков."),
        QStringLiteral("8=Имя '%s' уже носит таблица или другой объект базы данных, не представление. "
                       "Выберите пожалуйста другое имя для представления."),
        QStringLiteral("9=create or drop a database view")});

    auto *v = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    auto *lName = new QLabel(QStringLiteral("Имя представления"), this);
    fName = new QLineEdit(this);
    fName->setObjectName(QStringLiteral("fName"));
    // The same limit as in IsPlainViewName, which allows one first character and up to 29 more.
    fName->setMaxLength(30);
    auto *lTitle = new QLabel(QStringLiteral("Название"), this);
    fTitle = new QLineEdit(this);
    fTitle->setObjectName(QStringLiteral("fTitle"));
    g->addWidget(lName, 0, 0);
    g->addWidget(fName, 0, 1);
    g->addWidget(lTitle, 1, 0);
    g->addWidget(fTitle, 1, 1);
    v->addLayout(g);
    cbAutoLinks = new QCheckBox(QStringLiteral("Автоматически создавать связи"), this);
    cbAutoLinks->setObjectName(QStringLiteral("cbAutoLinks"));
    v->addWidget(cbAutoLinks);
    auto *o = new QHBoxLayout;
    cbOverride = new QCheckBox(QStringLiteral("Переопределить запрос"), this);
    cbOverride->setObjectName(QStringLiteral("cbOverride"));
    bSQL = NewStatToolButton(this, "bSQL", QStringLiteral("SQL"));
    o->addWidget(cbOverride);
    o->addStretch(1);
    o->addWidget(bSQL);
    v->addLayout(o);
    mSQL = NewStatScriptMemo(this, "mSQL");
    // Shows the statement in force, default or override; changes are made through the override
    // dialog, which compares the columns.
    mSQL->setReadOnly(true);
    v->addWidget(mSQL, 1);
    auto *b = new QHBoxLayout;
    cbDrop = new QCheckBox(QStringLiteral("Удалить представление"), this);
    cbDrop->setObjectName(QStringLiteral("cbDrop"));
    // Stays hidden until Bind finds the report's view described in METATABLE; execute ignores the
    // box while it is hidden.
    cbDrop->hide();
    bExecute = NewStatToolButton(this, "bExecute", QStringLiteral("Выполнить"));
    bExecute->setDefault(true);
    bCancel = NewStatToolButton(this, "bCancel", QStringLiteral("Отмена"));
    b->addWidget(cbDrop);
    b->addStretch(1);
    b->addWidget(bExecute);
    b->addWidget(bCancel);
    v->addLayout(b);

    connect(bExecute, &QPushButton::clicked, this, &TfStatView::ExecuteClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The signal is clicked and not toggled, so that setChecked in Bind and in OverrideClick
    // itself does not open the override dialog.
    connect(cbOverride, &QCheckBox::clicked, this, &TfStatView::OverrideClick);
    connect(bSQL, &QPushButton::clicked, this, &TfStatView::SQLClick);
    connect(cbDrop, &QCheckBox::toggled, this, [this] { updateControls(); });
    resize(560, 380);
}

bool TfStatView::IsPlainViewName(const QString &Name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,29}$"));
    // The pattern takes "view_1" and refuses "1view" or a name of 31 characters. The second test
    // refuses a name that SqlName would change, so the name can stand in a statement exactly as
    // typed.
    return plain.match(Name).hasMatch() && SqlName(Name) == Name;
}

void TfStatView::Bind(const TStatViewTarget &Target, const TStatViewDefinition &View)
{
    target_ = Target;
    // current_ is the view the report already has, or empty. It decides later whether a name
    // counts as a replacement, what gets dropped, and whether dropping is offered.
    current_ = View.Holder && !View.Holder->ViewName.isEmpty() ? View.Holder->ViewName.trimmed() : QString();
    fName->setText(View.Name);
    fTitle->setText(View.Title);
    cbAutoLinks->setChecked(View.AutoLinks);
    override_ = View.Overrides.join(QLatin1Char('\n'));
    // Override lines that are all blank count as no override, and the default statement is shown.
    cbOverride->setChecked(!override_.trimmed().isEmpty());
    defaultSQL_ = View.SQL;
    mSQL->setPlainText(cbOverride->isChecked() ? override_ : defaultSQL_);
    bool described = false;
    // Dropping is offered only for a view that the report names and METATABLE describes. Without a
    // connection the question is not asked and the box stays hidden.
    if (!current_.isEmpty() && target_.Access)
        statview_cpp::withQuery(target_.Access,
                                QStringLiteral("select TABLE_NAME from METATABLE where TABLE_NAME = :NAME"), current_,
                                [&described](TLightQuery &q) { described = !q.IsEmpty(); });
    cbDrop->setVisible(described);
    cbDrop->setChecked(false);
    updateControls();
}

void TfStatView::updateControls()
{
    // A view that is to be dropped needs no new name, title or statement, so those inputs are
    // disabled while the drop box is ticked.
    const bool creating = !cbDrop->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(fName), static_cast<QWidget *>(fTitle),
                       static_cast<QWidget *>(cbAutoLinks), static_cast<QWidget *>(cbOverride)})
        w->setEnabled(creating);
    bSQL->setEnabled(creating && cbOverride->isChecked());
}

TStatViewDefinition TfStatView::Result() const
{
    TStatViewDefinition view;
    // After a drop the name comes back empty and DropName is true, which tells the caller that the
    // report has no view any more.
    view.Name = dropped_ ? QString() : fName->text().trimmed();
    view.Title = fTitle->text().trimmed();
    view.AutoLinks = cbAutoLinks->isChecked();
    // The override goes back as a list of lines, the reverse of the join in Bind: "a\nb" gives the
    // two lines "a" and "b". An unticked box gives no lines, even if a text is still held.
    if (cbOverride->isChecked() && !override_.isEmpty())
        view.Overrides = override_.split(QLatin1Char('\n'));
    view.SQL = defaultSQL_;
    view.DropName = dropped_;
    return view;
}

void TfStatView::OverrideClick()
{
    // The dialog opens only when no override is held yet. Cancelling it takes the tick back.
    // Unticking keeps override_, so ticking again in the same session brings the text back without
    // a dialog.
    if (cbOverride->isChecked() && override_.trimmed().isEmpty()) {
        QString sql;
        if (!TOverrideViewSQLDialog::Edit(target_.Access, defaultSQL_, sql, this)) {
            cbOverride->setChecked(false);
        } else {
            override_ = sql;
        }
    }
    mSQL->setPlainText(cbOverride->isChecked() ? override_ : defaultSQL_);
    updateControls();
}

void TfStatView::SQLClick()
{
    if (!cbOverride->isChecked())
        return;
    // A copy is edited, so the held override and the memo change only when the dialog is accepted.
    QString sql = override_;
    if (TOverrideViewSQLDialog::Edit(target_.Access, defaultSQL_, sql, this)) {
        override_ = sql;
        mSQL->setPlainText(override_);
    }
}

bool TfStatView::isSystemTable(const QString &Name)
{
    bool system = false;
    statview_cpp::withQuery(target_.Access, QStringLiteral("select SYSTEM from METATABLE where TABLE_NAME = :NAME"),
                            Name, [&system](TLightQuery &q) {
                                // No row means that the name is not described, so it is not a
                                // system table.
                                if (q.IsEmpty())
                                    return;
                                const QString v = q.FieldByName(QStringLiteral("SYSTEM"))->AsString().trimmed();
                                // The flag is read as text and may come as "T", "1" or "True", the
                                // words in either case; other values, such as "0" or an empty
                                // field, count as false.
                                system = v.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0 ||
                                         v == QLatin1String("1") ||
                                         v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
                            });
    return system;
}

// Returns the id of the database object with this name, or 0 if there is none, and its type in
// Type. Callers can test for "V" on both servers.
int TfStatView::findObject(const QString &Name, QString &Type)
{
    int id = 0;
    Type.clear();
    // Oracle keeps its names upper-cased and calls a view "VIEW".
    const bool oracle = target_.Access->GetServerType() == 2;
    const QString sql = oracle ? QStringLiteral("select OBJECT_ID id, OBJECT_TYPE xtype from USER_OBJECTS where "
                                                "OBJECT_NAME = :NAME")
                               : QStringLiteral("select id, xtype from sysobjects where id = object_id(:NAME)");
    // The name is upper-cased for Oracle, as the comparison with OBJECT_NAME is exact. On the
    // other branch object_id resolves the name by the database's own rules.
    statview_cpp::withQuery(target_.Access, sql, oracle ? Name.toUpper() : Name, [&](TLightQuery &q) {
        if (q.IsEmpty())
            return;
        id = q.FieldByName(QStringLiteral("id"))->AsInteger();
        // xtype is a fixed two-character column in sysobjects, so a view can arrive as "V " and
        // needs the trim before it is compared.
        Type = q.FieldByName(QStringLiteral("xtype"))->AsString().trimmed().toUpper();
        if (Type == QLatin1String("VIEW"))
            Type = QStringLiteral("V");
    });
    return id;
}

void TfStatView::dropView(const QString &Name)
{
    TTableStruct view;
    view.System = true;
    view.UpgradeAction = uaDrop;
    view.TableName = Name;
    // The drop comes before the metadata reload, so that the connection's description is read from
    // the state without the view.
    view.DropInTransaction(target_.Access);
    target_.Access->ReloadTableMetadata(Name, true);
}

// Checks the input, the right and the name, saves the report, and only then changes the database.
// It returns true when the view was made or dropped, false when it stopped without an error, and
// throws when a step is refused or fails; ExecuteClick closes the window on true alone.
bool TfStatView::execute()
{
    using namespace statview_cpp;
    const QString name = fName->text().trimmed();
    const QString title = fTitle->text().trimmed();
    // isHidden tells whether the box itself was hidden, whereas isVisible would also be false
    // whenever the dialog is not on screen.
    const bool drop = !cbDrop->isHidden() && cbDrop->isChecked();
    // Name and title are needed for creating only; a drop works on current_ and ignores the name
    // edit.
    if (!drop && (name.isEmpty() || title.isEmpty())) {
        ShowInfoMessage(LC1->GetConst(1));
        return false;
    }
    TDBAccess *access = target_.Access;
    if (!access)
        RaiseDBKernelError(QStringLiteral("The view dialog has no database access."));
    // Views are objects of every user's database: only an administrator
    // makes or removes them.
    access->CheckAdministrator(LC1->GetConst(9));
    if (!drop) {
        if (!IsPlainViewName(name))
            RaiseDBKernelError(LC1->FormatConst(7, name));
        if (isSystemTable(name))
            RaiseDBKernelError(LC1->FormatConst(6, name));
        // The report's own view may be replaced without a question: with current_ "V_SALES" a
        // typed "v_sales" skips the lookup. Another name is looked up; a foreign view needs the
        // user's consent, and an object of another type is refused.
        if (name.compare(current_, Qt::CaseInsensitive) != 0) {
            QString type;
            if (findObject(name, type) != 0) {
                if (type != QLatin1String("V"))
                    RaiseDBKernelError(LC1->FormatConst(8, name));
                if (!AskYesNo(LC1->FormatConst(2, name)))
                    return false;
            }
        }
    }
    // The report is saved after the name checks and before the view is touched. A hook that
    // returns false ends the run with the database unchanged; an unset hook is skipped.
    if (target_.SaveReport && !target_.SaveReport())
        return false;
    if (drop) {
        if (!AskYesNo(LC1->FormatConst(4, current_)))
            return false;
        dropView(current_);
        // Clearing current_ and setting dropped_ together makes Result return no name and
        // ExecuteClick report a removal.
        current_.clear();
        dropped_ = true;
        title_ = title;
        return true;
    }
    TDBRequest *request = target_.Request;
    if (!request)
        RaiseDBKernelError(QStringLiteral("The view dialog has no request."));
    // Stays empty without an override, and CreateView is then called with the empty text.
    QString sql;
    if (cbOverride->isChecked() && !override_.trimmed().isEmpty()) {
        // Checked again here because the override may have come from Bind with the report's
        // definition and not have passed the dialog.
        if (!TOverrideViewSQLDialog::Check(access, defaultSQL_, override_))
            return false;
        sql = override_;
    }
    // Taken before current_ is overwritten below. It tells CreateView whether the report's own
    // view is being remade and decides whether an earlier view is left to remove.
    const bool same = name.compare(current_, Qt::CaseInsensitive) == 0;
    request->ViewName = name;
    request->ViewTitle = title;
    request->AutoCreateLinks = cbAutoLinks->isChecked();
    request->CreateView(false, sql, same);
    access->ReloadTableMetadata(name, true);
    // The new view is made first and the old one dropped second, so a failed creation throws while
    // the old view still exists. Going from V_OLD to V_NEW, V_OLD is looked up again and dropped
    // only if it is still found as a view.
    if (!same && !current_.isEmpty()) {
        // The report's earlier view goes (when it is still a view).
        QString type;
        if (findObject(current_, type) != 0 && type == QLatin1String("V"))
            dropView(current_);
    }
    current_ = name;
    title_ = title;
    return true;
}

void TfStatView::ExecuteClick()
{
    bool done = false;
    try {
        // An error is shown and leaves the window open with its inputs, and so does a false
        // result, without a message from here.
        done = execute();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return;
    }
    if (!done)
        return;
    // accept hides the window, but exec returns only after this handler has ended. The message,
    // the reload and the clearing of override_ are therefore done before the caller asks for
    // Result.
    accept();
    ShowInfoMessage(LC1->FormatConst(dropped_ ? 5 : 3, title_));
    if (target_.ReloadDefinition)
        target_.ReloadDefinition();
    if (!cbOverride->isChecked())
        override_.clear();
}

bool ShowStatViewDialog(TStatViewDefinition &View)
{
    TfStatQuery *holder = View.Holder;
    if (!holder)
        return false;
    TStatViewTarget target;
    target.Access = holder->DBAccess();
    target.Request = holder->Request;
    // Null when the holder has no designer window of this type. Saving then goes through the
    // holder to the report's own file, the reload does nothing, and the dialog has no parent.
    auto *window = dynamic_cast<TfStatQueryWindow *>(holder->Window);
    target.SaveReport = [window, holder] {
        if (window)
            return window->SaveReport();
        return holder->SaveDefinition(GetFullFileName(*holder->GetStatReport()));
    };
    target.ReloadDefinition = [window] {
        if (window)
            window->ReloadDefinition();
    };
    TfStatView dialog(window);
    dialog.Bind(target, View);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The fields are copied one by one because Result does not fill Holder; assigning the whole
    // definition would overwrite the caller's. On cancel View stays as it was.
    const TStatViewDefinition result = dialog.Result();
    View.Name = result.Name;
    View.Title = result.Title;
    View.AutoLinks = result.AutoLinks;
    View.Overrides = result.Overrides;
    View.DropName = result.DropName;
    return true;
}
