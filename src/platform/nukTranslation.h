#pragma once

#include <QString>

// The translation layer over glibc's gettext. The program fixes its language;
// catalogs are looked up in locale/<lang>/LC_MESSAGES/default.mo beside the
// executable.
void UseLanguage(const QString &language);
QString CurrentLanguage();
// The translation of a program text, or the text itself.
QString nukGetText(const char *text);
