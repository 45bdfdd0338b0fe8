#pragma once
// The language files beside the program: the main file of a language (the
// program file with the language code as extension), one file per module
// (<module>_<code>.LNG), the dictionary (Dictionary.<code>) and the list of
// items excluded from translation (excluded.lng).  8-bit text in the
// language's code page (Windows-1251 for Russian, Windows-1252 for French),
// CR LF line ends, no byte-order mark.

#include "orv_lib/common/lang/langstore.h"

#include <QtCore/QFile>

class TLangFileTools
{
public:
    // Folder empty: the program folder.
    static QString GetLangFileName(const QString &code, const QString &folder = QString());
    static QString GetModuleFileName(const QString &module, const QString &code, const QString &folder = QString());
    // The module names of the files "*_<code>.LNG" of the folder.
    static QStringList ListModules(const QString &code, const QString &folder = QString());
    static QString GetDictionaryFileName(const QString &code, const QString &folder = QString());
    static QString GetExcludedFileName(const QString &folder = QString());
    // True when a form class was found.  Plain lines: Class.Key=Text; the
    // older quoted form "if (F='..." is read too.
    static bool ParseLine(const QString &line, QString &formClass, QString &itemKey, QString &text);
    static QString SystemBeginMarker() { return QStringLiteral("[SYSTEM_BEGIN]"); }
    static QString SystemEndMarker() { return QStringLiteral("[SYSTEM_END]"); }
};

QString GetMainLangFileName(const QString &code);
QString GetModuleLangFileName(const QString &module, const QString &code);
QStringList ListLangModules(const QString &code);
QString GetDictionaryFileName(const QString &code);
QString GetExcludedFileName();
bool ParseLangLine(const QString &line, QString &formClass, QString &itemKey, QString &text);

// Reads excluded.lng into list when it exists.
void LoadExcludedListFile(TQStringList *list);

// The 8-bit code pages of the language files.
QString DecodeLangBytes(const QByteArray &bytes, int codePage);
QByteArray EncodeLangText(const QString &text, int codePage);
// Lines of a file (CR LF, LF or CR ends); empty for a missing file.
QStringList ReadLangFileLines(const QString &fileName, int codePage);

// Several files written line by line, each opened (created or emptied) at
// its first line.
class TMultyFileWriter : public TObject
{
public:
    explicit TMultyFileWriter(int codePage) : codePage_(codePage) {}
    ~TMultyFileWriter() override;
    void WriteLine(const QString &fileName, const QString &line);
    // Creates or empties the file without writing a line.
    void Touch(const QString &fileName);
    bool HasFile(const QString &fileName) const;
    void CloseAll();

private:
    QFile *fileOf(const QString &fileName);
    int codePage_;
    QList<QFile *> files_;
};
