#include "orv_lib/stat/temptables/temptablestruct.h"

#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/dbkernel/schema/table/temptables.h"
#include "orv_lib/platform/rtl/compstreamtext.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/sysutils.h"

namespace temptablestruct_cpp {

const QString kTableClass = QStringLiteral("TTableStruct");

// The description's own version binding is not part of the text: the
// helper binds it.
void dropVersion(TStreamComponent &tree)
{
    for (qsizetype i = tree.Properties.size() - 1; i >= 0; --i)
        if (tree.Properties.at(i).Name.compare(QLatin1String("DBVersion"), Qt::CaseInsensitive) == 0)
            tree.Properties.removeAt(i);
}

} // namespace temptablestruct_cpp

QString GetTempTableNamePrefix() { return QStringLiteral("@") + QStringLiteral("TEMP_"); }

bool IsTempTableName(const QString &name, QString *message)
{
    if (name.startsWith(QLatin1Char('@')))
        return true;
    if (message)
        *message = QStringLiteral("Temporary table name must starting with '%1' prefix.").arg(QLatin1Char('@'));
    return false;
}

QString NewTempTableName(const QStringList &existing)
{
    for (int n = 1;; ++n) {
        const QString name = GetTempTableNamePrefix() + QString::number(n);
        if (!existing.contains(name, Qt::CaseInsensitive))
            return name;
    }
}

QString CheckTempTableName(const QString &name, const QString &formerName, const QStringList &existing)
{
    QString message;
    if (!IsTempTableName(name, &message))
        return message;
    if (!formerName.isEmpty() && name.compare(formerName, Qt::CaseInsensitive) == 0)
        return QString();
    if (existing.contains(name, Qt::CaseInsensitive))
        return QStringLiteral("Temporary table with name '%1' already exists.").arg(name);
    return QString();
}

TTempTableStructHelper::TTempTableStructHelper(TDBAccess *access)
    : access_(access), version_(new TDBVersion()), table_(new TTableStruct(version_))
{
    RegisterTableStructStreamClasses();
    version_->SetAccess(access);
    table_->SetDBVersion(version_);
}

TTempTableStructHelper::~TTempTableStructHelper() { delete version_; }

// A new empty description in place of the current one, so that nothing of
// an earlier text stays.
void TTempTableStructHelper::renew()
{
    delete table_;
    table_ = new TTableStruct(version_);
    table_->SetDBVersion(version_);
    text_.clear();
}

void TTempTableStructHelper::LoadStructureText(const QString &text)
{
    using namespace temptablestruct_cpp;
    if (text == text_)
        return;
    renew();
    if (text.isEmpty())
        return;
    TStreamComponent tree = ComponentStreamFromText(Cp1251::decode(HexDecodeStr(text)), kTableClass);
    if (tree.ClassName.compare(kTableClass, Qt::CaseInsensitive) != 0)
        throw EReadError(QStringLiteral("Error reading %1: not a table description (%2).").arg(kTableClass, tree.ClassName));
    dropVersion(tree);
    try {
        StreamToComponent(tree, table_, kTableClass);
    } catch (...) {
        renew();
        throw;
    }
    table_->SetDBVersion(version_);
    text_ = text;
}

QString TTempTableStructHelper::StoreStructure()
{
    table_->Indexes->Clear();
    TStreamComponent tree = ComponentToStream(table_);
    temptablestruct_cpp::dropVersion(tree);
    text_ = HexEncodeStr(ComponentStreamToText(tree));
    return text_;
}

std::unique_ptr<TTempTableProps> TTempTableStructHelper::GetTempTableProps(const QString &text)
{
    LoadStructureText(text);
    QString message;
    if (!IsTempTableName(table_->TableName, &message))
        RaiseDBKernelError(message);
    return std::make_unique<TTempTableProps>(access_, table_);
}
