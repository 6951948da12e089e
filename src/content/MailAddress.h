#pragma once
// Checks on the e-mail address the listener types into the feedback window.
#include <QChar>
#include <QString>

// A character that may be typed into the address field: hyphen, full stop, digits 0-9, the at
// sign, Latin letters A-Z and a-z, underscore.
bool IsAddressChar(QChar c);

// A character valid in either half of an address: the same without the at sign.
bool IsAddressHalfChar(QChar c);

// Whether `address`, exactly as typed (not trimmed), looks like an address: a non-empty part
// before the first at sign and a domain of at least 5 characters whose first full stop has at
// least two characters after it, every character of both halves an address-half character.
bool IsValidEmail(const QString& address);
