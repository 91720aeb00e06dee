#pragma once

#include "FieldType.h"

#include <QString>

namespace hunde {

// A column of an open query's result.
struct Field {
    QString name;
    QString declaredType;
    FieldType type;
    int index = 0;         // position in the result, from 0
    bool onDemand = false; // blob column read for one row at a time, by row id
};

} // namespace hunde
