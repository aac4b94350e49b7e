#pragma once

#include <QWidget>

class FunctionTestInterface;
class FunctionTestResults;
class QStackedLayout;

// The self test as a wizard: owns its seven pages, shows one at a time and
// moves on when the shown page reports. The pages' verdicts go to the
// results page; the sequence only steps. finished() ends it, after the
// results page or when a page was cancelled.
class FunctionTest : public QWidget
{
    Q_OBJECT
public:
    // The pages in creation order; the value is the position in the stack.
    enum Test { DeviceConfig = 0, Blower, Sound, LED, Buttons, FilterWear, Results, TestCount };

    explicit FunctionTest(QWidget* parent);

    FunctionTestInterface* page(Test test) const;
    Test currentTest() const;
    FunctionTestResults* results() const { return m_results; }

signals:
    void finished();

public slots:
    // A rerun from the blower page; the device-configuration result stays.
    void restart();
    void quit();

private slots:
    void onSubTestFinished();

private:
    void addTest(Test test, FunctionTestInterface* page);

    QStackedLayout* m_stack;
    int m_index[TestCount] = {};
    FunctionTestResults* m_results = nullptr;
};
