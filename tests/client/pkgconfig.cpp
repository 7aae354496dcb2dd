#include <grinmark.h>
#include <grinmarktheme.h>
#include <vxservice.h>

int main()
{
    // newTheme takes a service: a client of grinmark.h links the service layer too
    const VxService::Ptr none;
    Grinmark *manager = nullptr;
    if (manager)
        manager->newTheme(QStringLiteral("x"), none);
    return GrinmarkTheme().isNull() ? 0 : 1;
}
