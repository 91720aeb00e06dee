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

namespace {

// The program's options, besides --help and --version, which every parser gets from Qt.
struct Options {
    QCommandLineOption registers{
        QStringLiteral("registers"),
        QStringLiteral("Show the tabs \"Richter\" and \"Adressen\", which edit the judges and addresses of daten.db.")};
    QCommandLineOption catalogueFolder{
        QStringLiteral("catalogue-folder"),
        QStringLiteral("Run in the folder \"Hunde ZUBK\" in the home folder instead of the working directory, as the "
                       "desktop menu starts the program: the folder is created when missing, and the demo catalogue is "
                       "put there when it holds no hunde.db.")};

    explicit Options(QCommandLineParser &parser) {
        parser.setApplicationDescription(QStringLiteral("Hunde ZUBK: the hunting-dog breeds recognised by the ZUBK."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(registers);
        parser.addOption(catalogueFolder);
    }
};

// --help and --version only print, so they are answered before the window's application exists: that one needs a
// display, and aborts without one (over SSH, in a packaging script). Only a command line that asks for them gets a
// console application here, so every other start goes on exactly as before. Qt's own options of a window program
// (-platform, -style) are unknown to a console application, which is why the line is only read, not judged: errors
// are reported by the window's application, which knows them. --help-all stays there too, as it lists those options.
void answerPrintingOptions(int &argc, char **argv) {
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--")
            break;
        for (const char *printing : {"-h", "--help", "-v", "--version"})
            asked = asked || argument == printing;
    }
    if (!asked)
        return;
    const QCoreApplication console(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(HUNDE_VERSION));
    QCommandLineParser parser;
    const Options options(parser);
    (void)parser.parse(QCoreApplication::arguments());
    // Both print on standard output and end the program with exit status 0.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
}

} // namespace

int runProgram(int &argc, char **argv) {
    answerPrintingOptions(argc, argv);
    // Fractional scale factors pass through unrounded, so the window is scaled exactly once, to the screen.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    Application app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(HUNDE_VERSION));

    QCommandLineParser parser;
    const Options options(parser);
    // --help prints the options and ends here; an unknown option is named and ends the program as well.
    parser.process(app);

    if (parser.isSet(options.catalogueFolder)) {
        // The demo catalogue is installed beside the program.
        const QString demo = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("demo"));
        if (const QString failure = enterCatalogueFolder(userCatalogueFolder(), demo); !failure.isEmpty())
            return showFailureDialog(failure) == FailureAnswer::Abort ? 0 : StartupFailureExitCode;
    }

    std::unique_ptr<TForm1> form1;
    try {
        form1 = std::make_unique<TForm1>(parser.isSet(options.registers));
    } catch (const std::exception &e) {
        // Nothing to go on with: the window is never shown.
        return showFailureDialog(QString::fromUtf8(e.what())) == FailureAnswer::Abort ? 0 : StartupFailureExitCode;
    }
    auto *form2 = new TForm2(form1.get());
    form1->setAboutWindow(form2);

    form1->show();
    QApplication::exec();
    return 0;
}

} // namespace hunde
