/*
 * Answers each call at once with a fixed result and keeps no state.
 */
#include "operator/kaloprocess.h"

int KaloProcess::start(const QStringList&)
{
    return -1;
}

QByteArray KaloProcess::output()
{
    return QByteArray();
}

int KaloProcess::write(const QByteArray&)
{
    return -1;
}

int KaloProcess::finish()
{
    return 0;
}

int KaloProcess::exitCode()
{
    return 0;
}
