// A screenshot of the rights editor of a role over the clinic's role schema
// on a stand-in record, for a look by eye on a display (for example under
// xvfb-run):
//   rtedit_shots <folder>
// writes rtedit.png: the role in edit mode with a branch expanded, a right
// of an access level selected and its in-place editor open over the value
// cell.  Prints what it checked.
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/proto/ui/rights/rteditform.h"
#include "orv_lib/rights/ui/rtdomain.h"
#include "orv_lib/rights/ui/rtedit.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTreeWidget>

namespace rtedit_shots_cpp {

// The stand-in has no settings tables: the editor runs without formulas.
class TShotRole : public TfrmRTRole
{
    ORV_COMPONENT_CLASS(TShotRole, TfrmRTRole)
public:
    explicit TShotRole(QWidget *Owner = nullptr) : TfrmRTRole(Owner) {}
    void LoadFormulas() override {}
};

void prepare(TDBAccess &access)
{
    shotsupport::CreateMetaTables(access);
    access.ExecSQL(QStringLiteral("create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE varchar(30), "
                                  "DATA image)"));
    access.ExecSQL(QStringLiteral("insert into RT_ROLE(RT_ROLE_ID, CODE) values (1, 'Registry')"));
    shotsupport::DescribeTable(access, QStringLiteral("RT_ROLE"),
                               {{"RT_ROLE_ID", dtInteger}, {"CODE", dtString}, {"DATA", dtBlob}});
    access.LoadMetadata();
}

int shot(TDBAccess &access, const QString &file, QTextStream &out)
{
    std::unique_ptr<TShotRole> editor(CreateForm<TShotRole>(nullptr));
    shotsupport::SelectAll(editor->EditRequest, access, QStringLiteral("RT_ROLE"), true);
    editor->EditRequest->SetDBAccess(&access);
    editor->OpenRecord(dsEdit, 1);
    editor->resize(820, 520);
    editor->move(40, 40);
    editor->show();
    if (!QTest::qWaitForWindowExposed(editor.get()))
        return 1;
    // The first group with a group of access levels below it.
    TRTSchema *schema = editor->Schema();
    QString right;
    for (int pos = 0; pos < schema->Count() && right.isEmpty(); ++pos) {
        IRTItemPtr item = schema->ItemAt(pos);
        if (item->HasValue() && item->Level() >= 2 && item->ValueClass()->InheritsFrom(TRTEnumVal::ClassType()))
            right = item->Name();
    }
    editor->GotoRight(right);
    QApplication::processEvents();
    auto *combo = editor->ActiveEditor() ? editor->ActiveEditor()->GetEditControl()->findChild<QComboBox *>() : nullptr;
    if (combo)
        combo->showPopup();
    QApplication::processEvents();
    out << file << ": rights " << schema->Count() << ", top nodes " << editor->treeV->topLevelItemCount()
        << ", right " << right << " at row " << editor->Grid->currentRow() << " of " << editor->Grid->rowCount()
        << ", editor " << (editor->ActiveEditor() ? editor->ActiveEditor()->ClassName() : QStringLiteral("none"))
        << ", control shown " << (combo && combo->isVisible()) << ", value "
        << editor->ValueTextOf(editor->CurrentPosition()) << "\n";
    shotsupport::GrabScreen(file);
    const bool ok = combo && combo->isVisible() && editor->Mode() == dsEdit;
    editor.reset();
    return ok ? 0 : 2;
}

} // namespace rtedit_shots_cpp

int main(int argc, char **argv)
{
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::ProgramFolder);
    shotsupport::TShotDatabase db(QStringLiteral("rteditshot"));
    rtedit_shots_cpp::prepare(db.Access());
    RegisterFormClass<rtedit_shots_cpp::TShotRole>();
    return rtedit_shots_cpp::shot(db.Access(), program.File(QStringLiteral("rtedit.png")), program.Out);
}
