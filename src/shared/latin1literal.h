#ifndef GRINMARK_LATIN1LITERAL_H
#define GRINMARK_LATIN1LITERAL_H

#include <QtCore/QLatin1String>

// A QLatin1String made at compile time, for file-scope names: its one-argument
// constructor calls strlen, which not every compiler runs before the program starts,
// and nothing may run when a library is loaded.
template<int N>
constexpr QLatin1String latin1Literal(const char (&text)[N])
{
    return QLatin1String(text, N - 1);
}

#endif
