// The logo in the device list page's panel: the picture itself leaves its
// edges free, and the label draws it whole, scaled to the label with the
// picture's aspect ratio kept. Checked on what is actually painted.

#include "devicelist/FittedPixmapLabel.h"
#include "devicelist/UDiscoverForm.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The letters: opaque, dark pixels. A grab of a label without a background
// of its own is transparent around them; one with a background is light.
QRect inkBox(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > 127 && qGray(line[x]) < 128)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// True when box lies inside an area of size with at least one free pixel on
// every side: nothing was cut off at the edges.
bool insideWithMargin(const QRect &box, const QSize &size)
{
    return box.left() >= 1 && box.top() >= 1 && box.right() <= size.width() - 2 && box.bottom() <= size.height() - 2;
}

} // namespace

class TestPageLogo : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_workDir;
    QString m_previousDir;

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(images);
        // The page keeps its "Settings" file in the working folder.
        QVERIFY(m_workDir.isValid());
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(m_workDir.path());
    }

    void cleanupTestCase() { QDir::setCurrent(m_previousDir); }

    // Text logos drawn wider than their canvas come out cut off at both
    // sides wherever they are shown.
    void picturesLeaveTheirEdgesFree_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *path : { ":/img/qz-logo-black.png", ":/img/qz-window-logo.png", ":/img/tzr-logo.png",
                                  ":/img/trk16c-logo-black.png", ":/img/yq-logo-black.png", ":/img/nas-logo-black.png",
                                  ":/img/mini-logo-black.png", ":/img/jb-logo-black.png", ":/img/kestra_ro38q.png",
                                  ":/img/Kestra_RX2.png", ":/img/Kestra_RJ9X2.png" })
            QTest::newRow(path) << QString::fromLatin1(path);
    }

    void picturesLeaveTheirEdgesFree()
    {
        QFETCH(QString, path);
        const QImage picture = QImage(path).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!picture.isNull());
        QRect drawn;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (qAlpha(picture.pixel(x, y)) > 0)
                    drawn |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY(!drawn.isEmpty());
        QVERIFY2(insideWithMargin(drawn, picture.size()),
                 qPrintable(QStringLiteral("drawn %1,%2 %3x%4 on %5x%6")
                                .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
                                .arg(picture.width()).arg(picture.height())));
    }

    // The page logo (240 x 60, letters 212 x 28) in labels of other shapes:
    // scaled by the smaller of the two ratios, never stretched or cut.
    void labelDrawsTheWholeLogo_data()
    {
        QTest::addColumn<QSize>("labelSize");
        QTest::addColumn<QSize>("letters");
        QTest::newRow("the panel's label, 262 x 60") << QSize(262, 60) << QSize(212, 28);
        QTest::newRow("widest and highest, 300 x 65") << QSize(300, 65) << QSize(230, 30);
        QTest::newRow("narrowest, 200 x 65") << QSize(200, 65) << QSize(177, 23);
        QTest::newRow("narrower than the picture, 120 x 65") << QSize(120, 65) << QSize(106, 14);
        QTest::newRow("lower than the picture, 300 x 30") << QSize(300, 30) << QSize(106, 14);
        QTest::newRow("twice the picture and more, 600 x 120") << QSize(600, 120) << QSize(424, 56);
    }

    void labelDrawsTheWholeLogo()
    {
        QFETCH(QSize, labelSize);
        QFETCH(QSize, letters);
        FittedPixmapLabel label;
        label.setAlignment(Qt::AlignCenter);
        label.setPixmap(QPixmap(QStringLiteral(":img/qz-logo-black.png")));
        label.setFixedSize(labelSize);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));

        const QImage shot = label.grab().toImage();
        const QRect ink = inkBox(shot);
        QVERIFY(insideWithMargin(ink, shot.size()));
        QVERIFY2(qAbs(ink.width() - letters.width()) <= 2 && qAbs(ink.height() - letters.height()) <= 2,
                 qPrintable(QStringLiteral("letters drawn %1 x %2").arg(ink.width()).arg(ink.height())));
        // Centred: the free space is shared evenly.
        QVERIFY(qAbs(ink.left() - (shot.width() - 1 - ink.right())) <= 2);
        QVERIFY(qAbs(ink.top() - (shot.height() - 1 - ink.bottom())) <= 2);
    }

    // The page as the program shows it: the logo sits whole inside its label
    // and its panel, with the letters' proportions (212 : 28) kept.
    void pageLogoFitsItsPanel_data()
    {
        QTest::addColumn<QSize>("pageSize");
        QTest::newRow("1400 x 900") << QSize(1400, 900);
        QTest::newRow("900 x 700") << QSize(900, 700);
    }

    void pageLogoFitsItsPanel()
    {
        QFETCH(QSize, pageSize);
        UDiscoverForm page;
        page.resize(pageSize);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        QLabel *logo = page.label_logo;
        const QRect inPanel(logo->mapTo(page.leftSideBar, QPoint(0, 0)), logo->size());
        QVERIFY(page.leftSideBar->rect().contains(inPanel));

        const QImage shot = logo->grab().toImage();
        const QRect ink = inkBox(shot);
        QVERIFY(!ink.isEmpty());
        QVERIFY(insideWithMargin(ink, shot.size()));
        const double shape = double(ink.width()) / ink.height();
        QVERIFY2(qAbs(shape / (212.0 / 28.0) - 1.0) < 0.05,
                 qPrintable(QStringLiteral("letters drawn %1 x %2").arg(ink.width()).arg(ink.height())));
    }
};

QTEST_MAIN(TestPageLogo)
#include "tst_page_logo.moc"
