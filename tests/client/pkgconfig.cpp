#include <grinmarktheme.h>

int main()
{
    return GrinmarkTheme().isNull() ? 0 : 1;
}
