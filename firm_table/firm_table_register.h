#pragma once

#include "case_register/location.h"
#include "firm_table/firm_table_model.h"
#include "firm_table/firm_table_window.h"
#include "tables/computed_table.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// Criteria 2 and 4 of a table's firms read from the register of cases on a
// thread of its own, with a connection of its own: the firms the register
// holds are read once (Register::for_each_firm) and each row's ИНН looked
// up among them.
struct FirmTableWindow::RegisterReading {
    case_register::Location location;
    std::shared_ptr<const tables::ComputedTable> table;
    // Set by the window: the reading stops as soon as it can.
    std::atomic<bool> cancel{false};
    // For each row of the table; null when the reading failed or stopped.
    std::shared_ptr<std::vector<PeriodAnswers>> answers;
    // Why the register could not be read; empty when it was.
    std::string error;

    // Runs on the reading's thread: nothing here touches a window.
    void run();
};
