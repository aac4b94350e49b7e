#include "operator/modefactory.h"

QWidget* newUpdateMode(Main*, const I18nString&, const QString&)
{
    return nullptr;
}
