/*
 * Command-line front end that writes either the two demo databases into a folder or one synthetic
 * catalogue for load tests. main sets up Qt and passes the arguments without the program name to
 * run, which picks the mode. Exceptions from the writers end up in main and become a message on
 * stderr with exit code 1.
 */
#include "DemoDatabase.h"

#include <QDir>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

namespace {

void printUsage() {
    std::fputs("usage: hunde-demo-db <folder>\n"
               "         writes <folder>/hunde.db and <folder>/daten.db\n"
               "       hunde-demo-db --synthetic <file> <breeds> <pictureBytes> <documentBytes>\n"
               "         writes a synthetic breed catalogue for load tests\n",
               stderr);
}

int fail(const QString &message) {
    std::fprintf(stderr, "hunde-demo-db: %s\n", qPrintable(message));
    return 1;
}

int run(const QStringList &args) {
    using namespace hunde::demo;

    if (args.size() == 5 && args[0] == QLatin1String("--synthetic")) {
        bool breedsOk = false;
        bool pictureOk = false;
        bool documentOk = false;
        const int breeds = args[2].toInt(&breedsOk);
        const qint64 pictureBytes = args[3].toLongLong(&pictureOk);
        const qint64 documentBytes = args[4].toLongLong(&documentOk);
        // The flags catch text that is no number or does not fit the type, for which the
        // conversion returns 0 and would otherwise pass as a valid size.
        if (!breedsOk || !pictureOk || !documentOk || breeds < 0 || pictureBytes < 0 || documentBytes < 0) {
            printUsage();
            return fail(QStringLiteral("breeds and byte sizes must be non-negative whole numbers"));
        }
        writeSyntheticBreedDatabase(args[1], breeds, pictureBytes, documentBytes);
        return 0;
    }

    // This also catches --synthetic with a wrong argument count, which would otherwise be taken
    // for a folder name.
    if (args.size() != 1 || args[0].startsWith(QLatin1Char('-'))) {
        printUsage();
        return 1;
    }

    const QDir folder(args[0]);
    // mkpath creates missing parents as well and succeeds if the folder already exists.
    if (!QDir().mkpath(folder.absolutePath()))
        return fail(QStringLiteral("cannot create folder %1").arg(folder.absolutePath()));
    writeBreedDatabase(folder.filePath(QStringLiteral("hunde.db")));
    writeRegisterDatabase(folder.filePath(QStringLiteral("daten.db")));
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    // Painting text and writing PDFs need a QGuiApplication, but build machines have no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    try {
        return run(QGuiApplication::arguments().mid(1));
    } catch (const std::exception &error) {
        return fail(QString::fromLocal8Bit(error.what()));
    }
}
