#include "data/Connection.h"
#include "data/DataSource.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "support/Fixture.h"
#include "widgets/DBCheckBox.h"
#include "widgets/DBComboBox.h"
#include "widgets/DBGrid.h"
#include "widgets/DBImage.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtEndian>
#include <QtTest>
#include <memory>

using namespace hunde;

namespace {

const QStringList Groups{QStringLiteral("Vorstehhunde"),        QStringLiteral("Jagende Hunde"),
                         QStringLiteral("Stöberhunde"),         QStringLiteral("Schweißhunde"),
                         QStringLiteral("Apportierende Hunde"), QStringLiteral("Erdhunde"),
                         QStringLiteral("keine Zuuordnung")};

const QColor PanelColor(0, 200, 0);
const QColor TopColor(255, 0, 0);
const QColor BottomColor(0, 0, 255);
const QString WrongFormat = QStringLiteral("Wrong image format");
// In a failure column: whatever the decoder says about data of the named kind that do not decode.
const QString DecoderText = QStringLiteral("<decoder>");

QStringList failures;
void recordFailure(const QString &message) {
    failures << message;
}

QString blobLiteral(const QByteArray &bytes) {
    return QStringLiteral("X'%1'").arg(QString::fromLatin1(bytes.toHex()));
}

QByteArray withHeader(const QByteArray &extension, const QByteArray &file) {
    QByteArray length(4, '\0');
    qToLittleEndian(qint32(extension.size()), length.data());
    return length + extension + file;
}

// Top half one colour, bottom half another, so a picture drawn upside down or stretched the wrong way shows.
QByteArray pngFile(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(TopColor);
    QPainter(&image).fillRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2, BottomColor);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

QByteArray bmpFile(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(TopColor);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return buffer.data();
}

// One stored row of the breed table, as SQL literals.
struct Breed {
    QString gruppe = QStringLiteral("NULL");
    QString widerruf = QStringLiteral("NULL");
    QString image = QStringLiteral("NULL");
};

// A breed table in a file of its own, read through a query as the detail panel reads it. The declared types of the
// bound columns are the fixture's choice, since they decide how the values are shown.
struct Catalogue {
    Catalogue(const QString &file, const QList<Breed> &breeds, bool readOnly = true,
              const QString &gruppeType = QStringLiteral("VARCHAR(40)"),
              const QString &widerrufType = QStringLiteral("BOOLEAN"))
        : fileName(file)
        , connection(QStringLiteral("ZConnection1"), file)
        , query(QStringLiteral("ZQueryRasse"), &connection, readOnly)
        , source(QStringLiteral("DSourceRassen"), &query) {
        QString sql = QStringLiteral("CREATE TABLE Rasse (ID INTEGER PRIMARY KEY, Rasse VARCHAR(80), Gruppe %1, "
                                     "Widerruf %2, Image BLOB);")
                          .arg(gruppeType, widerrufType);
        for (qsizetype i = 0; i < breeds.size(); ++i)
            sql += QStringLiteral("INSERT INTO Rasse VALUES (%1, 'Rasse %1', %2, %3, %4);")
                       .arg(i + 1)
                       .arg(breeds[i].gruppe, breeds[i].widerruf, breeds[i].image);
        written = writeFixture(file, sql);
        query.setStatement({QStringLiteral("Rasse"), QString(), QStringLiteral("ID"), {}});
    }

    // The stored value as SQL writes it, read through a connection of its own.
    QString storedLiteral(const QString &column, int id) const {
        sqlite3 *db = nullptr;
        QString result = QStringLiteral("<unreadable>");
        if (sqlite3_open_v2(fileName.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *stmt = nullptr;
            const QByteArray sql =
                QStringLiteral("SELECT quote(%1) FROM Rasse WHERE ID = %2").arg(column).arg(id).toUtf8();
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW)
                result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            sqlite3_finalize(stmt);
        }
        sqlite3_close_v2(db);
        return result;
    }

    // Writes to the file as another program would, through a connection of its own, or through the query's own.
    bool write(const QString &sql, bool throughOwnConnection = false) {
        if (!throughOwnConnection)
            return writeFixture(fileName, sql);
        const int rc = sqlite3_exec(connection.handle(), sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            qWarning("%s", sqlite3_errmsg(connection.handle()));
        return rc == SQLITE_OK;
    }

    QString fileName;
    bool written = false;
    Connection connection;
    Query query;
    DataSource source;
};

// Everything reported so far: the reports wait in the event loop until the handler that raised them has returned.
QStringList reportedFailures() {
    QCoreApplication::sendPostedEvents();
    return failures;
}

void compareFailures(const QStringList &actual, const QStringList &expected) {
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (expected[i] == DecoderText)
            QVERIFY2(!actual[i].isEmpty() && actual[i] != WrongFormat, qPrintable(actual[i]));
        else
            QCOMPARE(actual[i], expected[i]);
    }
}

// The picture view on a panel of its own colour, as the detail panel holds it.
struct PicturePanel {
    explicit PicturePanel(QSize viewSize, int frameWidth = 0) {
        panel.setAutoFillBackground(true);
        QPalette palette = panel.palette();
        palette.setColor(QPalette::Window, PanelColor);
        panel.setPalette(palette);
        panel.resize(viewSize + QSize(100, 100));
        view = new DBImage(&panel);
        if (frameWidth > 0) {
            view->setFrameShape(QFrame::Box);
            view->setLineWidth(frameWidth);
        }
        view->setGeometry(QRect(QPoint(0, 0), viewSize));
    }

    // Bound to the pictures of a catalogue, as the breed page binds its view.
    void showPicturesOf(DataSource &source) {
        view->setDataSource(&source);
        view->setDataField(QStringLiteral("Image"));
    }

    // The view as it appears on the panel.
    QImage shown() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QWidget panel;
    DBImage *view;
};

// True when no pixel of the view differs from the panel behind it.
bool showsOnlyThePanel(const QImage &shown) {
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixelColor(x, y) != PanelColor)
                return false;
    return true;
}

QPoint clickPoint(const DBCheckBox &box) {
    QStyleOptionButton option;
    option.initFrom(&box);
    return box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box).center();
}

} // namespace

class TestDataControls : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void comboBoxShowsTheStoredGroup_data();
    void comboBoxShowsTheStoredGroup();
    void comboBoxFollowsTheQuery();
    void comboBoxKeepsTheStoredGroupWhenItemsArrive();
    void comboBoxPickReturnsAtOnce_data();
    void comboBoxPickReturnsAtOnce();

    void checkBoxShowsTheStoredValue_data();
    void checkBoxShowsTheStoredValue();
    void checkBoxFollowsTheQuery();
    void checkBoxDrawsAgainOnlyForAnotherState_data();
    void checkBoxDrawsAgainOnlyForAnotherState();
    void checkBoxClickReturnsAtOnce_data();
    void checkBoxClickReturnsAtOnce();

    void editableQueryHandsUserChangesOn();
    void controlsFollowEditsOfTheCurrentRow();

    void pictureIsDrawnFittedAtTheTopLeft_data();
    void pictureIsDrawnFittedAtTheTopLeft();
    void pictureThatDoesNotDecodeLeavesTheViewEmpty_data();
    void pictureThatDoesNotDecodeLeavesTheViewEmpty();
    void pictureFollowsTheQuery();
    void pictureReadFailureIsReported();
    void pictureIsKeptWhileTheQueryReopens_data();
    void pictureIsKeptWhileTheQueryReopens();
    void pictureReplacedInTheFileIsShownWhenTheQueryRunsAgain_data();
    void pictureReplacedInTheFileIsShownWhenTheQueryRunsAgain();
    void pictureOfARowChangedBeforeItIsDecoded_data();
    void pictureOfARowChangedBeforeItIsDecoded();
    void pictureLongerThanTheEngineHandsOutIsShown_data();
    void pictureLongerThanTheEngineHandsOutIsShown();
    void pictureOfAComputedColumnIsShown();
    void viewThatGrowsDecodesOnlyTheSamePictureAgain_data();
    void viewThatGrowsDecodesOnlyTheSamePictureAgain();
    void viewWithoutPictureIsNotDrawnWhileTheQueryReopens();
    void pictureStillToBeDecodedWhenTheQueryClosesShowsWhenItOpens();
    void firstFrameIsDrawnBeforeThePictureIsDecoded();
    void fastKeyPressesDecodeOnlyTheLastRow_data();
    void fastKeyPressesDecodeOnlyTheLastRow();

private:
    QString newFile() { return m_dir.filePath(QStringLiteral("hunde%1.db").arg(++m_files)); }

    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestDataControls::init() {
    QCoreApplication::sendPostedEvents();
    failures.clear();
    setFailureSink(&recordFailure);
}

void TestDataControls::cleanup() {
    QCoreApplication::sendPostedEvents();
    setFailureSink(nullptr);
}

void TestDataControls::comboBoxShowsTheStoredGroup_data() {
    QTest::addColumn<QString>("declaredType");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("selected"); // empty: no selection

    const QString text = QStringLiteral("VARCHAR(40)");
    QTest::newRow("same text") << text << "'Erdhunde'"
                               << "Erdhunde";
    QTest::newRow("lower case") << text << "'vorstehhunde'"
                                << "Vorstehhunde";
    QTest::newRow("upper case umlaut") << text << "'STÖBERHUNDE'"
                                       << "Stöberhunde";
    QTest::newRow("sharp s") << text << "'schweißhunde'"
                             << "Schweißhunde";
    QTest::newRow("last item") << text << "'Keine Zuuordnung'"
                               << "keine Zuuordnung";
    QTest::newRow("unknown group") << text << "'Laufhunde'"
                                   << "";
    QTest::newRow("part of an item") << text << "'Vorsteh'"
                                     << "";
    QTest::newRow("trailing space") << text << "'Erdhunde '"
                                    << "";
    QTest::newRow("empty text") << text << "''"
                                << "";
    QTest::newRow("NULL") << text << "NULL"
                          << "";
    // Long text shows its placeholder, which is none of the items.
    QTest::newRow("long text") << "TEXT"
                               << "'Erdhunde'"
                               << "";
    QTest::newRow("no declared type") << ""
                                      << "'Erdhunde'"
                                      << "";
}

void TestDataControls::comboBoxShowsTheStoredGroup() {
    QFETCH(QString, declaredType);
    QFETCH(QString, stored);
    QFETCH(QString, selected);
    Catalogue catalogue(newFile(), {{stored}}, true, declaredType);
    QVERIFY(catalogue.written);
    DBComboBox combo;
    combo.addItems(Groups);
    combo.setDataSource(&catalogue.source);
    combo.setDataField(QStringLiteral("Gruppe"));
    catalogue.query.open();

    QCOMPARE(combo.currentIndex(), Groups.indexOf(selected));
    QCOMPARE(combo.currentText(), selected);
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDataControls::comboBoxFollowsTheQuery() {
    Catalogue catalogue(
        newFile(), {{QStringLiteral("'Erdhunde'")}, {QStringLiteral("NULL")}, {QStringLiteral("'jagende hunde'")}});
    QVERIFY(catalogue.written);
    DBComboBox combo;
    combo.addItems(Groups);
    combo.setDataField(QStringLiteral("Gruppe"));
    combo.setDataSource(&catalogue.source);
    QCOMPARE(combo.currentIndex(), -1);

    Query &query = catalogue.query;
    query.open();
    QCOMPARE(combo.currentText(), QStringLiteral("Erdhunde"));
    query.next();
    QCOMPARE(combo.currentIndex(), -1);
    query.next();
    QCOMPARE(combo.currentText(), QStringLiteral("Jagende Hunde"));
    query.close();
    QCOMPARE(combo.currentIndex(), -1);
    query.open();
    QCOMPARE(combo.currentText(), QStringLiteral("Erdhunde"));
    query.last();
    query.refresh();
    QCOMPARE(combo.currentText(), QStringLiteral("Jagende Hunde"));

    // A column the result does not have shows nothing, and is no failure.
    combo.setDataField(QStringLiteral("Farbe"));
    QCOMPARE(combo.currentIndex(), -1);
    query.first();
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDataControls::comboBoxKeepsTheStoredGroupWhenItemsArrive() {
    Catalogue catalogue(newFile(), {{QStringLiteral("'Erdhunde'")}, {QStringLiteral("'Laufhunde'")}});
    QVERIFY(catalogue.written);
    DBComboBox combo;
    combo.setDataSource(&catalogue.source);
    combo.setDataField(QStringLiteral("Gruppe"));
    catalogue.query.open();
    QCOMPARE(combo.currentIndex(), -1);

    // Items that come after the value select it rather than the first of them.
    combo.addItems(Groups);
    QCOMPARE(combo.currentText(), QStringLiteral("Erdhunde"));
    catalogue.query.next();
    QCOMPARE(combo.currentIndex(), -1);
    combo.clear();
    combo.addItems(Groups);
    QCOMPARE(combo.currentIndex(), -1);
}

void TestDataControls::comboBoxPickReturnsAtOnce_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("action");

    for (const QString stored : {QStringLiteral("'Schweißhunde'"), QStringLiteral("NULL")}) {
        for (const QString action :
             {QStringLiteral("down key"), QStringLiteral("up key"), QStringLiteral("end key"), QStringLiteral("letter"),
              QStringLiteral("wheel"), QStringLiteral("popup keys"), QStringLiteral("popup click")})
            QTest::addRow("%s, %s", qPrintable(stored), qPrintable(action)) << stored << action;
    }
}

void TestDataControls::comboBoxPickReturnsAtOnce() {
    QFETCH(QString, stored);
    QFETCH(QString, action);
    Catalogue catalogue(newFile(), {{stored}});
    QVERIFY(catalogue.written);
    DBComboBox combo;
    combo.addItems(Groups);
    combo.setDataSource(&catalogue.source);
    combo.setDataField(QStringLiteral("Gruppe"));
    catalogue.query.open();
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));
    const int storedIndex = combo.currentIndex();
    QCOMPARE(storedIndex, stored == QLatin1String("NULL") ? -1 : 3);

    QSignalSpy picks(&combo, &QComboBox::activated);
    QSignalSpy handedOn(&combo, &DBComboBox::userSelected);
    if (action == QLatin1String("down key")) {
        QTest::keyClick(&combo, Qt::Key_Down);
    } else if (action == QLatin1String("up key")) {
        combo.setCurrentIndex(Groups.size() - 1); // so that up has somewhere to go from no selection as well
        QTest::keyClick(&combo, Qt::Key_Up);
    } else if (action == QLatin1String("end key")) {
        QTest::keyClick(&combo, Qt::Key_End);
    } else if (action == QLatin1String("letter")) {
        QTest::keyClick(&combo, Qt::Key_E);
    } else if (action == QLatin1String("wheel")) {
        const QPointF at = QRectF(combo.rect()).center();
        QWheelEvent wheel(at, combo.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&combo, &wheel);
    } else {
        combo.showPopup();
        QAbstractItemView *list = combo.view();
        QTRY_VERIFY(list->isVisible());
        const QModelIndex target = combo.model()->index(5, 0);
        if (action == QLatin1String("popup keys")) {
            list->setCurrentIndex(target);
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            const QPoint at = list->visualRect(target).center();
            QTest::mouseMove(list->viewport(), at);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        }
        QTRY_VERIFY(!list->isVisible());
    }

    QCOMPARE(picks.size(), 1); // the user did pick
    QCOMPARE(combo.currentIndex(), storedIndex);
    QCOMPARE(handedOn.size(), 0);
    QCOMPARE(catalogue.storedLiteral(QStringLiteral("Gruppe"), 1), stored);
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDataControls::checkBoxShowsTheStoredValue_data() {
    QTest::addColumn<QString>("declaredType");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("checkedText");
    QTest::addColumn<QString>("uncheckedText");
    QTest::addColumn<Qt::CheckState>("expected");

    const QString yesNo = QStringLiteral("BOOLEAN");
    const QString t = QStringLiteral("True"), f = QStringLiteral("False");
    QTest::newRow("yes/no 'Y'") << yesNo << "'Y'" << t << f << Qt::Checked;
    QTest::newRow("yes/no 'y'") << yesNo << "'y'" << t << f << Qt::Checked;
    QTest::newRow("yes/no 'on'") << yesNo << "'on'" << t << f << Qt::Checked;
    QTest::newRow("yes/no '1'") << yesNo << "'1'" << t << f << Qt::Checked;
    QTest::newRow("yes/no integer 2") << yesNo << "2" << t << f << Qt::Checked;
    QTest::newRow("yes/no 'N'") << yesNo << "'N'" << t << f << Qt::Unchecked;
    QTest::newRow("yes/no '0'") << yesNo << "'0'" << t << f << Qt::Unchecked;
    QTest::newRow("yes/no empty") << yesNo << "''" << t << f << Qt::Unchecked;
    QTest::newRow("yes/no 'Y '") << yesNo << "'Y '" << t << f << Qt::Unchecked;
    QTest::newRow("yes/no NULL") << yesNo << "NULL" << t << f << Qt::PartiallyChecked;
    // A yes/no column does not compare texts, so other checked and unchecked texts change nothing.
    QTest::newRow("yes/no 'Y', other texts") << yesNo << "'Y'"
                                             << "Ja"
                                             << "Nein" << Qt::Checked;
    QTest::newRow("yes/no 'Nein', other texts") << yesNo << "'Nein'"
                                                << "Ja"
                                                << "Nein" << Qt::Unchecked;

    const QString text = QStringLiteral("TEXT");
    QTest::newRow("text 'True'") << text << "'True'" << t << f << Qt::Checked;
    QTest::newRow("text 'false'") << text << "'false'" << t << f << Qt::Unchecked;
    QTest::newRow("text 'TRUE'") << text << "'TRUE'" << t << f << Qt::Checked;
    QTest::newRow("text 'Y'") << text << "'Y'" << t << f << Qt::PartiallyChecked;
    QTest::newRow("text '1'") << text << "'1'" << t << f << Qt::PartiallyChecked;
    QTest::newRow("text 'True '") << text << "'True '" << t << f << Qt::PartiallyChecked;
    QTest::newRow("text empty") << text << "''" << t << f << Qt::PartiallyChecked;
    QTest::newRow("text NULL") << text << "NULL" << t << f << Qt::PartiallyChecked;
    QTest::newRow("text 'ja', other texts") << text << "'ja'"
                                            << "Ja"
                                            << "Nein" << Qt::Checked;
    QTest::newRow("text 'NEIN', other texts") << text << "'NEIN'"
                                              << "Ja"
                                              << "Nein" << Qt::Unchecked;
    QTest::newRow("text 'True', other texts") << text << "'True'"
                                              << "Ja"
                                              << "Nein" << Qt::PartiallyChecked;
    QTest::newRow("short text 'true'") << "VARCHAR(5)"
                                       << "'true'" << t << f << Qt::Checked;
    QTest::newRow("integer 1") << "INTEGER"
                               << "1" << t << f << Qt::PartiallyChecked;
}

void TestDataControls::checkBoxShowsTheStoredValue() {
    QFETCH(QString, declaredType);
    QFETCH(QString, stored);
    QFETCH(QString, checkedText);
    QFETCH(QString, uncheckedText);
    QFETCH(Qt::CheckState, expected);
    Breed breed;
    breed.widerruf = stored;
    Catalogue catalogue(newFile(), {breed}, true, QStringLiteral("VARCHAR(40)"), declaredType);
    QVERIFY(catalogue.written);
    DBCheckBox box;
    box.setText(QStringLiteral("bis auf Widerruf zugelassen"));
    box.setDataSource(&catalogue.source);
    box.setDataField(QStringLiteral("Widerruf"));
    catalogue.query.open();
    box.setCheckedText(checkedText);
    box.setUncheckedText(uncheckedText);

    QCOMPARE(box.checkState(), expected);
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDataControls::checkBoxFollowsTheQuery() {
    Breed yes, null, no;
    yes.widerruf = QStringLiteral("'Y'");
    no.widerruf = QStringLiteral("'N'");
    Catalogue catalogue(newFile(), {yes, null, no});
    QVERIFY(catalogue.written);
    DBCheckBox box;
    box.setDataSource(&catalogue.source);
    box.setDataField(QStringLiteral("Widerruf"));
    QCOMPARE(box.checkState(), Qt::Unchecked);

    Query &query = catalogue.query;
    query.open();
    QCOMPARE(box.checkState(), Qt::Checked);
    query.next();
    QCOMPARE(box.checkState(), Qt::PartiallyChecked);
    query.next();
    QCOMPARE(box.checkState(), Qt::Unchecked);
    query.first();
    QCOMPARE(box.checkState(), Qt::Checked);
    query.close();
    QCOMPARE(box.checkState(), Qt::Unchecked);
    query.open();
    query.next();
    query.refresh();
    QCOMPARE(box.checkState(), Qt::PartiallyChecked);

    // An empty result has no current row, so its value is NULL; the query is open all the same.
    query.setStatement({QStringLiteral("Rasse"), QStringLiteral("ID < 0"), QString(), {}});
    query.open();
    QCOMPARE(box.checkState(), Qt::PartiallyChecked);

    // A column the result does not have shows nothing, and is no failure.
    box.setDataField(QStringLiteral("Farbe"));
    QCOMPARE(box.checkState(), Qt::Unchecked);
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDataControls::checkBoxDrawsAgainOnlyForAnotherState_data() {
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("same state") << "ID >= 2" << false;
    QTest::newRow("other state") << "ID >= 3" << true;
    QTest::newRow("undetermined") << "ID >= 4" << true;
}

void TestDataControls::checkBoxDrawsAgainOnlyForAnotherState() {
    QFETCH(QString, condition);
    QFETCH(bool, drawn);
    Breed yes, null, no;
    yes.widerruf = QStringLiteral("'Y'");
    no.widerruf = QStringLiteral("'N'");
    Catalogue catalogue(newFile(), {yes, yes, no, null});
    QVERIFY(catalogue.written);
    DBCheckBox box;
    box.setDataSource(&catalogue.source);
    box.setDataField(QStringLiteral("Widerruf"));
    catalogue.query.open();
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCoreApplication::processEvents();

    int paints = 0;
    struct PaintCounter : QObject {
        int *paints;
        explicit PaintCounter(int *counted)
            : paints(counted) {}
        bool eventFilter(QObject *, QEvent *event) override {
            *paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter(&paints);
    box.installEventFilter(&counter);
    // A filter typed into the list runs the query again; the row it lands on may hold the same value.
    catalogue.query.reopen({QStringLiteral("Rasse"), condition, QStringLiteral("ID"), {}});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(paints > 0, drawn);
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDataControls::checkBoxClickReturnsAtOnce_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<Qt::CheckState>("shown");
    QTest::addColumn<bool>("byKey");

    const QList<std::pair<QString, Qt::CheckState>> values{{QStringLiteral("'Y'"), Qt::Checked},
                                                           {QStringLiteral("'N'"), Qt::Unchecked},
                                                           {QStringLiteral("NULL"), Qt::PartiallyChecked}};
    for (const auto &[stored, shown] : values) {
        QTest::addRow("%s, click", qPrintable(stored)) << stored << shown << false;
        QTest::addRow("%s, space key", qPrintable(stored)) << stored << shown << true;
    }
}

void TestDataControls::checkBoxClickReturnsAtOnce() {
    QFETCH(QString, stored);
    QFETCH(Qt::CheckState, shown);
    QFETCH(bool, byKey);
    Breed breed;
    breed.widerruf = stored;
    Catalogue catalogue(newFile(), {breed});
    QVERIFY(catalogue.written);
    DBCheckBox box;
    box.setText(QStringLiteral("bis auf Widerruf zugelassen"));
    box.setDataSource(&catalogue.source);
    box.setDataField(QStringLiteral("Widerruf"));
    catalogue.query.open();
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.checkState(), shown);

    QSignalSpy clicks(&box, &QCheckBox::clicked);
    QSignalSpy changes(&box, &QCheckBox::stateChanged);
    QSignalSpy handedOn(&box, &DBCheckBox::userToggled);
    for (int i = 0; i < 3; ++i) {
        if (byKey)
            QTest::keyClick(&box, Qt::Key_Space);
        else
            QTest::mouseClick(&box, Qt::LeftButton, {}, clickPoint(box));
        QCOMPARE(box.checkState(), shown);
    }

    QCOMPARE(clicks.size(), 3); // the user did click
    QCOMPARE(changes.size(), 0);
    QCOMPARE(handedOn.size(), 0);
    QCOMPARE(catalogue.storedLiteral(QStringLiteral("Widerruf"), 1), stored);
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDataControls::editableQueryHandsUserChangesOn() {
    Breed breed;
    breed.gruppe = QStringLiteral("'Erdhunde'");
    breed.widerruf = QStringLiteral("NULL");
    Catalogue catalogue(newFile(), {breed}, false);
    QVERIFY(catalogue.written);
    DBComboBox combo;
    combo.addItems(Groups);
    combo.setDataSource(&catalogue.source);
    combo.setDataField(QStringLiteral("Gruppe"));
    DBCheckBox box;
    box.setDataSource(&catalogue.source);
    box.setDataField(QStringLiteral("Widerruf"));
    catalogue.query.open();
    QSignalSpy picked(&combo, &DBComboBox::userSelected);
    QSignalSpy toggled(&box, &DBCheckBox::userToggled);

    QTest::keyClick(&combo, Qt::Key_Down);
    QCOMPARE(combo.currentText(), QStringLiteral("keine Zuuordnung"));
    QCOMPARE(picked, QList<QVariantList>{{QStringLiteral("keine Zuuordnung")}});

    // From undetermined a click checks: undetermined is never a user's choice.
    box.click();
    box.click();
    QCOMPARE(box.checkState(), Qt::Unchecked);
    QCOMPARE(toggled, (QList<QVariantList>{{QStringLiteral("True")}, {QStringLiteral("False")}}));

    // Nothing is written by the controls themselves.
    QCOMPARE(catalogue.storedLiteral(QStringLiteral("Gruppe"), 1), QStringLiteral("'Erdhunde'"));
    QCOMPARE(catalogue.storedLiteral(QStringLiteral("Widerruf"), 1), QStringLiteral("NULL"));

    // With the query closed there is nothing to change.
    catalogue.query.close();
    QTest::keyClick(&combo, Qt::Key_Down);
    box.click();
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(box.checkState(), Qt::Unchecked);
    QCOMPARE(picked.size(), 1);
    QCOMPARE(toggled.size(), 2);
}

void TestDataControls::controlsFollowEditsOfTheCurrentRow() {
    Breed breed;
    breed.gruppe = QStringLiteral("'Erdhunde'");
    breed.widerruf = QStringLiteral("'N'");
    breed.image = blobLiteral(pngFile(QSize(40, 30)));
    Catalogue catalogue(newFile(), {breed}, false);
    QVERIFY(catalogue.written);
    DBComboBox combo;
    combo.addItems(Groups);
    DBCheckBox box;
    PicturePanel panel(QSize(200, 150));
    combo.setDataSource(&catalogue.source);
    combo.setDataField(QStringLiteral("Gruppe"));
    box.setDataSource(&catalogue.source);
    box.setDataField(QStringLiteral("Widerruf"));
    panel.showPicturesOf(catalogue.source);
    Query &query = catalogue.query;
    query.open();
    QTRY_COMPARE(panel.view->pictureSize(), QSize(40, 30));

    // In edit state already, so only the row's own change announces the new values.
    query.edit();
    query.setText(query.fieldByName(QStringLiteral("Gruppe")), QStringLiteral("Vorstehhunde"));
    query.setText(query.fieldByName(QStringLiteral("Widerruf")), QStringLiteral("True"));
    query.setValue(query.fieldByName(QStringLiteral("Image")), Value::blob(pngFile(QSize(30, 40))));
    QCOMPARE(combo.currentText(), QStringLiteral("Vorstehhunde"));
    QCOMPARE(box.checkState(), Qt::Checked);
    QTRY_COMPARE(panel.view->pictureSize(), QSize(30, 40));

    query.cancel();
    QCOMPARE(combo.currentText(), QStringLiteral("Erdhunde"));
    QCOMPARE(box.checkState(), Qt::Unchecked);
    QTRY_COMPARE(panel.view->pictureSize(), QSize(40, 30));
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDataControls::pictureIsDrawnFittedAtTheTopLeft_data() {
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<int>("frameWidth");
    QTest::addColumn<QSize>("drawn");

    QTest::newRow("wider view") << QSize(400, 300) << QSize(800, 500) << 0 << QSize(666, 500);
    QTest::newRow("taller view") << QSize(400, 300) << QSize(800, 700) << 0 << QSize(800, 600);
    QTest::newRow("same size") << QSize(400, 300) << QSize(400, 300) << 0 << QSize(400, 300);
    QTest::newRow("scaled down") << QSize(400, 300) << QSize(200, 300) << 0 << QSize(200, 150);
    QTest::newRow("inside a frame") << QSize(400, 300) << QSize(804, 504) << 2 << QSize(666, 500);
}

void TestDataControls::pictureIsDrawnFittedAtTheTopLeft() {
    QFETCH(QSize, pictureSize);
    QFETCH(QSize, viewSize);
    QFETCH(int, frameWidth);
    QFETCH(QSize, drawn);
    Breed breed;
    breed.image = blobLiteral(pngFile(pictureSize));
    Catalogue catalogue(newFile(), {breed});
    QVERIFY(catalogue.written);
    PicturePanel panel(viewSize, frameWidth);
    panel.showPicturesOf(catalogue.source);
    catalogue.query.open();
    QTRY_COMPARE(panel.view->pictureSize(), pictureSize);
    QCOMPARE(panel.view->picture().size(), drawn); // decoded at the size it is drawn, not larger

    const QImage shown = panel.shown();
    QCOMPARE(shown.size(), viewSize);
    const QRect picture(QPoint(frameWidth, frameWidth), drawn);
    const int middle = picture.top() + drawn.height() / 2;
    QCOMPARE(shown.pixelColor(picture.topLeft()), TopColor);
    QCOMPARE(shown.pixelColor(picture.topRight()), TopColor);
    QCOMPARE(shown.pixelColor(picture.left(), middle - 2), TopColor);
    QCOMPARE(shown.pixelColor(picture.left(), middle + 2), BottomColor);
    QCOMPARE(shown.pixelColor(picture.bottomLeft()), BottomColor);
    QCOMPARE(shown.pixelColor(picture.bottomRight()), BottomColor);
    // Beside and below the picture the panel shows through.
    const QRect content(QPoint(frameWidth, frameWidth), viewSize - QSize(2 * frameWidth, 2 * frameWidth));
    if (picture.right() < content.right())
        QCOMPARE(shown.pixelColor(picture.right() + 1, picture.top()), PanelColor);
    if (picture.bottom() < content.bottom())
        QCOMPARE(shown.pixelColor(picture.left(), picture.bottom() + 1), PanelColor);
    QCOMPARE(shown.pixelColor(content.bottomRight()) == PanelColor, picture.bottomRight() != content.bottomRight());
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDataControls::pictureThatDoesNotDecodeLeavesTheViewEmpty_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("failure"); // empty: none reported

    const QByteArray png = pngFile(QSize(40, 30));
    QTest::newRow("NULL") << "NULL"
                          << "";
    QTest::newRow("empty") << "X''"
                           << "";
    QTest::newRow("empty text") << "''"
                                << "";
    QTest::newRow("garbage") << blobLiteral(QByteArray::fromHex("00112233445566778899")) << "";
    QTest::newRow("text") << "'kein Bild'"
                          << "";
    QTest::newRow("cut-off PNG without header") << blobLiteral(png.left(40)) << "";
    QTest::newRow("unknown extension") << blobLiteral(withHeader("xyz", png.left(40))) << "";
    QTest::newRow("icon without header") << blobLiteral(QByteArray("\0\0\1\0\1\0", 6) + png) << "";
    QTest::newRow("PNG named bmp") << blobLiteral(withHeader("bmp", png)) << WrongFormat;
    QTest::newRow("garbage named png") << blobLiteral(withHeader("png", "not a picture")) << WrongFormat;
    QTest::newRow("cut-off PNG named png") << blobLiteral(withHeader("png", png.left(40))) << DecoderText;
}

void TestDataControls::pictureThatDoesNotDecodeLeavesTheViewEmpty() {
    QFETCH(QString, stored);
    QFETCH(QString, failure);
    Breed good, bad;
    good.image = blobLiteral(pngFile(QSize(40, 30)));
    bad.image = stored;
    Catalogue catalogue(newFile(), {good, bad});
    QVERIFY(catalogue.written);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    Query &query = catalogue.query;
    query.open();
    QTRY_VERIFY(!panel.view->picture().isNull());
    QVERIFY(!showsOnlyThePanel(panel.shown()));

    // The previous row's picture goes, and nothing takes its place.
    query.next();
    QVERIFY(panel.view->picture().isNull());
    QVERIFY(showsOnlyThePanel(panel.shown()));
    QVERIFY(panel.view->picture().isNull());
    QStringList expected;
    if (!failure.isEmpty()) {
        expected << failure;
        QTRY_VERIFY(!failures.isEmpty());
    }
    compareFailures(reportedFailures(), expected);
    if (QTest::currentTestFailed())
        return;

    // Each visit to the row tries again.
    query.prior();
    QTRY_VERIFY(!panel.view->picture().isNull());
    query.next();
    QVERIFY(panel.view->picture().isNull());
    if (!failure.isEmpty()) {
        expected << failure;
        QTRY_COMPARE(failures.size(), expected.size());
    }
    QVERIFY(panel.view->picture().isNull());
    compareFailures(reportedFailures(), expected);
}

void TestDataControls::pictureFollowsTheQuery() {
    Breed first, second, none;
    first.image = blobLiteral(pngFile(QSize(40, 30)));
    second.image = blobLiteral(withHeader("png", pngFile(QSize(30, 40))));
    Catalogue catalogue(newFile(), {first, second, none});
    QVERIFY(catalogue.written);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    QVERIFY(panel.view->picture().isNull());

    Query &query = catalogue.query;
    query.open();
    QTRY_COMPARE(panel.view->pictureSize(), QSize(40, 30));
    query.next();
    QTRY_COMPARE(panel.view->pictureSize(), QSize(30, 40));
    query.close();
    QVERIFY(showsOnlyThePanel(panel.shown()));
    query.open();
    QTRY_COMPARE(panel.view->pictureSize(), QSize(40, 30));
    QVERIFY(!showsOnlyThePanel(panel.shown()));
    query.next();
    query.refresh();
    QTRY_COMPARE(panel.view->pictureSize(), QSize(30, 40));
    query.last();
    QVERIFY(panel.view->picture().isNull());
    QVERIFY(showsOnlyThePanel(panel.shown()));

    // A column the result does not have shows nothing, and is no failure.
    query.first();
    panel.view->setDataField(QStringLiteral("Bild"));
    QVERIFY(panel.view->picture().isNull());
    panel.view->setDataField(QStringLiteral("Image"));
    QTRY_COMPARE(panel.view->pictureSize(), QSize(40, 30));
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDataControls::pictureReadFailureIsReported() {
    Breed first, second;
    first.image = blobLiteral(pngFile(QSize(40, 30)));
    second.image = blobLiteral(pngFile(QSize(30, 40)));
    Catalogue catalogue(newFile(), {first, second});
    QVERIFY(catalogue.written);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    Query &query = catalogue.query;
    query.open();
    query.recordCount(); // every row is in, so only the picture is still to be read from the file
    QTRY_COMPARE(panel.view->pictureSize(), QSize(40, 30));

    // Another program holds the file, so the next row's picture cannot be read.
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open_v2(catalogue.fileName.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> closeOther(other, &sqlite3_close_v2);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    query.next();
    QVERIFY(panel.view->picture().isNull());
    QTRY_VERIFY(!failures.isEmpty());
    QCOMPARE(reportedFailures(), QStringList{QStringLiteral("SQL Error: database is locked")});

    QCOMPARE(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    query.prior();
    query.next();
    QTRY_COMPARE(panel.view->pictureSize(), QSize(30, 40));
    QCOMPARE(reportedFailures().size(), 1);
}

void TestDataControls::pictureIsKeptWhileTheQueryReopens_data() {
    QTest::addColumn<bool>("inPlace"); // run again in place, as a filter runs, or closed and opened

    QTest::newRow("closed and opened") << false;
    QTest::newRow("run again in place") << true;
}

// A filter runs the query again, mostly on the same first breed; leaving the page and coming back closes and opens it.
void TestDataControls::pictureIsKeptWhileTheQueryReopens() {
    QFETCH(bool, inPlace);
    Breed first, second;
    first.image = blobLiteral(pngFile(QSize(40, 30)));
    second.image = blobLiteral(pngFile(QSize(30, 40)));
    Catalogue catalogue(newFile(), {first, second});
    QVERIFY(catalogue.written);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    Query &query = catalogue.query;
    query.open();
    QTRY_VERIFY(!panel.view->picture().isNull());
    const qint64 decoded = panel.view->picture().cacheKey();
    const QImage shown = panel.shown();

    if (inPlace) {
        query.reopen(query.statement());
    } else {
        query.close();
        QVERIFY(showsOnlyThePanel(panel.shown()));
        query.open();
    }
    QCoreApplication::sendPostedEvents();
    QCOMPARE(panel.view->picture().cacheKey(), decoded); // the same picture, not decoded again
    QCOMPARE(panel.shown(), shown);

    // Other bytes are another picture.
    query.next();
    QTRY_COMPARE(panel.view->pictureSize(), QSize(30, 40));
    QCOMPARE_NE(panel.view->picture().cacheKey(), decoded);
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDataControls::pictureReplacedInTheFileIsShownWhenTheQueryRunsAgain_data() {
    QTest::addColumn<bool>("ownConnection"); // written through the query's connection, or by another program
    QTest::addColumn<bool>("inPlace");

    QTest::newRow("another program, run again in place") << false << true;
    QTest::newRow("another program, closed and opened") << false << false;
    QTest::newRow("own connection, run again in place") << true << true;
    QTest::newRow("own connection, closed and opened") << true << false;
}

// The same row of the same table, with other bytes in the file: the new picture shows.
void TestDataControls::pictureReplacedInTheFileIsShownWhenTheQueryRunsAgain() {
    QFETCH(bool, ownConnection);
    QFETCH(bool, inPlace);
    Breed first, second;
    first.image = blobLiteral(pngFile(QSize(40, 30)));
    second.image = blobLiteral(pngFile(QSize(30, 40)));
    Catalogue catalogue(newFile(), {first, second});
    QVERIFY(catalogue.written);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    Query &query = catalogue.query;
    query.open();
    query.recordCount(); // the read is over, so the file can be written
    QTRY_COMPARE(panel.view->pictureSize(), QSize(40, 30));

    QVERIFY(catalogue.write(
        QStringLiteral("UPDATE Rasse SET Image = %1 WHERE ID = 1").arg(blobLiteral(pngFile(QSize(50, 20)))),
        ownConnection));
    if (inPlace) {
        query.reopen(query.statement());
    } else {
        query.close();
        query.open();
    }
    QCOMPARE(query.currentRow(), 0);
    QTRY_COMPARE(panel.view->pictureSize(), QSize(50, 20));
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDataControls::pictureOfARowChangedBeforeItIsDecoded_data() {
    QTest::addColumn<QString>("change");    // done by another program after the row became current
    QTest::addColumn<QSize>("pictureSize"); // empty: nothing shown
    QTest::addColumn<QStringList>("failures");

    QTest::newRow("file locked") << "BEGIN EXCLUSIVE" << QSize()
                                 << QStringList{QStringLiteral("SQL Error: database is locked")};
    QTest::newRow("row deleted") << "DELETE FROM Rasse WHERE ID = 2" << QSize() << QStringList();
    QTest::newRow("picture replaced")
        << QStringLiteral("UPDATE Rasse SET Image = %1 WHERE ID = 2").arg(blobLiteral(pngFile(QSize(50, 20))))
        << QSize(50, 20) << QStringList();
}

// Between the row change and the decoding the event loop runs, and another program may have written the file or
// hold it locked: what the view shows then is what the row holds in the file.
void TestDataControls::pictureOfARowChangedBeforeItIsDecoded() {
    QFETCH(QString, change);
    QFETCH(QSize, pictureSize);
    QFETCH(QStringList, failures);
    Breed first, second;
    first.image = blobLiteral(pngFile(QSize(40, 30)));
    second.image = blobLiteral(pngFile(QSize(30, 40)));
    Catalogue catalogue(newFile(), {first, second});
    QVERIFY(catalogue.written);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    Query &query = catalogue.query;
    query.open();
    query.recordCount();
    QTRY_COMPARE(panel.view->pictureSize(), QSize(40, 30));

    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open_v2(catalogue.fileName.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> closeOther(other, &sqlite3_close_v2);
    query.next();
    QVERIFY(panel.view->picture().isNull());
    QCOMPARE(sqlite3_exec(other, change.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    if (pictureSize.isValid())
        QTRY_COMPARE(panel.view->pictureSize(), pictureSize);
    else
        QTRY_COMPARE(reportedFailures().size(), failures.size());
    QTest::qWait(20); // room for any late decoding or report
    QCOMPARE(panel.view->pictureSize(), pictureSize.isValid() ? pictureSize : QSize());
    QCOMPARE(reportedFailures(), failures);
    if (!sqlite3_get_autocommit(other))
        QCOMPARE(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);

    // A filter that lands on the same row reads it again: a picture that could not be read is not known.
    query.reopen({QStringLiteral("Rasse"), QStringLiteral("ID >= 2"), QStringLiteral("ID"), {}});
    const QSize after = failures.isEmpty() ? pictureSize : QSize(30, 40);
    if (after.isValid())
        QTRY_COMPARE(panel.view->pictureSize(), after);
    else
        QVERIFY(panel.view->picture().isNull());
    QCOMPARE(reportedFailures(), failures);
}

void TestDataControls::pictureLongerThanTheEngineHandsOutIsShown_data() {
    QTest::addColumn<QByteArray>("stored");

    const QByteArray bmp = bmpFile(QSize(400, 300));
    QTest::newRow("without header") << bmp;
    QTest::newRow("with header") << withHeader("bmp", bmp);
}

// The engine refuses to hand out a value longer than its limit as a whole, so a picture beyond it shows only when it
// is read piece by piece, as it is decoded.
void TestDataControls::pictureLongerThanTheEngineHandsOutIsShown() {
    QFETCH(QByteArray, stored);
    Breed breed;
    breed.image = blobLiteral(stored);
    Catalogue catalogue(newFile(), {breed});
    QVERIFY(catalogue.written);
    catalogue.connection.open();
    const int limit = 64 * 1024;
    QVERIFY(stored.size() > 4 * limit);
    sqlite3_limit(catalogue.connection.handle(), SQLITE_LIMIT_LENGTH, limit);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    catalogue.query.open();
    QTRY_COMPARE(panel.view->pictureSize(), QSize(400, 300));
    QCOMPARE(panel.view->picture().size(), QSize(200, 150));
    QCOMPARE(panel.shown().pixelColor(100, 75), TopColor);
    QCOMPARE(reportedFailures(), QStringList());
}

// A column computed as it is read holds a blob the engine cannot hand out piece by piece; its picture shows all the
// same, read whole.
void TestDataControls::pictureOfAComputedColumnIsShown() {
    Catalogue catalogue(newFile(), {});
    QVERIFY(catalogue.written);
    QVERIFY(catalogue.write(
        QStringLiteral("DROP TABLE Rasse; CREATE TABLE Rasse (ID INTEGER PRIMARY KEY, Rasse VARCHAR(80), Gruppe "
                       "VARCHAR(40), Widerruf BOOLEAN, Stored BLOB, Image BLOB GENERATED ALWAYS AS (Stored) VIRTUAL);"
                       "INSERT INTO Rasse (ID, Rasse, Stored) VALUES (1, 'Rasse 1', %1);")
            .arg(blobLiteral(pngFile(QSize(400, 300))))));
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    catalogue.query.open();
    QTRY_COMPARE(panel.view->pictureSize(), QSize(400, 300));
    QCOMPARE(panel.view->picture().size(), QSize(200, 150));
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDataControls::viewThatGrowsDecodesOnlyTheSamePictureAgain_data() {
    QTest::addColumn<bool>("replaced"); // another program has written another picture into the row meanwhile
    QTest::addColumn<QSize>("decoded"); // after the view has grown

    QTest::newRow("same picture") << false << QSize(400, 300);
    QTest::newRow("picture replaced in the file") << true << QSize(200, 150);
}

// A view that grows beyond what was decoded decodes the picture again for its new size, but only the one shown: what
// the file holds in its place now is another picture, which the row change that shows it will decode.
void TestDataControls::viewThatGrowsDecodesOnlyTheSamePictureAgain() {
    QFETCH(bool, replaced);
    QFETCH(QSize, decoded);
    Breed breed;
    breed.image = blobLiteral(pngFile(QSize(800, 600)));
    Catalogue catalogue(newFile(), {breed});
    QVERIFY(catalogue.written);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    Query &query = catalogue.query;
    query.open();
    query.recordCount();
    QTRY_COMPARE(panel.view->picture().size(), QSize(200, 150));

    if (replaced)
        QVERIFY(catalogue.write(
            QStringLiteral("UPDATE Rasse SET Image = %1 WHERE ID = 1").arg(blobLiteral(pngFile(QSize(600, 800))))));
    panel.panel.resize(500, 400);
    panel.view->resize(400, 300);
    const QImage shown = panel.shown();
    QCOMPARE(panel.view->picture().size(), decoded);
    QCOMPARE(panel.view->pictureSize(), QSize(800, 600));
    // Either way the picture fills the grown view, top half above bottom half.
    QCOMPARE(shown.pixelColor(0, 0), TopColor);
    QCOMPARE(shown.pixelColor(399, 299), BottomColor);
    QCOMPARE(reportedFailures(), QStringList());
}

// A view that shows no picture looks the same with its query closed. It lets the panel show through, so each paint
// of it paints the panel as well: a filter that closes and reopens the query must not draw it at all.
void TestDataControls::viewWithoutPictureIsNotDrawnWhileTheQueryReopens() {
    Catalogue catalogue(newFile(), {Breed()});
    QVERIFY(catalogue.written);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    panel.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.panel));
    Query &query = catalogue.query;
    query.open();
    QTest::qWait(20);

    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } count;
    panel.view->installEventFilter(&count);
    query.close();
    query.open();
    QTest::qWait(20);
    QCOMPARE(count.paints, 0);
    QVERIFY(showsOnlyThePanel(panel.shown()));

    // Closed for good, it stays empty as well.
    query.close();
    QTest::qWait(20);
    QVERIFY(showsOnlyThePanel(panel.shown()));
    panel.view->removeEventFilter(&count);
    QCOMPARE(reportedFailures(), QStringList());
}

// Leaving the page closes the query, perhaps before the picture of a row just reached was decoded.
void TestDataControls::pictureStillToBeDecodedWhenTheQueryClosesShowsWhenItOpens() {
    Breed breed;
    breed.image = blobLiteral(pngFile(QSize(40, 30)));
    Catalogue catalogue(newFile(), {breed});
    QVERIFY(catalogue.written);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    Query &query = catalogue.query;
    query.open();
    query.close();
    QTest::qWait(20);
    QVERIFY(showsOnlyThePanel(panel.shown()));

    query.open();
    QTRY_COMPARE(panel.view->pictureSize(), QSize(40, 30));
    QVERIFY(!showsOnlyThePanel(panel.shown()));
    QCOMPARE(reportedFailures(), QStringList());
}

// A window opens with a row whose picture is still to be decoded: its first frame is drawn with the view empty, so
// what comes with the window is seen at once, and the picture follows in a frame of its own.
void TestDataControls::firstFrameIsDrawnBeforeThePictureIsDecoded() {
    Breed breed;
    breed.image = blobLiteral(pngFile(QSize(400, 300)));
    Catalogue catalogue(newFile(), {breed});
    QVERIFY(catalogue.written);
    // Whether each paint drew a picture, as the paint leaves the view.
    struct Recording : DBImage {
        QList<bool> drawn;
        void paintEvent(QPaintEvent *event) override {
            DBImage::paintEvent(event);
            drawn.append(!picture().isNull());
        }
    };
    QWidget window;
    window.resize(300, 200);
    auto *view = new Recording;
    view->setParent(&window);
    view->setGeometry(0, 0, 200, 150);
    view->setDataSource(&catalogue.source);
    view->setDataField(QStringLiteral("Image"));
    catalogue.query.open();
    window.show();
    QTRY_VERIFY(!view->picture().isNull());
    QTRY_VERIFY(!view->drawn.isEmpty() && view->drawn.last());
    QCOMPARE(view->drawn.first(), false);
    QCOMPARE(view->pictureSize(), QSize(400, 300));
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDataControls::fastKeyPressesDecodeOnlyTheLastRow_data() {
    QTest::addColumn<int>("presses");
    QTest::addColumn<QSize>("pictureSize"); // empty: nothing shown
    QTest::addColumn<QStringList>("failures");

    // Row 5 holds a picture whose header names a format its data are not of: passing it decodes nothing, so
    // reports nothing; stopping on it reports it once.
    QTest::newRow("past a broken picture to the last row") << 11 << QSize(41, 30) << QStringList();
    QTest::newRow("onto the broken picture") << 5 << QSize() << QStringList{WrongFormat};
    QTest::newRow("one row") << 1 << QSize(31, 30) << QStringList();
}

// Key presses that arrive faster than pictures decode: every press moves the row, and only the row the presses end
// on has its picture decoded, never one of the rows left on the way.
void TestDataControls::fastKeyPressesDecodeOnlyTheLastRow() {
    QFETCH(int, presses);
    QFETCH(QSize, pictureSize);
    QFETCH(QStringList, failures);
    QList<Breed> breeds(12);
    for (int i = 0; i < breeds.size(); ++i)
        breeds[i].image = blobLiteral(pngFile(QSize(30 + i, 30)));
    breeds[5].image = blobLiteral(withHeader("png", "not a picture"));
    Catalogue catalogue(newFile(), breeds);
    QVERIFY(catalogue.written);
    DBGrid grid;
    grid.setColumns({{QStringLiteral("Nr."), QString()}, {QStringLiteral("ID"), QStringLiteral("ID")}});
    grid.setDataSource(&catalogue.source);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    panel.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.panel));
    catalogue.query.open();
    QTRY_COMPARE(panel.view->pictureSize(), QSize(30, 30));

    // What every paint of the view would show, from the first press on.
    QList<QSize> painted;
    struct PaintWatch : QObject {
        DBImage *view;
        QList<QSize> *painted;
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint && !view->picture().isNull())
                painted->append(view->pictureSize());
            return false;
        }
    } watch;
    watch.view = panel.view;
    watch.painted = &painted;
    panel.view->installEventFilter(&watch);

    for (int i = 0; i < presses; ++i)
        QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(catalogue.query.currentRow(), presses);
    // Never the picture of a row left on the way, not even while the new one is not ready.
    QVERIFY(panel.view->picture().isNull() || panel.view->pictureSize() == pictureSize);
    if (pictureSize.isValid())
        QTRY_COMPARE(panel.view->pictureSize(), pictureSize);
    else
        QTRY_COMPARE(reportedFailures().size(), failures.size());
    QTest::qWait(50); // room for any late decoding or report
    panel.view->repaint();
    QCOMPARE(panel.view->pictureSize(), pictureSize.isValid() ? pictureSize : QSize());
    QCOMPARE(reportedFailures(), failures);
    for (const QSize &size : std::as_const(painted))
        QCOMPARE(size, pictureSize);
    panel.view->removeEventFilter(&watch);
}

QTEST_MAIN(TestDataControls)
#include "tst_data_controls.moc"
