#include "orv_lib/stat/ui/descr/resdescrhistory.h"

#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/messaging/ui/dbrichedit2.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/stat/resources/restypes.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace resdescrhistory_cpp {

struct TRow {
    int Type = 0;
    QString Description;
    TDateTime Date = 0;
    QString User;
};

void addColumn(TPowerDBGrid *Grid, const char *Field, const QString &Title, int Width)
{
    TColumn *c = Grid->Columns()->Add();
    c->SetFieldName(QLatin1String(Field));
    c->SetFieldID(QLatin1String(Field));
    c->Title()->SetCaption(Title);
    c->SetWidth(Width);
}

} // namespace resdescrhistory_cpp

TfResDescrHistory::TfResDescrHistory(QWidget *Owner) : TorvCustomForm(Owner)
{
    using resdescrhistory_cpp::addColumn;
    setObjectName(QStringLiteral("fResDescrHistory"));
    setWindowTitle(QString::fromUtf8("Изменение описания ресурса"));
    setWindowFlag(Qt::Window);
    resize(640, 520);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    pType = new QWidget(this);
    pType->setObjectName(QStringLiteral("pType"));
    auto *types = new QHBoxLayout(pType);
    types->setContentsMargins(4, 2, 4, 2);
    rbCurrentTab = new QRadioButton(pType);
    rbCurrentTab->setObjectName(QStringLiteral("rbCurrentTab"));
    rbAll = new QRadioButton(QString::fromUtf8("Вся история"), pType);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    types->addWidget(rbCurrentTab);
    types->addWidget(rbAll);
    types->addStretch(1);
    layout->addWidget(pType);
    connect(rbAll, &QRadioButton::clicked, this, [this] { rbAllClick(); });
    connect(rbCurrentTab, &QRadioButton::clicked, this, [this] { rbCurrentTabClick(); });

    CHist = new TClientDataSet(this);
    CHist->setObjectName(QStringLiteral("CHist"));
    CHist->FieldDefs().Add(QStringLiteral("Id"), ftInteger);
    CHist->FieldDefs().Add(QStringLiteral("DESCRIPTION_TYPE"), ftInteger);
    CHist->FieldDefs().Add(QStringLiteral("sType"), ftString, 100);
    CHist->FieldDefs().Add(QStringLiteral("UPDATE_DATE"), ftDateTime);
    CHist->FieldDefs().Add(QStringLiteral("UPDATE_USER"), ftString, 100);
    CHist->FieldDefs().Add(QStringLiteral("sDescr"), ftMemo);
    CHist->CreateDataSet();
    CHist->FieldByName(QStringLiteral("UPDATE_DATE"))->SetDisplayFormat(QStringLiteral("dd.mm.yyyy hh:nn"));
    DS = new TDataSource(this);
    DS->setObjectName(QStringLiteral("DS"));
    DS->SetDataSet(CHist);

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Grid = new TPowerDBGrid(Splitter);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetOptions(Grid->Options() & ~GridOpts(dgEditing, dgAllowAppend, dgAllowDelete));
    addColumn(Grid, "UPDATE_DATE", QString::fromUtf8("Дата изменения"), 130);
    addColumn(Grid, "sType", QString::fromUtf8("Тип описания"), 160);
    addColumn(Grid, "UPDATE_USER", QString::fromUtf8("Пользователь"), 160);
    Grid->SetDataSource(DS);
    fDescription = new TDBRichEdit2(Splitter);
    fDescription->setObjectName(QStringLiteral("fDescription"));
    fDescription->SetReadOnly(true);
    fDescription->SetDataSource(DS);
    fDescription->SetDataField(QStringLiteral("sDescr"));
    Splitter->addWidget(Grid);
    Splitter->addWidget(fDescription);
    Splitter->setSizes({180, 320});
    layout->addWidget(Splitter, 1);
}

TfResDescrHistory::~TfResDescrHistory()
{
    fDescription->SetDataSource(nullptr);
    Grid->SetDataSource(nullptr);
}

void TfResDescrHistory::Init(TDBAccess *Access, const TUserNameFunc &UserName, int ResourceId, bool Maker)
{
    access_ = Access;
    userName_ = UserName;
    resourceId_ = ResourceId;
    maker_ = Maker;
}

QString TfResDescrHistory::HistorySql() const
{
    const QString filter = QStringLiteral("WHERE (RES_DESCRIPTIONS.RESOURCE_ID = %1)").arg(resourceId_);
    const QString notMaker = QStringLiteral(" and not(RES_DESCRIPTIONS.DESCRIPTION_TYPE in (%1, %2))")
                                 .arg(QString::number(0), QString::number(1));
    QStringList sql;
    sql << QStringLiteral("/* TfResDescrHistory.QryHist */")
        // The database's audit gives a history row its creator, which is the
        // user who replaced the text, and no modification of its own.
        << QStringLiteral("SELECT HIS.RES_DESCRIPTIONS_HIS_ID as HIS_ID, RES_DESCRIPTIONS.DESCRIPTION_TYPE, "
                          "HIS.DESCRIPTION, coalesce(HIS.KRN_MODIFY_USER_ID, HIS.KRN_CREATE_USER_ID) as UPDATE_USER, "
                          "HIS.UPDATE_DATE, HIS.KRN_MODIFY_DATE, HIS.KRN_MODIFY_USER_ID")
        << QStringLiteral("FROM RES_DESCRIPTIONS_HIS HIS")
        << QStringLiteral("JOIN RES_DESCRIPTIONS ON RES_DESCRIPTIONS.RES_DESCRIPTIONS_ID = HIS.RES_DESCRIPTIONS_ID")
        << filter;
    if (!maker_)
        sql << notMaker;
    sql << QStringLiteral("UNION ")
        // A text never replaced was last changed when it was created.
        << QStringLiteral("SELECT 0 as HIS_ID, DESCRIPTION_TYPE, DESCRIPTION, KRN_CREATE_USER_ID as UPDATE_USER, "
                          "KRN_CREATE_DATE as UPDATE_DATE, coalesce(KRN_MODIFY_DATE, KRN_CREATE_DATE), "
                          "coalesce(KRN_MODIFY_USER_ID, KRN_CREATE_USER_ID)")
        << QStringLiteral("FROM RES_DESCRIPTIONS") << filter;
    if (!maker_)
        sql << notMaker;
    sql << QStringLiteral("order by DESCRIPTION_TYPE, HIS_ID");
    return sql.join(QStringLiteral("\r\n"));
}

void TfResDescrHistory::load()
{
    using resdescrhistory_cpp::TRow;
    const auto userOf = [this](TField *Field) {
        return Field->IsNull() || !userName_ ? QString() : userName_(Field->AsInteger());
    };
    const auto dateOf = [](TField *Field) { return Field->IsNull() ? TDateTime(0) : Field->AsDateTime(); };
    QList<TRow> rows;
    {
        TLightQuery q;
        q.SetAccess(access_);
        q.ParamCheck = false;
        q.SetSQL(HistorySql());
        q.Open();
        TDateTime carriedDate = 0;
        QString carriedUser;
        for (; !q.Eof(); q.Next()) {
            TRow row;
            row.Type = q.FieldByName(QStringLiteral("DESCRIPTION_TYPE"))->AsInteger();
            row.Description = q.FieldByName(QStringLiteral("DESCRIPTION"))->AsString();
            if (row.Type == 0 && !row.Description.isEmpty())
                row.Description = UnscrambleFromHex(row.Description);
            if (q.FieldByName(QStringLiteral("HIS_ID"))->AsInteger() == 0) {
                row.Date = dateOf(q.FieldByName(QStringLiteral("KRN_MODIFY_DATE")));
                row.User = userOf(q.FieldByName(QStringLiteral("KRN_MODIFY_USER_ID")));
            } else {
                row.Date = carriedDate;
                row.User = carriedUser;
            }
            carriedDate = dateOf(q.FieldByName(QStringLiteral("UPDATE_DATE")));
            carriedUser = userOf(q.FieldByName(QStringLiteral("UPDATE_USER")));
            rows << row;
        }
    }
    // Newest first; rows of one date keep the statement's order.
    QList<int> order;
    for (int i = 0; i < rows.size(); ++i)
        order << i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rows[a].Date > rows[b].Date; });
    CHist->DisableControls();
    for (int i : order) {
        const TRow &row = rows.at(i);
        CHist->Append();
        CHist->FieldByName(QStringLiteral("Id"))->SetAsInteger(i + 1);
        CHist->FieldByName(QStringLiteral("DESCRIPTION_TYPE"))->SetAsInteger(row.Type);
        CHist->FieldByName(QStringLiteral("sType"))->SetAsString(GetResDescriptionCaption(row.Type));
        if (row.Date != 0)
            CHist->FieldByName(QStringLiteral("UPDATE_DATE"))->SetAsDateTime(row.Date);
        CHist->FieldByName(QStringLiteral("UPDATE_USER"))->SetAsString(row.User);
        CHist->FieldByName(QStringLiteral("sDescr"))->SetAsString(row.Description);
        CHist->Post();
    }
    CHist->First();
    CHist->EnableControls();
    loaded_ = true;
}

void TfResDescrHistory::applyFilter()
{
    CHist->SetFiltered(false);
    CHist->SetFilterText(QStringLiteral("DESCRIPTION_TYPE = ") + QString::number(type_));
    CHist->SetFiltered(!all_);
    CHist->First();
}

void TfResDescrHistory::setButtons()
{
    settingButtons_ = true;
    rbCurrentTab->setText(GetResDescriptionCaption(type_));
    (all_ ? rbAll : rbCurrentTab)->setChecked(true);
    settingButtons_ = false;
}

void TfResDescrHistory::ShowFor(int Type, bool All)
{
    type_ = Type;
    all_ = All;
    if (!loaded_)
        load();
    applyFilter();
    setButtons();
    show();
    raise();
}

void TfResDescrHistory::SetDescriptionType(int Type)
{
    type_ = Type;
    setButtons();
    if (!all_ && isVisible())
        applyFilter();
}

void TfResDescrHistory::rbAllClick()
{
    if (settingButtons_ || all_)
        return;
    all_ = true;
    applyFilter();
}

void TfResDescrHistory::rbCurrentTabClick()
{
    if (settingButtons_ || !all_)
        return;
    all_ = false;
    applyFilter();
}
