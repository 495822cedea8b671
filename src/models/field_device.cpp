#include "models/field_device.h"

FieldDevice FieldDevice::fromJson(const Json& map)
{
    return jsonfield::readRecord<FieldDevice>(map);
}

Json FieldDevice::toJson() const
{
    return jsonfield::writeRecord(*this);
}

FieldPairing FieldPairing::fromJson(const Json& map)
{
    return jsonfield::readRecord<FieldPairing>(map);
}

Json FieldPairing::toJson() const
{
    return jsonfield::writeRecord(*this);
}
