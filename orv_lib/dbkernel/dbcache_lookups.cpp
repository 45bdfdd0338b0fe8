// Calculated lookup fields of a cached data set.
#include "orv_lib/dbkernel/dbcache.h"

void TDBCache::AttachCalcLookups() {}

void TDBCache::RecomputeCalcLookups() {}

QList<TCalcLookupEntry> TDBCache::CalcLookupEntries() const { return {}; }

void TDBCache::AddCalcLookup(const QString &field, const QString &descriptor)
{
    (void)field;
    (void)descriptor;
}

void TDBCache::OnLookupSourceChange(TField *field) { (void)field; }

void TDBCache::ComputeCalcLookup(const TCalcLookupEntry &entry) { (void)entry; }
