#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "models/customer.h"
#include "models/leak.h"
#include "models/leak_repair.h"
#include "models/project.h"
#include "models/project_energy.h"
#include "models/service_company.h"
#include "pdf/pdf_layout.h"
#include "report/paper.h"
#include "report/pdf_quor_api.h"
#include "report/report_labels.h"

class AppLocalizations;

// The work order: the leaks still to be repaired, costliest first, for the crew that repairs
// them. A header with the project, its customer, the date and the totals; a Pareto chart of the
// costliest leaks; one table row per leak with its repair and an empty column to sign off.

// Its captions in one language.
struct WorkOrderLabels {
    std::string title;     // "Work Order"
    std::string project;   // "Project Name"
    std::string customer;  // "Customer"
    std::string date;      // "Date"
    std::string statuses;  // "Repair statuses"
    std::string leakCount; // "Leaks to repair"
    std::string losses;    // "Losses of these leaks"
    std::string costs;     // "Costs/year of these leaks"
    std::string energy;    // "Energy/year of these leaks"
    std::string co2;       // "CO2/year of these leaks"
    std::string noLeaks;
    // The table's columns; "%1" in loss and cost stands for the unit.
    std::string rank, tag, location, group, grade, loss, cost, cumulative, status, assignee, dueDate, signOff;
    std::string notes, repairNote; // "Notes", and the caption of the repair's note in that column
    // The table's heading when the statuses listed are all still to repair (leakCount), all
    // repaired or verified, or some of each.
    std::string leaksFixed, leaksListed;
    // The chart: its title, its caption when it shows the first %1 of %2 leaks, when it shows all
    // %1, and its share axis.
    std::string chart, chartTop, chartAll, chartShare;
    std::string page, of;                                    // the footer: "Page 3 of 7"
    std::array<std::string, kRepairStatusCount> statusNames; // indexed by RepairStatus
};
WorkOrderLabels workOrderLabels(const AppLocalizations& l10n);

// A leak of the work order with its repair (an open one where none is stored).
struct WorkOrderLeak {
    std::shared_ptr<const Leak> leak;
    LeakRepair repair;
};

struct WorkOrderInputs {
    WorkOrderLabels labels;
    Project project;
    ProjectEnergy energy; // the project's energy figures, for the header's energy and CO2 totals
    Customer customer;
    ServiceCompany company;
    std::vector<RepairStatus> statuses; // the statuses the leaks were chosen by, as the header names them
    std::vector<WorkOrderLeak> leaks;   // the chosen leaks, in any order
    std::string date;                   // the day it is made, "2021-06-01"
    QString logoPath;                   // the service company's logo file (may be missing)
    ReportAccessTexts access;           // the PDF's language and the logo's alternative text
    Paper paper = Paper::A4;            // turned to landscape
};

// One line of the table.
struct WorkOrderRow {
    int rank = 0; // from 1
    const WorkOrderLeak* item = nullptr;
    // The yearly costs of this leak and of those above it, in percent of the listed leaks' costs;
    // negative when they cost nothing at all.
    double cumulativeShare = 0;
};

namespace WorkOrder {

// The chart shows this many leaks at most: the rest of a long list would be bars too thin to see,
// and the line of the shares tells how much they make up.
inline constexpr std::size_t kChartBars = 20;

// The leaks by yearly cost, highest first; leaks of equal cost keep their order.
std::vector<WorkOrderRow> rows(const std::vector<WorkOrderLeak>& leaks);

// Lays the work order out and writes it through `sink`; gives the page count. Throws as
// PdfQuorApi::generate does. The PDF's title is the work order's title and the project's name,
// its author the service company, its creator QUOR and its version, its language the labels'.
int generate(const WorkOrderInputs& inputs, const ReportAssets& assets,
    const std::function<void(const char* data, std::size_t size)>& sink, const pdf::WriteObserver& observer = {});

} // namespace WorkOrder
