/*
 * Turns the four filter texts into one query description with a LIKE condition for each.
 */
#include "BreedFilter.h"

namespace hunde {

SelectStatement breedStatement(const BreedFilter &filter) {
    // Values follow the order of the placeholders, so approvalSuffix comes before group, unlike in
    // the struct.
    return SelectStatement{
        QStringLiteral("Rasse"),
        QStringLiteral("Rasse LIKE '%' || ? || '%' AND Kuerzel LIKE '%' || ? || '%' AND Widerruf LIKE '%' || ? "
                       "AND Gruppe LIKE ? || '%'"),
        QStringLiteral("Rasse"),
        {filter.name, filter.abbreviation, filter.approvalSuffix, filter.group},
    };
}

} // namespace hunde
