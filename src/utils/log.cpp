/*
 * Sends lines through one mutex-guarded function to the stream an atomic flag picks at each write.
 */
#include "utils/log.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace Log {

namespace {

std::atomic<bool> standardError { false };

} // namespace

void line(const std::string& text)
{
    // Created on first use, so logging works during static initialisation.
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    (standardError ? std::cerr : std::cout) << text << std::endl;
}

void line(const QString& text)
{
    line(text.toStdString());
}

void toStandardError()
{
    standardError = true;
}

} // namespace Log
