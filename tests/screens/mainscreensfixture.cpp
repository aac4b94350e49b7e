/*
 * Sets up and takes down the surroundings of the screen tests. A patch travels from the XML
 * through a rewritten tree file in the fixture's temporary directory into the IoManager; when a
 * step of that fails, the constructor stops before anything is created and isValid() returns
 * false. Otherwise the IoManager comes first, then the setting manager, then the root widget, and
 * the destructor goes the opposite way.
 */
#include "mainscreensfixture.h"

#include <QDomDocument>
#include <QFile>

#include "treefile.h"

#include "widgets/efwidget.h"

namespace {

// The device tree with one text replaced, built into `dir`; empty on failure.
QString patchedTree(const QTemporaryDir& dir, const QPair<QString, QString>& patch)
{
    QFile source(QStringLiteral(RESOURCE_DIR "/basics.xml"));
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    QString xml = QString::fromUtf8(source.readAll());
    const int at = xml.indexOf(patch.first);
    if (at < 0)
        return QString();
    xml.replace(at, patch.first.size(), patch.second);
    const QString file = dir.filePath(QStringLiteral("patched.bxml"));
    return writeTreeFile(xml, file) ? file : QString();
}

} // namespace

MainScreensFixture::MainScreensFixture(const QPair<QString, QString>& patch)
{
    if (patch.first.isEmpty()) {
        io = std::make_unique<TestIoManager>();
    } else {
        const QString tree = patchedTree(dir, patch);
        if (tree.isEmpty())
            return;
        io = std::make_unique<TestIoManager>(tree);
    }
    io->echo = false;
    manager = std::make_unique<SettingManager>(false);
    S(PATH::settings_language)->set(1);
    root = new QWidget;
    root->resize(480, 272);
    EFWidget::installFilter(root);
    EFWidget::setRootWidget(root);
}

MainScreensFixture::~MainScreensFixture()
{
    EFWidget::setRootWidget(nullptr);
    delete root;
    EFWidget::setRootWidget(nullptr);
    manager.reset();
    io.reset();
}

QImage MainScreensFixture::render(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // DrawChildren without DrawWindowBackground leaves out the widget's own window background, so
    // the black fill shows wherever nothing is painted.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
