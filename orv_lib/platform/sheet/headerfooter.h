#pragma once
// Page header and footer texts of a sheet's print settings: codes &L, &C and
// &R open the left, centre and right parts; &P is the page number, &N the
// number of pages, &D the date, &T the time, &A the sheet's name, &F the
// book's file name and && an ampersand; &"name" sets the font, &<points> its
// size (one blank after the number only ends it) and &B, &I, &U, &S switch
// bold, italic, underline and strike-out.  Text before any part code is the
// centre part's.  Each part starts in the sheet's default font.

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <vector>

struct TF1HeaderFooterRun {
    QString Text;
    QString FontName; // empty: the default font
    int FontSize = 0; // points; 0: the default size
    bool Bold = false, Italic = false, Underline = false, Strikeout = false;
};

struct TF1HeaderFooterParts {
    std::vector<TF1HeaderFooterRun> Left, Center, Right;
};

struct TF1HeaderFooterContext {
    int Page = 1, Pages = 1;
    QString SheetName, FileName;
    QDateTime Now;
};

TF1HeaderFooterParts ParseHeaderFooter(const QString &codes, const TF1HeaderFooterContext &context);
