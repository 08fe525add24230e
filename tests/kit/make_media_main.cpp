// orvex_make_media <folder>: makes the media fixture of the tests in folder
// (unless a complete set is already there).
#include "MediaFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        err << "usage: orvex_make_media <folder>\n";
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    QString error;
    if (!orvex::test::MediaFixture::generate(arguments.at(1), &error)) {
        err << "orvex_make_media: " << error << '\n';
        return 1;
    }
    QTextStream(stdout) << "media fixture ready in " << arguments.at(1) << " (" << timer.elapsed() << " ms)\n";
    return 0;
}
