#include "nukSummaryValues.h"

// The table is indexed by the enumeration; a row added or lost without its
// member would shift every value after it.
static_assert(sizeof(TnukSummaryValuesEnum) == 1);
static_assert(SummaryValueCount == 21);
static_assert(SummaryValueTable.size() == SummaryValueCount);
static_assert(SummaryValues.front() == soeDistance && SummaryValues.back() == soeHeartbeatMax);

namespace {
constexpr int countFlags(bool TnukSummaryValueInfo::*flag)
{
    int n = 0;
    for (const auto &row : SummaryValueTable)
        n += (row.*flag) ? 1 : 0;
    return n;
}
} // namespace

static_assert(countFlags(&TnukSummaryValueInfo::InBarGraph) == 16);
static_assert(countFlags(&TnukSummaryValueInfo::PerMinute) == 12);
