#include "widgetfixture.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QImage>

#include "basics/bxmlbuilder.h"
#include "widgets/efwidget.h"

namespace {

// Settings the device tree lacks: a scale of 1, a scaled map with a text for
// one value only, and a check box with emergency presets.
const char* const extraSettings = R"(
    <setting lid="tstScaled" val="5" max="100" unit="l" scale="1"><txt>Scaled</txt></setting>
    <setting lid="tstScaledText" val="0" max="300" scale="2">
      <txt>Mixed</txt>
      <value lid="off" val="0"><txt>Off</txt></value>
      <value lid="some" val="150"/>
    </setting>
    <setting lid="tstFlag" val="0" min="0" max="1">
      <txt>Flag</txt>
      <preset lid="AllModes" i="0" c="0" a="1"/>
    </setting>
)";

QString buildTree(const QTemporaryDir& dir)
{
    QFile source(QStringLiteral(RESOURCE_DIR "/basics.xml"));
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    QString xml = QString::fromUtf8(source.readAll());
    const QString extra = QString::fromUtf8(extraSettings);
    const int end = xml.indexOf(QStringLiteral("</settings>"));
    if (end < 0)
        return QString();
    xml.insert(end, extra);
    QDomDocument doc;
    if (!doc.setContent(xml))
        return QString();
    BxmlBuilder builder(doc);
    if (!builder.buffer())
        return QString();
    const QString file = dir.filePath(QStringLiteral("widgets.bxml"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(builder.bytes()) != builder.size())
        return QString();
    return file;
}

} // namespace

WidgetFixture::WidgetFixture()
{
    const QString tree = buildTree(dir);
    if (tree.isEmpty())
        return;
    io = std::make_unique<TestBasicIoManager>(tree, QStringLiteral(":language"));
    io->echo = false;
    manager = std::make_unique<SettingManager>(false);
    root = new QWidget;
    root->resize(480, 272);
    EFWidget::installFilter(root);
    EFWidget::setRootWidget(root);
}

WidgetFixture::~WidgetFixture()
{
    EFWidget::setRootWidget(nullptr);
    delete root;
    // Widgets that went with the root made a new set on their way out.
    EFWidget::setRootWidget(nullptr);
    manager.reset();
    io.reset();
}

QString saveScreenshot(const QImage& image, const QString& name)
{
    QString dir = qEnvironmentVariable("BREVANTO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::currentPath();
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/") + name + QStringLiteral(".png");
    image.save(file);
    return file;
}
