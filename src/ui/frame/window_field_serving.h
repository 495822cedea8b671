#pragma once

#include <memory>

#include "ui/frame/field_serving.h"

class FieldServer;
struct AppStates;

// The field page served by the window's own program, over the window's state holders: the page's
// writes reach the open screens at once, and the screens' writes the page.
class WindowFieldServing : public FieldServing {
public:
    explicit WindowFieldServing(AppStates& states);
    ~WindowFieldServing() override;
    WindowFieldServing(const WindowFieldServing&) = delete;
    WindowFieldServing& operator=(const WindowFieldServing&) = delete;

    bool serving() const override { return m_server != nullptr; }
    QString start(const QString& listen) override;
    void stop() override;
    QString address() const override;

private:
    AppStates& m_states;
    std::unique_ptr<FieldServer> m_server;
};
