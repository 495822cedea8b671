#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The suites run with LC_NUMERIC set to a locale that writes a decimal comma (see the CMake
// files), so every number the program writes or reads is tested as a German system runs it. The
// application object has already taken the locale from the environment; when that locale is not
// installed the C library silently stays with "C" and every such test would pass for nothing, so
// the run fails instead (scripts/dev.sh makes the locale on a fresh machine).
inline bool numericLocaleAsAsked()
{
    const char* asked = std::getenv("LC_NUMERIC");
    if (asked == nullptr || *asked == '\0')
        return true;
    const char* active = std::setlocale(LC_NUMERIC, nullptr);
    const char* point = std::localeconv()->decimal_point;
    if (active != nullptr && std::strcmp(active, asked) == 0 && std::strcmp(point, ",") == 0)
        return true;
    std::fprintf(stderr,
        "LC_NUMERIC=%s is not in effect (active: %s, decimal point \"%s\"): the locale is missing on this "
        "machine; scripts/dev.sh generates it (localedef -i de_DE -f UTF-8 de_DE.UTF-8)\n",
        asked, active ? active : "none", point);
    return false;
}
