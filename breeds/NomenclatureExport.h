#pragma once

#include <QString>

namespace hunde {

class Query;

// Writes the current row's FCI nomenclature document (column "Nomen") to
// <programFolder>/temp/Nomenklatur_FCI_<FCI as text, made safe>.pdf and returns that path, for the desktop to open.
//
// Both columns are looked up before anything touches the disk, and the file is created (replacing one of the same
// name) before the document is read, so a file the viewer still holds fails before any reading. On a shared "temp",
// a link of that name, or a file of another user, fails the creation instead of being followed or replaced. The
// document is streamed in pieces and never held whole. A NULL document or no current row gives an empty file. The
// folder "temp" is never created.
//
// Throws Failure: the query's field-not-found message; "Unable to create file "<path>": <the system's text>";
// "Stream write error"; or the data layer's "SQL Error: ..." when the document cannot be read. After a failed write
// or read no half-written file is left behind.
QString exportNomenclature(const Query &query, const QString &programFolder);

// The text as one part of a file name: path separators, control characters (NUL included) and the characters that
// Windows forbids in names (< > : " | ? *) each become "_", so the text can neither leave the folder nor name another
// file than the one meant; anything else, ordinary FCI numbers among it, stays as it is.
QString safeFileNamePart(const QString &text);

} // namespace hunde
