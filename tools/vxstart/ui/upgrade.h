#pragma once
// The launcher's procedure: bring the work folder up to date from the
// upgrade folder (mask lists and item actions of the upgrade configuration,
// the built-in masks, the copy window per file), reinstall the cache service,
// start UPGRADE.EXE, tell the user what was updated, start the client, and
// apply DeleteFileList.cfg.

#include "tools/vxstart/launcherconfig.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

// False (after an error box with text 9) when the launcher runs from a
// folder named UPGRADE.
bool CheckStartFolder();
void RunUpgradeAndStart();

// Reads VARNODEX.INI (created with its defaults when missing) and sets the
// folders.  Always true.
bool ReadClientIni();
QString GetUpgradeCongfigFileName();
void ProcessUpgradeConfig(const QString &fileName);
// 0 nothing to do, 1 copied, 2 failed.
int TryCopy(int position, const QString &relativeSource, const QString &destSubfolder);
void SelfRename();
void DeleteOldCopies(const QString &target);

// The lists of the current run (for tests of the pieces).
struct TUpgradeLists {
    QStringList Updated, Failed, Masks, Copies;
};
TUpgradeLists &UpgradeLists();

// The launcher's answers without a user (VXSTART_SILENT set): every message
// box is written to the launcher log and to the standard error stream with
// its default button, and that button is the answer.
void InstallLauncherSilentDialog();
