/*
 * Shows one PNG picture of the SD card at a time, with keys 1 and 2 stepping back and forth. Each
 * key event mounts the card and lists it anew, so the index is checked against the fresh list
 * before it is used.
 */
#include "device/slideshow.h"

#include <QDir>
#include <QKeyEvent>
#include <QPixmap>

#include "device/iomanager.h"

SlideShow::SlideShow(QWidget* parent) : QLabel(parent) {}

void SlideShow::keyPressEvent(QKeyEvent* event)
{
    if (event) {
        if (event->key() == Qt::Key_1)
            --index;
        else if (event->key() == Qt::Key_2)
            ++index;
        event->accept();
    }

    IoManager* io = IoManager::instance();
    io->mountSdCard(false, false);
    files.clear();
    if (io->isSdCardInserted() && io->mountSdCard(true, false)) {
        QDir dir(io->sdCardPath());
        // Without QDir::CaseSensitive the name filter ignores case.
        files = dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    }
    if (files.isEmpty()) {
        index = 0;
        return;
    }
    // With 5 files, index 5 wraps to 0 and -1 to 4.
    if (index >= files.size())
        index = 0;
    else if (index < 0)
        index = files.size() - 1;
    setPixmap(QPixmap(io->sdCardPath() + QLatin1Char('/') + files.at(index)));
}
