#pragma once

#include <QPixmap>

#include "widgets/efwidget.h"

// A knob widget that keeps its whole picture in a pixmap of its own size.
// Subclasses draw into buffer() when their content changes and call
// update(); a paint only copies the exposed part, so closing a dialog or
// the zoom view above it never recomputes anything.
class DoubleBufferWidget : public EFWidget
{
    Q_OBJECT
public:
    // The buffer keeps the geometry's size for the widget's whole life.
    DoubleBufferWidget(QWidget* parent, const QRect& geometry);

    // Fills the buffer with the screen's background colour.
    void clear();
    QPixmap& getBuffer() { return buffer; }
    const QPixmap& getBuffer() const { return buffer; }

protected:
    void paintEvent(QPaintEvent* event) override;

    QPixmap buffer;
};
