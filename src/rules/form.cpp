/*
 * Tests a text against a field's length limit before its digits-only rule, so a text breaking both
 * gets the length message.
 */
#include "rules/form.h"

#include <QRegularExpression>

#include "l10n/app_localizations.h"

QString fieldLimitMessage(const QString& text, int maxLength, bool digitsOnly, const AppLocalizations& l10n)
{
    if (text.size() > maxLength)
        return l10n.tooLong().arg(maxLength);
    static const QRegularExpression notDigit("[^0-9]");
    if (digitsOnly && text.contains(notDigit))
        return l10n.digitsOnly().trimmed();
    return {};
}
