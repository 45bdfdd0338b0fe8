#pragma once
// The configuration tree's shared resources: its image lists and its
// localized captions (names and default texts below; a language file may
// replace the texts).  Created on first use, freed by FreeCfgResources.
//
// The images are held as QImage here; the widgets make icons of them.  The
// 16x16 list of the tree and the pictures of the dialog's tool bars that
// the configuration dialog uses are drawn by this program; the other
// pictures of the toolbar and history lists are still empty.

#include "orv_lib/common/core/classreg.h"

#include <QtCore/QList>
#include <QtGui/QImage>

class TLC;

// A list of equally sized images.
class TCfgImageList : public TComponent
{
    Q_OBJECT
public:
    TCfgImageList(QObject *owner, int width, int height, int count);
    int Width, Height, Count;
    // The image at Index: drawn, or transparent when none was drawn.
    QImage Image(int Index) const;
    void SetImage(int Index, const QImage &Image);

private:
    QList<QImage> images_;
};

// The colour map of the configuration controls (Windows colour values;
// negative for the system colours).
struct TCfgColorMap {
    static constexpr int clBtnHighlight = -0x7FFFFFEC; // system colour 20
    static constexpr int clBlack = 0;
    int HighlightColor = clBtnHighlight;
    int UnusedColor = 14673125;
    int SelectedColor = 16639193;
    int SelectedFontColor = clBlack;
};

class TCfgResources : public TDataModule
{
    ORV_COMPONENT_CLASS(TCfgResources, TDataModule)
public:
    explicit TCfgResources(QObject *owner = nullptr);

    // 16x16, 19 images; the configuration controls use 0 (closed group),
    // 1 (open group), 5 (group value mark), 13 and 14 (unchecked and
    // checked box).
    TCfgImageList *Images;
    TCfgColorMap ColorMap;
    // 24x24, 62 images each: the configuration dialog's toolbars.
    TCfgImageList *imToolE, *imTooltD, *imToolH;
    TCfgImageList *TreeNodeButtons;                 // 11x15, 3 images
    TCfgImageList *HistoryImages, *HistoryHotImages; // 28x28, 3 images each
    TLC *RightsCaptions;
    TLC *CfgCaptions;
};

TCfgResources *GetCfgResources();
void FreeCfgResources();
// A configuration caption of RightsCaptions by name ("DuplicateNodeName",
// "Name", "Value", ...); the name itself when there is none.
QString CfgCaption(const QString &Name);
