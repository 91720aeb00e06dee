#pragma once

class QWidget;

namespace hunde {

// Asks before a row is deleted: "Confirmation" / "Delete record?" with "OK" (default) and "Cancel" (also Esc and the
// close box). True for OK. The navigator and the grid ask with this one dialog.
bool confirmDelete(QWidget *parent);

// Asks, when closing could not write a pending change: "Confirmation" / "The change could not be saved. Close and
// discard it?" with "OK" and "Cancel" (default, also Esc and the close box). True for OK.
bool confirmDiscard(QWidget *parent);

} // namespace hunde
