/*
 * Makes a default-constructed workbook on the heap and hands it out.
 */
#include "orv_lib/rgen_lib/book/f1write.h"

std::unique_ptr<TF1BookNew> CreateFormulaOneBook()
{
    return std::make_unique<TF1BookNew>();
}
