/*
 * Keeps the program's language in a mutex-guarded static and points glibc's gettext at the locale
 * folder beside the executable. UseLanguage must run before nukGetText can return translations,
 * and CurrentLanguage reads back the last language set.
 */
#include "nukTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>

#include <libintl.h>

namespace {

QMutex &mutex()
{
    static QMutex m;
    return m;
}

QString &language()
{
    static QString l;
    return l;
}

} // namespace

void UseLanguage(const QString &lang)
{
    QMutexLocker lock(&mutex());
    language() = lang;
    // gettext picks the catalog from LANGUAGE before LC_MESSAGES.
    qputenv("LANGUAGE", lang.toUtf8());
    QString dir = QStringLiteral("locale");
    // Before the application object exists its path is unknown, so the catalogs are then sought in
    // locale under the working directory.
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/locale");
    bindtextdomain("default", QDir::toNativeSeparators(dir).toLocal8Bit().constData());
    bind_textdomain_codeset("default", "UTF-8");
    textdomain("default");
}

QString CurrentLanguage()
{
    QMutexLocker lock(&mutex());
    return language();
}

QString nukGetText(const char *text)
{
    return QString::fromUtf8(gettext(text));
}
