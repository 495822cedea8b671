#pragma once

#include <exception>
#include <string>

#include "commands/dialogs.h"
#include "utils/log.h"

// Closes the progress dialog a command opened, exactly once, also when the command ends by an
// exception.
class ProgressScope {
public:
    explicit ProgressScope(Dialogs& dialogs)
        : m_dialogs(dialogs)
    {
    }
    ~ProgressScope()
    {
        try {
            m_dialogs.progressEnd();
        } catch (const std::exception& e) {
            Log::line(std::string("exception ") + e.what());
        }
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    Dialogs& m_dialogs;
};
