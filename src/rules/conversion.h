#pragma once

#include <optional>

#include <QLocale>
#include <QString>

#include "models/leak.h"
#include "models/project.h"

// A cost as typed read as a number: a plain decimal number (a sign, digits, one ".", an exponent),
// blanks around it allowed. A decimal comma does not read.
std::optional<double> readCost(const QString& text);
// A figure of our own fields (repair cost, energy figures): as readCost, and where `locale` writes
// numbers with a decimal comma, "45,50" as well (a single comma and no point; "1.234,50" stays
// refused, as its meaning depends on the reader).
std::optional<double> readLocalNumber(const QString& text, const QLocale& locale = QLocale::system());

// Whether the leaks must follow a change of the project: a unit, the currency, the cost or the
// hours differ (a cost that is not a number counts as different). Name and note do not count.
bool needUpdateLeak(const Project& newProject, const Project& oldProject);

// Brings the leak onto the project's settings, in place: pressure, flow and distance converted
// into the project's units, the cost per unit into its volume unit, and the yearly cost computed
// again unless flow unit, cost per unit and hours already are the project's. Gives the leak.
Leak& convertLeak(Leak& leak, const Project& project);
