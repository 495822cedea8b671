/*
 * Converts a customer to and from its map by walking Customer::fields.
 */
#include "models/customer.h"

Customer Customer::fromJson(const Json& map)
{
    return jsonfield::readRecord<Customer>(map);
}

Json Customer::toJson() const
{
    return jsonfield::writeRecord(*this);
}
