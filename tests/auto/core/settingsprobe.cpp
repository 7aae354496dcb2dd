// A second program of the user, for the settings tests.
//   settingsprobe get              prints the current theme and parse mode
//   settingsprobe set-theme NAME   sets the theme, then prints as get
//   settingsprobe set-mode N       sets the parse mode, then prints as get
//   settingsprobe watch            prints "ready", then the theme once another process changed it
#include <grinmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTimer>

#include <cstdio>

static void print()
{
    std::printf("%s\n%d\n", qPrintable(Grinmark::currentThemeName()), int(Grinmark::parseMode()));
    std::fflush(stdout);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    if (command == QLatin1String("get")) {
        print();
        return 0;
    }
    if (command == QLatin1String("set-theme") && args.size() == 2) {
        Grinmark::setTheme(args.at(1));
        print();
        return 0;
    }
    if (command == QLatin1String("set-mode") && args.size() == 2) {
        Grinmark::setParseMode(GrinmarkTheme::ParseMode(args.at(1).toInt()));
        print();
        return 0;
    }
    if (command == QLatin1String("watch")) {
        const QString initial = Grinmark::currentThemeName();
        // a round trip to the bus: once it returns, the bus has our match rules
        QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
        std::printf("ready\n");
        std::fflush(stdout);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&initial] {
            if (Grinmark::currentThemeName() != initial) {
                print();
                QCoreApplication::exit(0);
            }
        });
        poll.start(10);
        QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
        return app.exec();
    }
    std::fprintf(stderr, "usage: settingsprobe get|set-theme NAME|set-mode N|watch\n");
    return 2;
}
