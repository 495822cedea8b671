#pragma once

#include <array>
#include <optional>
#include <string>
#include <unordered_map>

#include <QString>

#include "rules/form.h"
#include "rules/leak_filter.h"

// What the project screen keeps while it is open, shared by its panels and the report command.
// Nothing of it is stored; reopening a project starts again from these initial values.
struct ProjectDetailState {
    std::string projectId;
    // The project's media folder, found once when the screen opens.
    QString mediaFolder;

    // The report's selection: the select-all box and each leak's box, by leak id.
    bool printAllLeaks = true;
    std::unordered_map<std::string, bool> printSelection;

    // Units chosen in the settings panel; once chosen they win over the project's stored units for
    // as long as the screen lives.
    std::optional<std::string> selectedFlowUnit;
    std::optional<std::string> selectedPressureUnit;
    std::optional<std::string> selectedVolumeUnit;
    // A price that followed a change of the volume unit: the text the cost field was given, and
    // the price and volume unit it was converted from. While the field still shows that text, the
    // save takes the exact conversion, not the rounded text.
    struct ConvertedCost {
        QString text;
        double from = 0;
        std::string fromUnit;
    };
    std::optional<ConvertedCost> convertedCost;

    // What the user typed into a leak's Location, Group and Note and has not lost: by leak id, only
    // for the fields edited. It lives here, not in the leak's panel, because panels are made only
    // for the leaks in view and are reused for others.
    struct LeakForm {
        std::optional<QString> location;
        std::optional<QString> group;
        std::optional<QString> note;
        // The stored text each field showed when the user began to edit it.
        FormStarts<kLeakFieldCount> began;
    };
    std::unordered_map<std::string, LeakForm> leakForms;

    // The same for a leak's repair row: the fields typed into and not saved, and the messages of
    // its last save whose checks failed.
    struct RepairEdit {
        std::array<std::optional<QString>, kRepairFieldCount> typed;
        RepairForm messages;
        // The stored text each field showed when the user began to edit it.
        FormStarts<kRepairFieldCount> began;
    };
    std::unordered_map<std::string, RepairEdit> repairEdits;

    // What the leak list shows of the leaks.
    LeakFilter leakFilter;
};
