#pragma once

#include "data/DataSource.h"
#include "data/Guard.h"
#include "data/Query.h"

#include <utility>

namespace hunde {

// Ties a data-aware control to the current row of a source's query, leaving the query it followed before. The
// control refreshes itself on a new or closed result, another current row or state (refresh(false)), and when the
// current row's values change in memory or it is first bound (refresh(true)). Failures end in the refresh.
// Returns the query now followed.
template <class Control, class Refresh>
Query *bindToCurrentRow(Control *control, Query *previous, DataSource *source, Refresh refresh) {
    if (previous)
        QObject::disconnect(previous, nullptr, control, nullptr);
    Query *query = source ? source->query() : nullptr;
    if (query) {
        auto follow = [refresh] { guarded([&] { refresh(false); }); };
        QObject::connect(query, &Query::resultChanged, control, follow);
        QObject::connect(query, &Query::currentRowChanged, control, follow);
        QObject::connect(query, &Query::stateChanged, control, follow);
        // The same row with other values: edited, posted or cancelled in memory.
        QObject::connect(query, &Query::rowChanged, control, [query, refresh](int row) {
            if (row == query->currentRow())
                guarded([&] { refresh(true); });
        });
    }
    guarded([&] { refresh(true); });
    return query;
}

} // namespace hunde
