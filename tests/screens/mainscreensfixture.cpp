#include "mainscreensfixture.h"

#include <QDir>

#include "widgets/efwidget.h"

MainScreensFixture::MainScreensFixture()
{
    io = std::make_unique<TestIoManager>();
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
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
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
