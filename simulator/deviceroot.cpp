/*
 * Creates the widget that stands for the switched-on device, either the real `Main` or a plain
 * display with its own settings, and registers the resources.
 */
#include "simulator/deviceroot.h"

#include <QPalette>
#include <QWidget>

#include "resources/brresources.h"
#include "simulator/simiomanager.h"
#include "simulator/skin.h"

#ifdef BREVANTO_HAVE_MAIN
#include "device/main.h"
#else
#include "settings/settingmanager.h"
#endif

QWidget* createDeviceRoot(Skin* skin, SimIoManager* layer)
{
#ifdef BREVANTO_HAVE_MAIN
    Main* m = new Main(skin);
    layer->main = m;
    return m;
#else
    auto* display = new QWidget(skin);
    display->setAutoFillBackground(true);
    QPalette pal = display->palette();
    pal.setColor(QPalette::Window, Qt::black);
    display->setPalette(pal);
    auto* settings = new SettingManager(true);
    settings->setParent(display);
    // Called once the settings manager exists; the display is its parent and deletes it.
    layer->settingsReady();
    return display;
#endif
}

void initShellResources()
{
    initBrevantoResources();
    Q_INIT_RESOURCE(shell);
}
