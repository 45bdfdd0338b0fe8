// The files of clinical records: the image and letter files that the
// database lists for given record ids, hashed one by one.
#include "tools/sign/hashexports.h"

#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/platform/win/sharemode.h"
#include "tools/sign/fileshash.h"

#include <QtCore/QFileInfo>

namespace dazdata_cpp {

// The record ids of a list: each comma-separated item a decimal integer,
// blanks around it allowed.  False for any other item.
bool parseIds(const char *list, QList<int> &ids)
{
    // A null list succeeds with no ids, which lets a caller give only one of the two lists. An
    // empty text fails, because splitting it yields one empty item that is no number. "1, 2" gives
    // 1 and 2, while "1,,2" fails.
    ids.clear();
    if (!list)
        return true;
    for (const QString &item : QString::fromLocal8Bit(list).split(QLatin1Char(','))) {
        bool ok = false;
        const int id = item.trimmed().toInt(&ok, 10);
        if (!ok)
            return false;
        ids << id;
    }
    return true;
}

// Keeps a folder that already ends in a backslash from getting a second one before the file name.
QString withBackslash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('\\')) ? folder : folder + QLatin1Char('\\');
}

// The data module of the record files: the connection, one query for the
// images and one for the letters, the base path and the paths they give.
class TdmData
{
public:
    // One closing backslash is cut from the base path because the code that builds the folders
    // adds its own, so "D:\Daz\" is kept as "D:\Daz".
    TdmData(const QString &connectionString, const QString &basePath)
        : basePath_(basePath.endsWith(QLatin1Char('\\')) ? basePath.chopped(1) : basePath)
    {
        connection_.LoginPrompt = false;
        connection_.SetConnectionString(connectionString);
        images_.SetConnection(&connection_);
        letters_.SetConnection(&connection_);
    }
    // Closes the connection also when a query throws before the explicit Close is reached.
    ~TdmData() { connection_.Close(); }

    void Open() { connection_.Open(); }
    void Close() { connection_.Close(); }
    // The outer join keeps an image whose disk entry is missing. Its row comes back with a null
    // physical_path and gets the default folder. An inner join would drop the row, and the count
    // check in GetHashDazData would then fail. Rows come in id order, not in the order of the
    // caller's list.
    QStringList ImagePaths(const QList<int> &ids)
    {
        return paths(images_,
                     QStringLiteral("select t.FileName, vd.physical_path from images t "
                                    "left outer join virtual_disks vd on vd.virtual_disks_id = t.virtual_disks_id "
                                    "where t.Images_ID in (%1) order by t.Images_ID"),
                     QStringLiteral("IMAGES"), ids);
    }
    QStringList LetterPaths(const QList<int> &ids)
    {
        return paths(letters_,
                     QStringLiteral("select t.FileName, vd.physical_path from Letters t "
                                    "left outer join virtual_disks vd on vd.virtual_disks_id = t.virtual_disks_id "
                                    "where t.Letters_ID in (%1) order by t.Letters_ID"),
                     QStringLiteral("LETTERS"), ids);
    }

private:
    // The ids travel as parameters: only their markers go into the text.
    QStringList paths(TADOQuery &q, const QString &select, const QString &defaultFolder, const QList<int> &ids)
    {
        // The ids 7 and 9 become the markers ":ID0, :ID1", and the loop below binds the values
        // under the same names. The list must not be empty, as "in ()" is not valid SQL;
        // GetHashDazData skips the query in that case.
        QStringList markers;
        for (int i = 0; i < ids.size(); ++i)
            markers << QStringLiteral(":ID%1").arg(i);
        q.SetSQLText(select.arg(markers.join(QStringLiteral(", "))));
        for (int i = 0; i < ids.size(); ++i) {
            TParameter &p = q.Parameters().ParamByName(QStringLiteral("ID%1").arg(i));
            p.DataType = TDbType::Integer;
            p.Value = ids[i];
        }
        QStringList out;
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const TField *nameField = q.FieldByName(QStringLiteral("FileName"));
            const QString physical = q.FieldByName(QStringLiteral("physical_path"))->AsString();
            QString folder = physical;
            // Only the first placeholder is replaced, in upper or lower case; 10 is its length
            // with the brackets. With the base path "D:\Daz", "[BasePath]\Img" becomes
            // "D:\Daz\Img". A path without it is used as it stands.
            const int at = folder.indexOf(QLatin1String("[BASEPATH]"), 0, Qt::CaseInsensitive);
            if (at >= 0)
                folder.replace(at, 10, basePath_);
            if (physical.isEmpty())
                folder = basePath_ + QLatin1Char('\\') + defaultFolder;
            // A null file name still adds an empty entry, so the number of paths keeps matching
            // the number of rows. The empty path then makes hashFileInBlocks throw, which fails
            // the whole call instead of silently leaving out a record.
            out << (nameField->IsNull() ? QString() : withBackslash(folder) + nameField->AsString());
        }
        q.Close();
        return out;
    }

    QString basePath_;
    // Declared before the queries, which point to it, so that it is destroyed after them.
    TADOConnection connection_;
    TADOQuery images_;
    TADOQuery letters_;
};

QByteArray hashFileInBlocks(quint32 algId, const QString &windowsPath)
{
    // Read while writers are denied, in blocks of 8192 bytes.
    orvwin::TShareFile f;
    const QString local = orvwin::LocalPath(windowsPath);
    // The empty path that stands for a missing file name is refused here, on the path as it came
    // from the database.
    if (windowsPath.isEmpty() || !QFileInfo(local).isFile() || f.OpenReadDenyWrite(local) != orvwin::TOpenResult::Ok)
        throw ECryptoError(QStringLiteral("The file cannot be read"));
    auto hash = orvcrypto::CreateHash(algId);
    for (;;) {
        const QByteArray block = f.Read(8192);
        if (block.isEmpty())
            break;
        hash->Update(block.constData(), size_t(block.size()));
    }
    // An empty block ends the loop at the end of the file and also after a failed read. Without
    // this check a read error would pass off the hash of a partial file as the whole.
    if (f.LastError() != 0)
        throw ECryptoError(QStringLiteral("The file cannot be read"));
    return hash->Final();
}

} // namespace dazdata_cpp

SIGN_EXPORT SIGNSTATUS GetHashDazData(int32_t HashType, const char *ConnectionString, const char *BasePath,
                                      const char *ImageIDs, const char *LetterIDs, TFilesHash **Files, SIGNBOOL *Ok)
{
    // Kept outside the lambdas so that the second one can free a block that was only partly
    // filled.
    TFilesHash *block = nullptr;
    return signlib::Guard(
        [&] {
            *Ok = 0;
            *Files = nullptr;
            if (!ConnectionString || !BasePath || (!ImageIDs && !LetterIDs))
                return;
            const QString basePath = signlib::FromText(BasePath);
            if (!QFileInfo(orvwin::LocalPath(basePath)).isDir())
                return;
            QList<int> imageIds, letterIds;
            if (!dazdata_cpp::parseIds(ImageIDs, imageIds) || !dazdata_cpp::parseIds(LetterIDs, letterIds))
                return;
            QStringList paths;
            {
                // The inner scope ends the database work before any file is read, so the
                // connection is not held open during the hashing.
                dazdata_cpp::TdmData dm(signlib::FromText(ConnectionString), basePath);
                dm.Open();
                const QStringList images = imageIds.isEmpty() ? QStringList() : dm.ImagePaths(imageIds);
                const QStringList letters = letterIds.isEmpty() ? QStringList() : dm.LetterPaths(letterIds);
                dm.Close();
                // Every id must give exactly one row. An unknown id gives none, and an id listed
                // twice gives only one row for two ids, so both cases fail the call.
                if (images.size() != imageIds.size() || letters.size() != letterIds.size())
                    return;
                // Images come before letters, each group in ascending id order. The overall hash
                // depends on this order.
                paths = images + letters;
            }
            const quint32 algId = orvcrypto::HashTypeAlgId(uint8_t(HashType));
            block = signlib::AllocFilesHash(int(paths.size()));
            if (!block)
                return;
            for (int i = 0; i < paths.size(); ++i) {
                // The entry keeps the path as built from the database, not the local path that the
                // file is opened under.
                block->Items[i].FileName = signlib::HeapText(signlib::ToText(paths[i]));
                if (!signlib::Assign(&block->Items[i].Hash, dazdata_cpp::hashFileInBlocks(algId, paths[i])))
                    throw ECryptoError(QStringLiteral("Out of memory"));
            }
            if (!signlib::Assign(&block->Hash, signlib::OverallHash(algId, block)))
                throw ECryptoError(QStringLiteral("Out of memory"));
            *Files = block;
            // The caller owns the block from here on; clearing the pointer keeps the second lambda
            // from freeing it.
            block = nullptr;
            *Ok = 1;
        },
        [&] {
            signlib::FreeFilesHashBlock(block);
            *Files = nullptr;
            *Ok = 0;
        });
}
