#pragma once
// The data module every grid operator makes for itself: the pictures of
// the search-mode combos (one per operator of the text, number and date
// lists, 19 x 12), the operator's texts and the template data set of a
// filter description row.

#include "orv_lib/common/core/classreg.h"

class TCfgImageList;
class TLC;
class TOrvClientDataSet;

class TdmGridOperator : public TDataModule
{
    ORV_COMPONENT_CLASS(TdmGridOperator, TDataModule)
public:
    explicit TdmGridOperator(QObject *owner = nullptr);

    static constexpr int ImageWidth = 19, ImageHeight = 12;

    // Text operators: starts with, contains, ends with, equal, empty,
    // filled.
    TCfgImageList *ImgStrLstCombo;
    // Number operators: equal, less, greater, empty, filled.
    TCfgImageList *ImgNumLstCombo;
    // Date operators: equal, not equal, greater, less, empty, filled.
    TCfgImageList *ImgDateLstCombo;
    TLC *LC1;
    // Filtered, case-insensitive; its fields are the structure of a filter
    // description row.
    TOrvClientDataSet *TFlt;

    // LC1's texts by number (1 to 14).
    static QStringList DefaultTexts();
};

// Registers the class with the component translator (start-up).
void RegisterGridOperatorModule();
