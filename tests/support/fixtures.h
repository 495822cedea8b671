/*
 * Builds filled-in model objects for tests to use as they are or alter. Each call returns a new
 * object, so changing one leaves others untouched. A leak and a project agree on units, unit cost
 * and operating hours, and only the project id ties them.
 */
#pragma once

#include <memory>
#include <string>

#include "models/leak.h"
#include "models/project.h"

inline std::shared_ptr<Leak> makeLeak(const std::string& id, const std::string& projectId)
{
    auto leak = std::make_shared<Leak>();
    leak->id = id;
    leak->project_id = projectId;
    leak->create_at = "1652345678";
    leak->update_at = "1652345678";
    leak->tag = "T-" + id;
    leak->location = "Hall 1";
    leak->grp = "Line A";
    leak->distance = 3.0;
    leak->pressure = 6.5;
    leak->sound_level = 42;
    leak->leakage_grade = 2;
    leak->calculate_loss = 10;
    /* Fits the values around it: 10 l/min is 0.6 m3/h, 5256 m3 in 8760 hours, which at 25.0 per
       1000 m3 costs 131.4. */
    leak->calculate_costs = 131.4;
    leak->image1_url = "images/" + id + "_1.jpg";
    leak->distance_unit = "cm";
    leak->currency_unit = "EUR";
    leak->flow_unit = "l/min";
    leak->pressure_unit = "bar";
    leak->volume_unit = "1000m3";
    leak->cost_per_unit = 25.0;
    leak->operating_hour_per_year = 8760;
    return leak;
}

inline std::shared_ptr<Project> makeProject(const std::string& id, const std::string& name = "Plant")
{
    auto project = std::make_shared<Project>();
    project->id = id;
    project->create_at = "1652345678";
    /* 86400 above create_at, so mixing up the two fields shows. */
    project->update_at = "1652432078";
    project->name = name;
    project->distance_unit = "cm";
    project->currency_unit = "EUR";
    project->flow_unit = "l/min";
    project->pressure_unit = "bar";
    project->volume_unit = "1000m3";
    project->cost_per_unit = 25;
    project->operating_hour_per_year = 8760;
    return project;
}
