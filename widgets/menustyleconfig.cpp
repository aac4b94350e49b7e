/*
 * The two defaults that come from the shared Resource table.
 */
#include "widgets/menustyleconfig.h"

#include "widgets/resource.h"

MenuStyleConfig::MenuStyleConfig()
    : backgroundImage(Resource::instance()->menuBackgroundImage),
      maxHeight(Resource::instance()->screenRect.height())
{
}
