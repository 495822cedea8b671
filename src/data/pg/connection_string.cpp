/*
 * Puts libpq connection settings and open connections into words for people, leaving passwords
 * out. A setting libpq can parse is rebuilt from a few chosen options, so its password is not
 * among the parts used. For one it cannot parse, describeSetting gives a fixed phrase, while
 * settingProblem passes libpq's complaint through withoutSetting, which looks for passwords by
 * pattern. The ServerSetting functions hand their argument straight to the pg ones.
 */
#include "data/pg/connection_string.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <libpq-fe.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "data/server_setting.h"

namespace pg {

namespace {

// The passwords a connection setting may hold, as they are written in it (and percent-decoded in
// a URL): what no message may repeat. Found by the setting's form, not by libpq, which cannot read
// a setting that is malformed.
std::vector<std::string> passwordsIn(const std::string& conninfo)
{
    // All three patterns are tried on every text, because a malformed setting may mix the URL and
    // keyword forms. The list may hold duplicates, which do no harm to the replacing.
    std::vector<std::string> found;
    const QString text = QString::fromStdString(conninfo);
    static const QRegularExpression url(R"(^\s*postgres(?:ql)?://([^/?#]*)@)");
    if (const QRegularExpressionMatch m = url.match(text); m.hasMatch()) {
        const QString userInfo = m.captured(1);
        if (const qsizetype colon = userInfo.indexOf(':'); colon >= 0) {
            const QString password = userInfo.mid(colon + 1);
            found.push_back(password.toStdString());
            found.push_back(QByteArray::fromPercentEncoding(password.toUtf8()).toStdString());
        }
    }
    static const QRegularExpression parameter(R"([?&]password=([^&#]*))");
    for (auto it = parameter.globalMatch(text); it.hasNext();) {
        const QString password = it.next().captured(1);
        found.push_back(password.toStdString());
        found.push_back(QByteArray::fromPercentEncoding(password.toUtf8()).toStdString());
    }
    // The closing quote is optional, so a quoted value that is never closed is still found.
    static const QRegularExpression keyword(R"((?:^|\s)password\s*=\s*('(?:[^'\\]|\\.)*'?|\S*))");
    for (auto it = keyword.globalMatch(text); it.hasNext();) {
        QString password = it.next().captured(1);
        found.push_back(password.toStdString());
        // The value is also listed without its quotes, since a message may repeat it either way:
        // 'a b' adds both 'a b' with quotes and a b without.
        if (password.startsWith('\''))
            password = password.mid(1);
        if (password.endsWith('\''))
            password.chop(1);
        found.push_back(password.toStdString());
    }
    // An empty string is found at every position, so the replacing loop in withoutSetting would
    // never end on one.
    found.erase(std::remove(found.begin(), found.end(), std::string()), found.end());
    return found;
}

} // namespace

// A message comes back unchanged when the setting holds no password. Otherwise it is cut where it
// starts to quote, and the passwords left in the rest are starred out.
std::string withoutSetting(std::string message, const std::string& conninfo)
{
    const std::vector<std::string> passwords = passwordsIn(conninfo);
    if (passwords.empty())
        return message;
    if (const std::size_t quoted = message.find(": \""); quoted != std::string::npos)
        message.erase(quoted);
    // This comes before the passwords are replaced: stars inside a repeated setting would keep it
    // from being found here.
    if (const std::size_t at = message.find(conninfo); !conninfo.empty() && at != std::string::npos)
        message.erase(at);
    for (const std::string& password : passwords) {
        for (std::size_t at = message.find(password); at != std::string::npos; at = message.find(password, at))
            message.replace(at, password.size(), "***");
    }
    return message + " (the setting is not shown: it holds a password)";
}

std::string describeConnection(pg_conn* conn)
{
    // libpq's accessors may return null, which a std::string cannot be built from.
    const std::string user = PQuser(conn) ? PQuser(conn) : "";
    std::string host = PQhost(conn) ? PQhost(conn) : "";
    const std::string port = PQport(conn) ? PQport(conn) : "";
    const std::string name = PQdb(conn) ? PQdb(conn) : "";
    return "postgresql://" + (user.empty() ? "" : user + "@") + host + (port.empty() ? "" : ":" + port) + "/" + name;
}

std::string describeSetting(const std::string& conninfo)
{
    char* error = nullptr;
    // Parsing neither connects nor fills in defaults, so an option the setting leaves out has a
    // null value.
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        PQfreemem(error);
        return "(a database setting libpq cannot read)";
    }
    std::string user, host, port, name, service;
    // The array ends with an entry whose keyword is null.
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        const std::string value = o->val ? o->val : "";
        const std::string key = o->keyword;
        if (key == "user")
            user = value;
        else if (key == "host")
            host = value;
        else if (key == "port")
            port = value;
        else if (key == "dbname")
            name = value;
        else if (key == "service")
            service = value;
    }
    PQconninfoFree(options);
    // A service is named only when the setting gives neither host nor database; with either of
    // them the URL form is used and the service is left out.
    if (!service.empty() && host.empty() && name.empty())
        return "service=" + service;
    return "postgresql://" + (user.empty() ? "" : user + "@") + host + (port.empty() ? "" : ":" + port) + "/" + name;
}

std::string settingProblem(const std::string& conninfo)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        std::string text = error ? error : "libpq cannot read it";
        PQfreemem(error);
        // libpq ends its messages with a newline, which would split the text from the remark
        // withoutSetting may add.
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return withoutSetting(text, conninfo);
    }
    bool password = false;
    // An empty password does not count, so "password=" alone is no problem. The parsed options
    // cover a password in a URL as well.
    for (PQconninfoOption* o = options; o->keyword; ++o)
        password = password || (std::string_view(o->keyword) == "password" && o->val && *o->val);
    PQconninfoFree(options);
    return password ? "it holds a password" : "";
}

} // namespace pg

namespace ServerSetting {

std::string describe(const std::string& setting)
{
    return pg::describeSetting(setting);
}

std::string problem(const std::string& setting)
{
    return pg::settingProblem(setting);
}

} // namespace ServerSetting
