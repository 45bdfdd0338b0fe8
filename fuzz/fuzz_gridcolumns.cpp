// Grid column files: any bytes either load into a column collection over a
// small data set or raise the project's exception leaving the columns as
// they were; loaded columns are saved, and what they save reads back to the
// same stream.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/grid/gridcolumns.h"

#include <QtGui/QGuiApplication>

namespace fuzz_gridcolumns_cpp {

// A stub grid gives the column collection fixed fonts, colours and widths, and its dataSet pointer
// is set before any columns are built. Each run rebuilds default columns from the shared two-field
// data set, saves them as a snapshot and loads the input over them. A refused load is compared
// with that snapshot, while an accepted one is passed through a second collection and saved again.
class Grid : public TColumnGrid
{
public:
    QString GridName() const override { return QStringLiteral("Grid"); }
    TGridFont GridFont() const override { return {}; }
    TGridFont GridTitleFont() const override { return {}; }
    TColor GridColor() const override { return clWindow; }
    TColor GridFixedColor() const override { return clBtnFace; }
    bool GridReadOnly() const override { return false; }
    int DefaultColWidth() const override { return 64; }
    bool ShowTitles() const override { return true; }
    TDataSet *GridDataSet() const override { return dataSet; }
    TDataSet *dataSet = nullptr;
};

// Created on the first call and kept for the life of the process, so each input meets the same two
// fields and no rows.
TClientDataSet *dataSet()
{
    static TClientDataSet *ds = [] {
        auto *d = new TClientDataSet;
        d->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        d->FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        d->CreateDataSet();
        return d;
    }();
    return ds;
}

} // namespace fuzz_gridcolumns_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    // QGuiApplication keeps references to argc and argv, so both are static like the object
    // itself.
    static QGuiApplication *app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
    fuzz_gridcolumns_cpp::Grid grid;
    grid.dataSet = fuzz_gridcolumns_cpp::dataSet();
    TPowerDBGridColumns cols(&grid);
    cols.RebuildColumns();
    QByteArray before;
    cols.SaveToStream(before);
    try {
        cols.LoadFromStream(fuzz_support::bytes(data, size), QStringLiteral("col1.dat"));
    } catch (const Exception &) {
        QByteArray after;
        cols.SaveToStream(after);
        fuzz_support::same(after == before, "columns changed by a failed read");
        return 0;
    }
    QByteArray saved;
    cols.SaveToStream(saved);
    // This collection gets no RebuildColumns, and its load stands outside the try: a refusal of
    // our own output escapes and ends the run.
    TPowerDBGridColumns again(&grid);
    again.LoadFromStream(saved, QStringLiteral("again"));
    QByteArray resaved;
    again.SaveToStream(resaved);
    fuzz_support::same(resaved == saved, "column file");
    return 0;
}
