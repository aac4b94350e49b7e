#pragma once

#include <QWidget>
#include <list>

#include "simulator/tlt.h"

// How much life the air filter has left: 12 stacked segments with a face
// over them. The filter ends 180 days after its last change or after 86 400
// seconds of runtime, whichever comes first. Follows the two filter
// settings; the passing of time alone does not update it.
class FilterWearIndicator : public QWidget
{
    Q_OBJECT
public:
    enum : unsigned { Segments = 12 };

    explicit FilterWearIndicator(QWidget* parent);

    bool isFilterWorn() const { return segments == 0; }
    unsigned segmentCount() const { return segments; }
    // The count for a runtime (seconds), a calendar end and now (both in
    // seconds since 1970).
    static unsigned computeSegments(qint64 runtime, qint64 end, qint64 now);

    static std::list<TLT::Test> textLengthTests();

signals:
    void filterWearChanged();

public slots:
    void updateFilterWear();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    unsigned segments = 0;
};
