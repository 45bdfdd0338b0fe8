#pragma once
// Walking the model files of one report in a folder (kind 0: ".rpt"
// models, 1: ".vts" workbook templates), and copying them to another
// report's name.

#include <QtCore/QString>

#include <functional>

class TReportModelFilesWalker
{
public:
    virtual ~TReportModelFilesWalker() = default;
    QString CurrentFile;
    QString BaseName;
    std::function<void(const QString &FullFileName)> OnFile;

    // Every file of Folder with the kind's extension that is a model of
    // the report file ReportFileName goes to OnFile when set, else to
    // FileFound.
    void Walk(const QString &Folder, const QString &ReportFileName, int Kind);
    void WalkWithHandler(const QString &Folder, const QString &ReportFileName,
                         const std::function<void(const QString &)> &Handler, int Kind);

protected:
    virtual void FileFound() = 0;
};

class TCopyReportModelFilesWalker : public TReportModelFilesWalker
{
public:
    QString TargetFolder;
    QString NewBaseName;
    // The models of OldFileName in SourceFolder copied into TargetFolder
    // under the base name of NewFileName: the same number where that file
    // is free, else the first free number from 1.  A failing copy raises
    // the system's error; models copied before stay.
    void CopyModels(const QString &SourceFolder, const QString &TargetFolder, int Kind, const QString &NewFileName,
                    const QString &OldFileName);

protected:
    void FileFound() override;
};
