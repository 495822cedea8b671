#include "utils/log.h"

#include <iostream>
#include <mutex>

namespace Log {

void line(const std::string& text)
{
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    std::cout << text << std::endl;
}

void line(const QString& text)
{
    line(text.toStdString());
}

} // namespace Log
