/*
 * Builds Home Assistant MQTT discovery messages. sensorClassOf picks the device and state class
 * from the item and its unit, and discoveryMessage assembles the JSON config with device and
 * origin blocks and the config topic. Readings without a base unit or a plain key yield nothing.
 */
#include "publish/Discovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringView>

#include <array>

namespace {

struct UnitClass {
    QStringView baseUnit;
    QStringView deviceClass;
};

// Matched exactly against the base unit. Any unit not listed leaves the device class empty.
constexpr std::array<UnitClass, 7> UnitClasses = {{
    {u"V", u"voltage"},
    {u"A", u"current"},
    {u"W", u"power"},
    {u"var", u"reactive_power"},
    {u"VA", u"apparent_power"},
    {u"Wh", u"energy"},
    {u"Hz", u"frequency"},
}};

// Checked before any unit, so an item named "PF1" is a power factor whatever its unit.
bool isPowerFactorItem(const QString &item) {
    return item.startsWith(QLatin1String("PF"));
}

} // namespace

SensorClass sensorClassOf(const QString &item, const QString &baseUnit) {
    // By default there is no device class and the state class is "measurement".
    SensorClass sensor{QString(), QStringLiteral("measurement")};
    if (isPowerFactorItem(item)) {
        sensor.deviceClass = QStringLiteral("power_factor");
        return sensor;
    }
    // The comparison is case-sensitive, so "va" would not match "VA" and would leave no class.
    for (const UnitClass &row : UnitClasses)
        if (row.baseUnit == baseUnit)
            sensor.deviceClass = row.deviceClass.toString();
    // Energy counts up, so Home Assistant is told it only increases.
    if (sensor.deviceClass == QLatin1String("energy"))
        sensor.stateClass = QStringLiteral("total_increasing");
    return sensor;
}

QString birthTopic(const QString &discoveryPrefix) {
    return discoveryPrefix + QStringLiteral("/status");
}

std::optional<DiscoveryMessage> discoveryMessage(const QString &discoveryPrefix, const QString &meterName,
                                                 const MeterTopics &topics, const DeviceInfo &device,
                                                 const PublishedReading &reading) {
    // Without a unit or a usable key there is no config to send, and the caller gets nothing.
    if (!reading.baseUnit || !isPlainKey(reading.key))
        return std::nullopt;
    const SensorClass sensor = sensorClassOf(reading.item, *reading.baseUnit);
    // unique_id joins meter and key, e.g. meter "main" and key "u1" give "main_u1".
    QJsonObject config{
        {QStringLiteral("name"), reading.item},
        {QStringLiteral("unique_id"), meterName + u'_' + reading.key},
        {QStringLiteral("state_topic"), topics.item(reading.key)},
        {QStringLiteral("availability_topic"), topics.availability},
        {QStringLiteral("state_class"), sensor.stateClass},
        {QStringLiteral("device"),
         QJsonObject{
             {QStringLiteral("identifiers"), QJsonArray{QStringLiteral("powerclamp_") + meterName}},
             {QStringLiteral("name"), meterName},
             {QStringLiteral("model"), device.model},
             {QStringLiteral("sw_version"), device.softwareVersion},
         }},
        {QStringLiteral("o"),
         QJsonObject{
             {QStringLiteral("name"), QStringLiteral("powerclamp")},
             {QStringLiteral("sw_version"), device.softwareVersion},
             {QStringLiteral("support_url"), device.supportUrl},
         }},
    };
    // A plain number (a power factor) has no unit; Home Assistant wants none rather than "".
    if (!reading.baseUnit->isEmpty())
        config.insert(QStringLiteral("unit_of_measurement"), *reading.baseUnit);
    // An empty device class is omitted rather than sent as "".
    if (!sensor.deviceClass.isEmpty())
        config.insert(QStringLiteral("device_class"), sensor.deviceClass);
    // E.g. prefix "homeassistant", meter "main" and key "u1" give
    // "homeassistant/sensor/main/u1/config".
    const QString topic = discoveryPrefix + QStringLiteral("/sensor/") + meterName + u'/' + reading.key +
                          QStringLiteral("/config");
    // The payload is compact JSON with no line breaks.
    return DiscoveryMessage{topic, QJsonDocument(config).toJson(QJsonDocument::Compact)};
}
