/*
 * Reads and changes the entries of one named group. The group keeps no entries itself: they live
 * in the shared config, so groups of the same name on one config see each other's writes at once.
 * Typed reads and writes go through the QString overloads, since entries are stored as text. A
 * change alters memory first and reaches a file only through sync().
 */
#include "vxconfiggroup.h"
#include "vxsharedconfig_p.h"

VxConfigGroup::VxConfigGroup() = default;

VxConfigGroup::VxConfigGroup(const VxSharedConfig::Ptr &config, const QString &name)
    : m_config(config)
    , m_name(name)
{
}

bool VxConfigGroup::isValid() const
{
    return m_config;
}

QString VxConfigGroup::name() const
{
    return m_name;
}

VxSharedConfig::Ptr VxConfigGroup::config() const
{
    return m_config;
}

bool VxConfigGroup::hasKey(const QString &key) const
{
    // value() gives an empty group when the name is unknown and, unlike operator[], does not add
    // it to the entries.
    return m_config && m_config->d->m_entries.value(m_name).contains(key);
}

QStringList VxConfigGroup::keyList() const
{
    return m_config ? m_config->d->m_entries.value(m_name).keys() : QStringList();
}

QString VxConfigGroup::readEntry(const QString &key, const QString &defaultValue) const
{
    if (!m_config)
        return defaultValue;
    const auto group = m_config->d->m_entries.constFind(m_name);
    if (group == m_config->d->m_entries.constEnd())
        return defaultValue;
    const auto entry = group->constFind(key);
    // The default is for a missing key only; a key stored with an empty value returns the empty
    // string.
    return entry == group->constEnd() ? defaultValue : *entry;
}

QString VxConfigGroup::readEntry(const QString &key, const char *defaultValue) const
{
    return readEntry(key, QString::fromUtf8(defaultValue));
}

int VxConfigGroup::readEntry(const QString &key, int defaultValue) const
{
    // Asks hasKey() first because the text alone cannot tell a missing key from an empty one. With
    // a default of 5, " 42 " reads as 42 and a missing key as 5.
    return hasKey(key) ? readEntry(key, QString()).trimmed().toInt() : defaultValue;
}

bool VxConfigGroup::readEntry(const QString &key, bool defaultValue) const
{
    if (!hasKey(key))
        return defaultValue;
    const QString value = readEntry(key, QString()).trimmed().toLower();
    // Any other stored text is false, even when the default is true: "Yes" gives true, "2" gives
    // false.
    return value == QLatin1String("true") || value == QLatin1String("on")
        || value == QLatin1String("yes") || value == QLatin1String("1");
}

QVariant VxConfigGroup::readEntry(const QString &key, const QVariant &defaultValue) const
{
    if (!hasKey(key))
        return defaultValue;
    QVariant value(readEntry(key, QString()));
    // The default's type decides the result's type; an invalid default leaves the stored string as
    // it is.
    if (defaultValue.isValid() && value.convert(defaultValue.userType()))
        return value;
    // Text that does not convert gives a null value of the default's type, not the default: "abc"
    // with a default of 5 gives a null int.
    return defaultValue.isValid() ? QVariant(defaultValue.userType(), nullptr) : value;
}

void VxConfigGroup::writeEntry(const QString &key, const QString &value, WriteConfigFlags flags)
{
    if (!m_config)
        return;
    VxConfigChange change;
    change.group = m_name;
    change.key = key;
    change.value = value;
    change.global = flags & Global;
    // Without Persistent the change is not queued, so sync() does not write it and a reload drops
    // it.
    m_config->d->change(change, flags & Persistent);
}

void VxConfigGroup::writeEntry(const QString &key, const char *value, WriteConfigFlags flags)
{
    writeEntry(key, QString::fromUtf8(value), flags);
}

void VxConfigGroup::writeEntry(const QString &key, int value, WriteConfigFlags flags)
{
    writeEntry(key, QString::number(value), flags);
}

void VxConfigGroup::writeEntry(const QString &key, bool value, WriteConfigFlags flags)
{
    writeEntry(key, value ? QStringLiteral("true") : QStringLiteral("false"), flags);
}

void VxConfigGroup::writeEntry(const QString &key, const QVariant &value, WriteConfigFlags flags)
{
    writeEntry(key, value.toString(), flags);
}

void VxConfigGroup::deleteEntry(const QString &key, WriteConfigFlags flags)
{
    if (!m_config)
        return;
    VxConfigChange change;
    change.group = m_name;
    change.key = key;
    change.remove = true;
    change.global = flags & Global;
    // The queued removal touches one file only, so a value for the key in another file that is
    // read comes back on the next load.
    m_config->d->change(change, flags & Persistent);
}

bool VxConfigGroup::sync()
{
    // Writes the queued changes of the whole config, not just this group's; false without a
    // config.
    return m_config ? m_config->sync() : false;
}
