#include "ui/frame/window_field_serving.h"

#include <QHostAddress>

#include "serve/field_server.h"

WindowFieldServing::WindowFieldServing(AppStates& states)
    : m_states(states)
{
}

WindowFieldServing::~WindowFieldServing()
{
    stop();
}

QString WindowFieldServing::start(const QString& listen)
{
    if (m_server)
        return {};
    FieldServerOptions options;
    options.http.listen = listen;
    if (!parseListenAddress(listen))
        return listen + ": not an address and port such as 127.0.0.1:8765 or 0.0.0.0:8765";
    auto server = std::make_unique<FieldServer>(m_states, options);
    QString error;
    if (!server->start(&error))
        return error;
    m_server = std::move(server);
    return {};
}

void WindowFieldServing::stop()
{
    if (!m_server)
        return;
    m_server->stop();
    m_server.reset();
}

QString WindowFieldServing::address() const
{
    if (!m_server)
        return {};
    const QHostAddress host = m_server->http().address();
    const QString text
        = host.protocol() == QAbstractSocket::IPv6Protocol ? "[" + host.toString() + "]" : host.toString();
    return QString("%1://%2:%3").arg(m_server->http().usesTls() ? "https" : "http", text).arg(m_server->port());
}
