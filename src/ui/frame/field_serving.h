#pragma once

#include <QString>

// The field page served from the window: started and stopped from "Field access…", serving while
// the window runs.
class FieldServing {
public:
    virtual ~FieldServing() = default;
    virtual bool serving() const = 0;
    // Starts on `listen` ("127.0.0.1:8765", "0.0.0.0:8765"); gives the reason it could not, or an
    // empty text.
    virtual QString start(const QString& listen) = 0;
    virtual void stop() = 0;
    // Where it listens now ("http://127.0.0.1:8765"); empty while not serving.
    virtual QString address() const = 0;
};
