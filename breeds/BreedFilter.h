#pragma once

#include "data/SelectStatement.h"

#include <QString>

namespace hunde {

// What the breed list is narrowed to; every text empty lists every breed.
struct BreedFilter {
    QString name;           // the breed name contains it
    QString abbreviation;   // the abbreviation contains it
    QString group;          // the group begins with it
    QString approvalSuffix; // the approval flag ends with it: empty, "N" or "Y"
};

// All columns of Rasse matching the filter, by name. The texts are bound parameters and the patterns are formed
// inside the statement, so no typed character changes the statement, while "%" and "_" keep their LIKE meaning.
SelectStatement breedStatement(const BreedFilter &filter);

} // namespace hunde
