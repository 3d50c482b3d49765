/*
 * Builds the words shown when money is beyond the range an entry can hold, or when a stored amount
 * is no number. For the refusal and the two notices, an empty string means there is nothing to
 * say.
 */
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
    // 1e20 is written out in full, while 1e21 reads "1e+21". The shortest form keeps just the
    // digits that read back as the same double.
    const bool plain = std::isfinite(value) && std::fabs(value) < 1e21;
    return QString::number(value, plain ? 'f' : 'e', QLocale::FloatingPointShortest);
}

QString Amounts::uncountedNotice(const QStringList &named, const QString &one, const QString &many)
{
    if (named.isEmpty())
        return {};
    const QString counted = named.size() == 1 ? QStringLiteral("1 %1 is").arg(one)
                                              : QStringLiteral("%1 %2 are").arg(named.size()).arg(many);
    // One arg call fills both places, so a "%1" inside a name is not replaced in turn.
    return QStringLiteral("%1 too large to count, kept as stored and counted as 0: %2")
        .arg(counted, Formatting::someNames(named));
}

QString Amounts::unreadNotice(const QStringList &named, const QString &one, const QString &many)
{
    if (named.isEmpty())
        return {};
    const QString counted = named.size() == 1 ? QStringLiteral("1 %1 is not a number").arg(one)
                                              : QStringLiteral("%1 %2 are not numbers").arg(named.size()).arg(many);
    return QStringLiteral("%1, kept as stored and counted as 0: %2").arg(counted, Formatting::someNames(named));
}
