#pragma once
// The data-set family in one include: fields and definitions (fields.h),
// data sets (dataset.h), data sources and links (datasource.h).

#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/fields.h"
