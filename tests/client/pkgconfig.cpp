#include <grinmark.h>
#include <grinmarktheme.h>
#include <vxservice.h>

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Grinmark manager;
    // newTheme takes a service: a client of grinmark.h links the service layer too
    if (argc > 1)
        manager.newTheme(QStringLiteral("x"), VxService::Ptr());
    const GrinmarkTheme theme = manager.theme(QStringLiteral("Pellow"));
    std::printf("%s\n", qPrintable(theme.parseEmoticons(QStringLiteral("a :-)"))));
    return theme.isNull() ? 1 : 0;
}
