#include "orv_lib/stat/ui/descr/resdescr.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/resources/resources.h"
#include "orv_lib/stat/resources/restypes.h"
#include "orv_lib/stat/ui/descr/resdescredit.h"

#include <QtWidgets/QApplication>

namespace resdescr_cpp {

const QString &editRight()
{
    static const QString r = QStringLiteral("dskCanEditDescriptionResource");
    return r;
}

// The statistic reports' editor: the entries become attributes.
class TStatEditor : public IStatDescriptionEditor
{
public:
    void AddEntry(const QString &Resource, const QString &Description, const QString &Text) override
    {
        attributes_->Add(Resource, Description, Text);
    }
    void Execute(int ResType, const QString &FileName) override
    {
        ShowResourceDescriptionEditor(QApplication::activeWindow(), ResType, FileName, attributes_);
    }

private:
    IResDescriptionAttributesPtr attributes_ = NewResDescriptionAttributes();
};

} // namespace resdescr_cpp

// ------------------------------------------------------------- attributes

TResDescriptionAttributes::TResDescriptionAttributes() : data_(std::make_unique<TClientDataSet>(nullptr))
{
    data_->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    data_->FieldDefs().Add(QStringLiteral("NAME"), ftString, 255);
    data_->FieldDefs().Add(QStringLiteral("TITLE"), ftString, 255);
    data_->FieldDefs().Add(QStringLiteral("DESCRIPTION"), ftString, 500);
    data_->CreateDataSet();
    data_->FieldByName(QStringLiteral("ID"))->SetVisible(false);
    TField *name = data_->FieldByName(QStringLiteral("NAME"));
    name->SetDisplayWidth(20);
    name->SetDisplayLabel(QString::fromUtf8("Имя"));
    TField *title = data_->FieldByName(QStringLiteral("TITLE"));
    title->SetDisplayWidth(100);
    title->SetDisplayLabel(QString::fromUtf8("Наименование"));
    data_->FieldByName(QStringLiteral("DESCRIPTION"))->SetDisplayLabel(QString::fromUtf8("Описание"));
}

TResDescriptionAttributes::~TResDescriptionAttributes() = default;

int TResDescriptionAttributes::GetCount() const { return data_->RecordCount(); }

QString TResDescriptionAttributes::column(int Id, const char *Field) const
{
    // Read without moving the current row, which the editor's grid shows.
    QString value;
    const int rec = data_->RecNo();
    data_->DisableControls();
    for (int i = 1; i <= data_->RecordCount(); ++i) {
        data_->SetRecNo(i);
        if (data_->FieldByName(QStringLiteral("ID"))->AsInteger() == Id) {
            value = data_->FieldByName(QLatin1String(Field))->AsString();
            break;
        }
    }
    if (rec > 0)
        data_->SetRecNo(rec);
    data_->EnableControls();
    return value;
}

QString TResDescriptionAttributes::GetName(int Id) const { return column(Id, "NAME"); }
QString TResDescriptionAttributes::GetTitle(int Id) const { return column(Id, "TITLE"); }
QString TResDescriptionAttributes::GetDescription(int Id) const { return column(Id, "DESCRIPTION"); }

int TResDescriptionAttributes::Add(const QString &Name, const QString &Title, const QString &Description)
{
    const int id = data_->RecordCount() + 1;
    data_->Append();
    data_->FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
    data_->FieldByName(QStringLiteral("NAME"))->SetAsString(Name);
    data_->FieldByName(QStringLiteral("TITLE"))->SetAsString(Title);
    data_->FieldByName(QStringLiteral("DESCRIPTION"))->SetAsString(Description);
    data_->Post();
    return id;
}

TDataSet *TResDescriptionAttributes::GetDataSet() { return data_.get(); }

// ------------------------------------------------------ entry operations

bool CanEditDescriptionResource()
{
    const IRTValuePtr v = FindUserRight(resdescr_cpp::editRight());
    return v && v->AsBoolean();
}

IResDescriptionAttributesPtr NewResDescriptionAttributes() { return std::make_shared<TResDescriptionAttributes>(); }

bool ShowResourceDescriptionEditor(QWidget *Owner, int Type, const QString &Code,
                                   const IResDescriptionAttributesPtr &Attributes)
{
    return EditResourceDescription(Owner, Resources().FindResourceByCode(Type, Code), Attributes);
}

bool EditResourceDescription(QWidget *Owner, TResourceInfo *Resource, const IResDescriptionAttributesPtr &Attributes)
{
    if (!GetUserRight(resdescr_cpp::editRight())->AsBoolean()) {
        const TformResDescriptionEdit::TRightsErrorDialog &refuse = TformResDescriptionEdit::RightsErrorDialog();
        refuse(resdescr_cpp::editRight());
        return false;
    }
    const std::unique_ptr<TformResDescriptionEdit> form(CreateForm<TformResDescriptionEdit>(Owner));
    if (!Resource) {
        OrvMessageDlg(form->LC1->GetConstByName(QStringLiteral("cNoRes")), mtInformation,
                      {GetMsgDlgButtonCaption(mbOK)}, 0);
        return false;
    }
    const int id = Resource->Id.isValid() && !Resource->Id.isNull() ? Resource->Id.toInt() : 0;
    if (id < 1)
        throw EResDescrError(QStringLiteral("Resource error. ID = ") + QString::number(id));
    form->SetResource(Resource);
    form->SetupWindow();
    form->LoadDescriptions();
    form->OpenModificationData();
    form->SetAttributes(Attributes);
    form->setWindowTitle(form->windowTitle() + QStringLiteral(" ([") + GetResTypeCode(Resource->Type)
                         + QStringLiteral("] ") + Resource->Code + QLatin1Char(')'));
    if (form->ShowModal() != TformResDescriptionEdit::mrOK)
        return false;
    form->SaveDescriptions();
    return true;
}

std::unique_ptr<IStatDescriptionEditor> MakeStatResDescriptionEditor()
{
    return std::make_unique<resdescr_cpp::TStatEditor>();
}
