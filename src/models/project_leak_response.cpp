/*
 * Reads and writes a project together with its leaks, adding to each error the place where it
 * arose.
 */
#include "models/project_leak_response.h"

ProjectLeakResponse ProjectLeakResponse::fromJson(const Json& map)
{
    jsonfield::requireObject(map, "project_leaks.json");
    ProjectLeakResponse response;

    // A missing project comes back as null and fails the object check.
    const Json& project = jsonfield::valueOf(map, "project");
    jsonfield::requireObject(project, "project");
    try {
        response.project = Project::fromJson(project);
    } catch (const TypeError& e) {
        // The inner text names only the key; the prefix makes it "project: name: expected a text,
        // found null".
        throw TypeError(std::string("project: ") + e.what());
    }

    const Json& leaks = jsonfield::valueOf(map, "leaks");
    // Without this check a missing list would pass as an empty one, since a JSON null has size 0.
    if (!leaks.is_array())
        jsonfield::fail("leaks", "a list", leaks);
    response.leaks.reserve(leaks.size());
    for (std::size_t i = 0; i < leaks.size(); ++i) {
        const std::string where = "leaks[" + std::to_string(i) + "]";
        // Stays outside the try, as its text already begins with the place and would otherwise get
        // it twice.
        jsonfield::requireObject(leaks[i], where.c_str());
        try {
            response.leaks.push_back(Leak::fromJson(leaks[i]));
        } catch (const TypeError& e) {
            throw TypeError(where + ": " + e.what());
        }
    }
    return response;
}

Json ProjectLeakResponse::toJson() const
{
    Json map = Json::object();
    map["project"] = project.toJson();
    Json list = Json::array();
    for (const Leak& leak : leaks)
        list.push_back(leak.toJson());
    map["leaks"] = std::move(list);
    return map;
}
