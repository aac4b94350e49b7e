/*
 * Finds the service password in two layers: an optional file in the data directory, then defaults
 * compiled in as a Qt resource. password() goes through both on each call and keeps no copy of its
 * own; a missing, unreadable or invalid local entry falls through to the defaults.
 */
#include "service/serviceconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "basics/log.h"
#include "device/iomanager.h"

// Stands outside the namespace because Q_INIT_RESOURCE declares an external function, which would
// otherwise get a namespaced name and fail to link.
static void initServiceResources()
{
    // The defaults are compiled into this static library; without this call
    // the linker may leave them out.
    Q_INIT_RESOURCE(service);
}

namespace ServiceConfig {

namespace {

const char* const passwordKey = "servicePassword";

QString dataDirectory()
{
    if (const IoManager* io = dynamic_cast<const IoManager*>(global::io))
        return io->dataDirectory();
    // Without the input/output layer (tools, tests) only an explicit
    // directory counts.
    return qEnvironmentVariable("BREVANTO_DATA_DIR");
}

} // namespace

QString configFile()
{
    const QString dir = dataDirectory();
    // An empty directory must not reach QDir, which would turn it into a path in the working
    // directory.
    return dir.isEmpty() ? QString() : QDir(dir).filePath(QStringLiteral("service.conf"));
}

bool isValidPassword(const QString& password)
{
    if (password.isEmpty())
        return false;
    // Compares ASCII ranges, so accented letters fail too: "Ab9" passes, "Ab 9" stops at the
    // space.
    for (const QChar c : password) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')))
            return false;
    }
    return true;
}

QString password()
{
    const QString file = configFile();
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        QSettings local(file, QSettings::IniFormat);
        if (local.status() != QSettings::NoError) {
            LOG(3, "cannot read '%s', the default service password applies", qPrintable(file));
        } else if (local.contains(QLatin1String(passwordKey))) {
            const QString configured = local.value(QLatin1String(passwordKey)).toString();
            if (isValidPassword(configured))
                return configured;
            LOG(3, "%s in '%s' is not letters and digits, the default applies", passwordKey,
                qPrintable(file));
        }
    }
    initServiceResources();
    QSettings defaults(QStringLiteral(":/service/service-defaults.conf"), QSettings::IniFormat);
    const QString fallback = defaults.value(QLatin1String(passwordKey)).toString();
    ASSERT(isValidPassword(fallback));
    return fallback;
}

} // namespace ServiceConfig
