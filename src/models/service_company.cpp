/*
 * Converts the service company to and from its map through ServiceCompany::fields.
 */
#include "models/service_company.h"

ServiceCompany ServiceCompany::fromJson(const Json& map)
{
    return jsonfield::readRecord<ServiceCompany>(map);
}

Json ServiceCompany::toJson() const
{
    return jsonfield::writeRecord(*this);
}
