#pragma once

#include <optional>
#include <string>

#include "models/column_type.h"
#include "models/json_value.h"

// Where the repair of a leak stands. A leak without a stored repair is open.
enum class RepairStatus { Open, Assigned, Repaired, Verified, Deferred };
inline constexpr int kRepairStatusCount = 5;

// "open", "assigned", "repaired", "verified", "deferred": the texts stored and typed on the
// command line, the same in every language.
const char* repairStatusText(RepairStatus status);
// The status a stored or typed text names; nothing for any other text.
std::optional<RepairStatus> repairStatusOf(const std::string& text);
// Repaired and verified leaks no longer lose air: their yearly costs are savings.
inline bool isFixed(RepairStatus status)
{
    return status == RepairStatus::Repaired || status == RepairStatus::Verified;
}

// The repair of one leak, in a table of the application's own beside the leak table; its id is
// the leak's id.
struct LeakRepair {
    static constexpr const char* kName = "leak_repair";

    std::string id;
    std::string project_id;
    std::string status;
    std::string assignee;
    std::string due_date; // YYYY-MM-DD, or empty
    std::string note;
    std::optional<double> repair_cost; // in the project's currency
    std::string update_at;             // whole seconds since 1970, as the leak's own stamps

    RepairStatus repairStatus() const { return repairStatusOf(status).value_or(RepairStatus::Open); }

    static LeakRepair fromJson(const Json& map);
    Json toJson() const;

    template <class Visit> static void fields(Visit&& f)
    {
        f("id", &LeakRepair::id, ColumnType::Text);
        f("project_id", &LeakRepair::project_id, ColumnType::Text);
        f("status", &LeakRepair::status, ColumnType::Text);
        f("assignee", &LeakRepair::assignee, ColumnType::Text);
        f("due_date", &LeakRepair::due_date, ColumnType::Text);
        f("note", &LeakRepair::note, ColumnType::Text);
        f("repair_cost", &LeakRepair::repair_cost, ColumnType::Real);
        f("update_at", &LeakRepair::update_at, ColumnType::Text);
    }
};

// One change of a leak's repair: what it became, who changed it, when, and why.
struct RepairEvent {
    static constexpr const char* kName = "leak_repair_history";

    std::string id; // a UUID
    std::string leak_id;
    std::string project_id;
    std::string status;
    std::string changed_by;
    std::string changed_at; // whole seconds since 1970
    std::string note;

    static RepairEvent fromJson(const Json& map);
    Json toJson() const;

    template <class Visit> static void fields(Visit&& f)
    {
        f("id", &RepairEvent::id, ColumnType::Text);
        f("leak_id", &RepairEvent::leak_id, ColumnType::Text);
        f("project_id", &RepairEvent::project_id, ColumnType::Text);
        f("status", &RepairEvent::status, ColumnType::Text);
        f("changed_by", &RepairEvent::changed_by, ColumnType::Text);
        f("changed_at", &RepairEvent::changed_at, ColumnType::Text);
        f("note", &RepairEvent::note, ColumnType::Text);
    }
};
