#pragma once
// Edit properties with a "..." button (folder paths), intervals, colours and
// fonts.
//
// Intervals are minutes as a fractional number written with ".", shown in
// minutes ("1.5 min") or, with UnitIndex 1, in whole seconds ("90 sec");
// typed seconds are stored as minutes.

#include "orv_lib/proto/config/cfgcontrols.h"

#include <functional>

// Edited in a box whose "..." button calls Execute.
class TButtonEditProps : public TEditProps
{
public:
    using TEditProps::TEditProps;
    virtual void Execute(TCfgLink *Link) = 0;
};

// The folder dialog the folder paths use: a title and the folder to start
// at; true and the chosen folder on OK.  Installed by the widgets library
// (InstallCfgFolderDialog); without one Execute does nothing.
using TCfgFolderDialog = std::function<bool(const QString &Title, QString &Folder)>;
void SetCfgFolderDialog(const TCfgFolderDialog &Dialog);

// A folder path; the "..." button opens the folder dialog "Select
// directory" at the pending text, and the chosen folder becomes it.
class TDirPathEditProps : public TButtonEditProps
{
    ORV_EDIT_PROPS_KIND(TDirPathEditProps)
    using TButtonEditProps::TButtonEditProps;
    void Execute(TCfgLink *Link) override;
};

class TIntervalEditProps : public TEditProps
{
    ORV_EDIT_PROPS_KIND(TIntervalEditProps)
    // UnitCaptions from the configuration captions "Minutes" and "Seconds".
    explicit TIntervalEditProps(const QString &Caption = QString());
    TEditProps *Clone(const QString &NewCaption) const override;
    // "UnitIndex=" when UnitIndex > 0.
    void WriteAttributes(TCfgNode *Node, QStringList &Lines, TCfgStorer *Storer) const override;
    void ReadAttributes(TCfgNode *Node, const QStringList &Lines, TCfgStorer *Storer) override;

    // The value as shown: "<minutes> min", or "<seconds> sec" with the
    // seconds rounded to a whole number.  EConvertError for a value that is
    // no number.
    QString IntervalText(const QString &Value) const;
    // Typed text in the unit (minutes or seconds) as the value in minutes.
    // EConvertError for text that is no number.
    QString ValueFromTyped(const QString &Typed) const;

    // 0 minutes, 1 seconds.
    int UnitIndex = 0;
    QStringList UnitCaptions;
};

// A colour as a decimal integer.
class TDialogColorEditProps : public TEditProps
{
    ORV_EDIT_PROPS_KIND(TDialogColorEditProps)
    using TEditProps::TEditProps;
};

// A font text (cfgcontrols.h).
class TDialogFontEditProps : public TEditProps
{
    ORV_EDIT_PROPS_KIND(TDialogFontEditProps)
    using TEditProps::TEditProps;
};
