#pragma once
// The colour dialog of the report settings: the platform's colour dialog
// whose custom colours are kept in the program folder's
// "ColorsSchema.ini" (section "CustomColors", the lines ColorA to ColorP
// with the colours in hexadecimal $00BBGGRR).

#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/rgen_lib/settings/inifont.h"

#include <QtWidgets/QColorDialog>

class TOrvColorDialog : public QColorDialog
{
    Q_OBJECT
public:
    explicit TOrvColorDialog(QWidget *parent = nullptr);

    // The folder of the file (the program's folder at creation).
    QString Folder;
    // The file's name in Folder; nothing is read or written when empty.
    QString ConfigFileName = QStringLiteral("ColorsSchema.ini");
    // The custom colours as name=value lines.
    TStringList CustomColors;
    // The colour the dialog starts from and, after OK, the one chosen.
    TRptColor Color = 0;

    QString FileName() const;
    // The lines of the file replace CustomColors and fill the dialog's
    // custom colour slots (failures ignored).
    void LoadCustomColors();
    // The dialog's custom colour slots become CustomColors and are written
    // to the file (failures ignored).
    void SaveCustomColors();
    // Loads the custom colours, runs the dialog and, on OK, takes the
    // chosen colour and saves the custom colours; true on OK.
    bool Execute();

    // The slot names of the platform dialog's custom colours: "ColorA" to
    // "ColorP".
    static QString SlotName(int index);
};

// Colours of the settings ($00BBGGRR, or a system colour) and of Qt.
QColor RptColorToQColor(TRptColor color);
TRptColor QColorToRptColor(const QColor &color);
