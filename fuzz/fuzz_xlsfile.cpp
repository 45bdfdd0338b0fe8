// Workbook files over arbitrary input: a compound file (or a bare BIFF
// stream) read into a book.  Damage must come out as EF1Book or
// ECompoundFile; a book that was read is written and read again and keeps
// its sheets and cell values.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/sheet/compoundfile.h"
#include "orv_lib/platform/sheet/xlsfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz_support::bytes(data, size);
    TF1BookNew book;
    try {
        if (CompoundFile::HasSignature(input))
            XlsFile::Read(input, book);
        else
            XlsFile::ReadStream(input, book);
    } catch (const EF1Book &) {
        return 0;
    } catch (const ECompoundFile &) {
        return 0;
    }
    QByteArray again;
    try {
        again = XlsFile::Write(book);
    } catch (const EF1Book &) {
        return 0; // more formats than the file format holds
    }
    TF1BookNew copy;
    XlsFile::Read(again, copy);
    fuzz_support::same(copy.NumSheets() == book.NumSheets(), "sheets");
    for (int s = 1; s <= book.NumSheets(); ++s) {
        book.SetSheet(s);
        copy.SetSheet(s);
        // Colours outside the palette may merge a format into the default
        // one, so the copy's extent can only be smaller.
        fuzz_support::same(copy.LastRow() <= book.LastRow() && copy.LastCol() <= book.LastCol(), "extent");
        const TF1Sheet &sheet = book.SheetData(s);
        for (size_t r = 0; r < sheet.Rows.size(); ++r)
            for (size_t c = 0; c < sheet.Rows[r].Cells.size(); ++c)
                if (sheet.Rows[r].Cells[c].Type() != F1TypeEmpty)
                    fuzz_support::same(copy.Entry(int(r + 1), int(c + 1)) == book.Entry(int(r + 1), int(c + 1)),
                                       "cell");
    }
    return 0;
}
