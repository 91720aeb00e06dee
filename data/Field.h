#pragma once

#include "FieldType.h"

#include <QString>

namespace hunde {

// A column of an open query's result. A copy stays safe to hold across re-runs: it names the result it came from,
// and the query refuses it once that result is gone instead of reading another result's column.
struct Field {
    QString name;
    QString declaredType;
    FieldType type;
    int index = 0;         // position in the result, from 0
    bool onDemand = false; // blob column read for one row at a time, by row id
    quint64 result = 0;    // the result this field belongs to; 0 for none
};

} // namespace hunde
