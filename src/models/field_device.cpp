/*
 * Converts four record types to and from JSON by walking each type's fields() list. A member added
 * to that list is read and written with no change here, and keys are written in the order of the
 * list.
 */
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

FieldChange FieldChange::fromJson(const Json& map)
{
    return jsonfield::readRecord<FieldChange>(map);
}

Json FieldChange::toJson() const
{
    return jsonfield::writeRecord(*this);
}

AppSetting AppSetting::fromJson(const Json& map)
{
    return jsonfield::readRecord<AppSetting>(map);
}

Json AppSetting::toJson() const
{
    return jsonfield::writeRecord(*this);
}
