#include "core/amounts.h"

#include "core/formatting.h"

#include <QLocale>

QString Amounts::limitText()
{
    return Formatting::decimal(Limit, u"#,##0");
}

QString Amounts::tooLarge(double value)
{
    if (countable(value))
        return {};
    return QStringLiteral("The amount can be at most %1").arg(limitText());
}

QString Amounts::storedText(double value)
{
    const bool plain = std::isfinite(value) && std::fabs(value) < 1e21;
    return QString::number(value, plain ? 'f' : 'e', QLocale::FloatingPointShortest);
}
