#pragma once

#include <QLabel>
#include <QStringList>

// Pictures of the SD card's top directory in place of the ventilation
// screens (exhibitions): knob turns step through the "*.png" files, sorted by
// name without regard to case, wrapping at both ends. The card is read again
// on every key press.
class SlideShow : public QLabel
{
    Q_OBJECT
public:
    explicit SlideShow(QWidget* parent);

    const QStringList& getFiles() const { return files; }
    int getIndex() const { return index; }

    // Every key press ends here; a null event only shows the current picture.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList files;
    int index = 0;
};
