#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTimer>
#include <QWidget>

// One line of text, centred and blinking once a second, in the top left
// corner over whatever screen lies below. The owner decides the text and its
// colour; an empty text shows nothing.
class InfoOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit InfoOverlay(QWidget* parent);

    void setText(const QString& text, const QColor& colour);
    const QString& text() const { return m_text; }
    const QColor& colour() const { return m_colour; }
    // True while the text is drawn.
    bool blinkPhase() const { return m_phase; }

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void tick();

private:
    QTimer timer;
    QString m_text;
    bool m_phase = false;
    QFont m_font;
    QColor m_colour;
};
