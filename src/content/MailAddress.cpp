/*
 * Accepts an address with one '@', a non-empty local part, and a domain of at least five
 * characters whose first dot has two or more characters after it. Only letters, digits, '-', '.'
 * and '_' may appear on either side.
 */
#include "MailAddress.h"

bool IsAddressHalfChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
           || u == u'-' || u == u'.' || u == u'_';
}

bool IsAddressChar(QChar c)
{
    return c == u'@' || IsAddressHalfChar(c);
}

bool IsValidEmail(const QString& address)
{
    const qsizetype at = address.indexOf(u'@');
    if (at < 0)
        return false;
    const QString local = address.left(at);
    const QString domain = address.mid(at + 1);
    if (local.isEmpty() || domain.size() < 5)
        return false;
    const qsizetype dot = domain.indexOf(u'.') + 1;   // counted from 1; 0 when absent
    // "abc.d" gives dot 4, over 5 - 2, and fails; "ab.cd" gives 3 and passes.
    if (dot == 0 || dot > domain.size() - 2)
        return false;
    for (const QString* half : {&local, &domain})
        for (QChar c : *half)
            if (!IsAddressHalfChar(c))
                return false;
    return true;
}
