/*
 * Builds a plug-in whose factory offers two QObject classes, one registered without a keyword and
 * one under "counter", so that a test can ask for them by base class or by keyword.
 */
#include "vxpluginfactory.h"

class TestBase : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};

class TestGreeter : public TestBase
{
    Q_OBJECT
public:
    TestGreeter(QObject *parent, const QVariantList &args)
        : TestBase(parent)
    {
        // Stored as a dynamic property, so a test can read the arguments back through a plain
        // QObject pointer.
        setProperty("args", args);
    }
};

// Registered under its own keyword and no TestBase, for the interface and keyword rules.
class TestCounter : public QObject
{
    Q_OBJECT
public:
    TestCounter(QObject *parent, const QVariantList &)
        : QObject(parent)
    {
    }
};

VX_PLUGIN_FACTORY_WITH_JSON(vxtest_factory_factory, "factoryplugin.json",
                            registerPlugin<TestGreeter>();
                            registerPlugin<TestCounter>(QStringLiteral("counter"));)

#include "factoryplugin.moc"
