// The DATABASE step 61072: the diagnosis classification CIM10 imported from
// the Paradox table CIM10.DB of the database folder, parents before their
// children, codes the database holds already left as they are.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/platform/data/paradoxtable.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSet>

namespace steps_61072_cpp {

// A code trimmed and upper-cased; a double code ("A01-A01.9") is cut to its
// first three characters.
QString NormalizeCimCode(const QString &Code)
{
    QString c = Code.trimmed().toUpper();
    if (c.size() > 6 && QStringView(c).mid(0, 3) == QStringView(c).mid(4, 3))
        c.truncate(3);
    return c;
}

const char *const Levels[] = {"LEVEL1", "LEVEL2", "LEVEL3", "LEVEL4", "LEVEL5", "LEVEL6", "LEVEL7", "LEVEL8"};

// The import of the rows of the Paradox table into the database table,
// loaded by key (ById) and seen by code through a cloned cursor (ByCode).
class TCimImport
{
public:
    TCimImport(const TParadoxTable &Source, TDBCache &ById, TDBCache &ByCode)
        : source_(Source), byId_(ById), byCode_(ByCode)
    {
        id_ = field(QStringLiteral("ID"));
        code_ = field(QStringLiteral("CODE"));
        description_ = field(QStringLiteral("Description"));
        parent_ = field(QStringLiteral("Parent"));
    }

    // Imports the row unless its normalized code is in the database table.
    void ImportCimCode(int Row)
    {
        const QString code = NormalizeCimCode(source_.Value(Row, code_).toString());
        if (byCode_.FindKey({code}))
            return;
        QVariant levels[8];
        const int parentId = source_.Value(Row, parent_).toInt();
        if (parentId > 0) {
            const int parent = source_.FindKey(parentId);
            if (parent < 0)
                throw Exception(QStringLiteral("ParadoxTable CIM10.DB, Parent record not found by ParentID"));
            const QString parentCode = NormalizeCimCode(source_.Value(parent, code_).toString());
            if (!byCode_.FindKey({parentCode})) {
                // A parent met again on the chain being imported is a loop
                // of the file: the chain would never end.
                if (chain_.contains(parent))
                    throw Exception(QStringLiteral("ParadoxTable CIM10.DB, Parent record not found by ParentID "
                                                   "(a loop of parents at ID %1)")
                                        .arg(source_.Value(Row, id_).toInt()));
                chain_.insert(Row);
                ImportCimCode(parent);
                chain_.remove(Row);
                // The parent just appended, under the code view.
                byCode_.FindKey({parentCode});
            }
            if ((byCode_.Eof() && byCode_.Bof()) ||
                byCode_.FieldByName(QStringLiteral("CODE"))->AsString().compare(parentCode, Qt::CaseInsensitive) != 0)
                throw Exception(QStringLiteral("DatabaseTable CIM10, Parent record not found by CODE"));
            for (int i = 0; i < 8; ++i)
                levels[i] = byCode_.FieldByName(QLatin1String(Levels[i]))->Value();
        }
        byId_.Append();
        byId_.FieldByName(QStringLiteral("CODE"))->SetValue(code);
        byId_.FieldByName(QStringLiteral("Description"))->SetValue(source_.Value(Row, description_));
        for (int i = 0; i < 8; ++i)
            if (!levels[i].isNull() && levels[i].toInt() > 0)
                byId_.FieldByName(QLatin1String(Levels[i]))->SetValue(levels[i]);
        byId_.Post();
    }

private:
    int field(const QString &Name) const
    {
        const int i = source_.FieldIndex(Name);
        if (i < 0)
            throw EParadoxTable(QStringLiteral("Paradox table %1: no field %2").arg(source_.FileName(), Name));
        return i;
    }

    const TParadoxTable &source_;
    TDBCache &byId_;
    TDBCache &byCode_;
    int id_ = -1, code_ = -1, description_ = -1, parent_ = -1;
    QSet<int> chain_; // rows whose import waits for their parent
};

void SetVersion61072(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    const QString folder = dm.DatabaseFolder();
    const QString file = folder.isEmpty() ? QString() : orvwin::LocalPath(folder + QStringLiteral("CIM10.DB"));
    if (file.isEmpty() || !QFileInfo(file).isFile())
        throw Exception(QStringLiteral("PdxTable CIM10.DB not found in DataBase directory"));
    TParadoxTable source = TParadoxTable::Open(file);
    source.SetIndexFieldName(QStringLiteral("ID"));

    TDBCache byId;
    byId.SetRequest(dm.DBR());
    byId.CachedUpdates = false;
    TStepHelpers::LoadWholeRange(&byId, QStringLiteral("CIM10"), QStringLiteral("CIM10_ID"), {0}, {2147483647});
    byId.SetIndexFieldNames(QStringLiteral("CIM10_ID"));
    TDBCache byCode;
    byCode.CloneCursor(&byId, true);
    byCode.SetIndexFieldNames(QStringLiteral("CODE"));

    TCimImport import(source, byId, byCode);
    access->InTransaction([&] {
        for (int row = 0; row < source.RecordCount(); ++row)
            import.ImportCimCode(row);
    });
}

const TStepEntry Entries[] = {
    {"SetVersion61072", &SetVersion61072, {60116}},
};

} // namespace steps_61072_cpp

extern const TStepTable Steps61072 = StepTable("steps_61072.cpp", steps_61072_cpp::Entries);
