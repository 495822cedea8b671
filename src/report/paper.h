#pragma once

#include <optional>
#include <string>

// The paper the documents are printed on. Offices in the United States and Canada use US Letter,
// everyone else A4; the report on A4 is the one the service engineers know.
enum class Paper { A4, Letter };

struct PaperSize {
    double width = 0; // points
    double height = 0;
};
PaperSize paperSize(Paper paper);

// "a4" or "letter", as the command line and the stored setting spell them.
std::string paperName(Paper paper);
// The paper of such a name, in any case; nothing for another text.
std::optional<Paper> paperOf(const std::string& name);

// The paper of a locale ("en_US.UTF-8"): Letter for the United States and Canada (their English
// and French alike), A4 elsewhere and for "C".
Paper paperOfLocale(const std::string& name);
// The system's paper, from the locale the C library takes paper sizes from: LC_ALL, else
// LC_PAPER, else LANG.
Paper defaultPaper();
