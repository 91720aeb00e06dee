#include "Program.h"

#include "Application.h"
#include "CatalogueFolder.h"
#include "ErrorDialog.h"
#include "TForm1.h"
#include "TForm2.h"

#include <QCommandLineParser>
#include <QDir>
#include <memory>

namespace hunde {

int runProgram(int &argc, char **argv) {
    // Fractional scale factors pass through unrounded, so the window is scaled exactly once, to the screen.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    Application app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(HUNDE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Hunde ZUBK: the hunting-dog breeds recognised by the ZUBK."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption registers(
        QStringLiteral("registers"),
        QStringLiteral("Show the tabs \"Richter\" and \"Adressen\", which edit the judges and addresses of daten.db."));
    parser.addOption(registers);
    const QCommandLineOption catalogueFolder(
        QStringLiteral("catalogue-folder"),
        QStringLiteral("Run in the folder \"Hunde ZUBK\" in the home folder instead of the working directory, as the "
                       "desktop menu starts the program: the folder is created when missing, and the demo catalogue is "
                       "put there when it holds no hunde.db."));
    parser.addOption(catalogueFolder);
    // --help prints the options and ends here; an unknown option is named and ends the program as well.
    parser.process(app);

    if (parser.isSet(catalogueFolder)) {
        // The demo catalogue is installed beside the program.
        const QString demo = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("demo"));
        if (const QString failure = enterCatalogueFolder(userCatalogueFolder(), demo); !failure.isEmpty())
            return showFailureDialog(failure) == FailureAnswer::Abort ? 0 : StartupFailureExitCode;
    }

    std::unique_ptr<TForm1> form1;
    try {
        form1 = std::make_unique<TForm1>(parser.isSet(registers));
    } catch (const std::exception &e) {
        // Nothing to go on with: the window is never shown.
        return showFailureDialog(QString::fromUtf8(e.what())) == FailureAnswer::Abort ? 0 : StartupFailureExitCode;
    }
    auto *form2 = new TForm2(form1.get());
    form1->setAboutWindow(form2);

    form1->show();
    app.exec();
    return 0;
}

} // namespace hunde
