#pragma once
// Statement helpers the stores share on top of the SQLite wrapper.

#include <string_view>

#include "common/sqlite.h"

namespace kivo {

// Runs one statement with its parameters bound in order to the end; answers the rows it changed.
template <class... Values>
SqlResult<int> execute(Database& db, std::string_view sql, const Values&... values) {
    auto stmt = db.prepare(sql);
    if (!stmt) return err(stmt.error());
    if (auto bound = stmt->bind_all(values...); !bound) return err(bound.error());
    for (;;) {
        auto outcome = stmt->step();
        if (!outcome) return err(outcome.error());
        if (*outcome == StepOutcome::done) return db.changes();
    }
}

// Steps through the rows, calling read() on each, and stops quietly at a failed step: the
// tolerant listings answer the rows read so far.
template <class Read>
void read_rows_tolerantly(Statement& stmt, Read&& read) {
    for (;;) {
        auto outcome = stmt.step();
        if (!outcome || *outcome == StepOutcome::done) return;
        read();
    }
}

}  // namespace kivo
