#pragma once

#include <QString>

namespace hunde {

class Query;

// Writes the current row's FCI nomenclature document (column "Nomen") to
// <programFolder>/temp/Nomenklatur_FCI_<FCI made safe by safeFileNamePart>.pdf and returns that path. The folder
// "temp" must exist. A NULL document or no current row gives an empty file. A link, or another user's file, of that
// name is never followed or replaced.
//
// Throws Failure: the query's field-not-found message; "Unable to create file "<path>": <the system's text>";
// "Stream write error"; or the data layer's "SQL Error: ...". A failure leaves no half-written file behind.
QString exportNomenclature(const Query &query, const QString &programFolder);

// The text as one part of a file name: path separators, control characters and the characters Windows forbids in
// names (< > : " | ? *) each become "_"; everything else stays.
QString safeFileNamePart(const QString &text);

} // namespace hunde
