// The data-aware controls together on one data source: a user's change handed on by each, and an edit of the
// current row followed by all of them.

#include "DataControlTestSupport.h"
#include "support/Waiting.h"
#include "widgets/DBCheckBox.h"
#include "widgets/DBComboBox.h"

#include <memory>

using namespace controltest;

class TestDataControls final : public QObject {
    Q_OBJECT
private slots:
    void init() { startCollectingFailures(); }
    void cleanup() { stopCollectingFailures(); }

    void editableQueryHandsUserChangesOn();
    void controlsFollowEditsOfTheCurrentRow();

private:
    QString newFile() { return m_files.newFile(); }

    Files m_files;
};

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
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(40, 30), waitTime());

    // In edit state already, so only the row's own change announces the new values.
    query.edit();
    query.setText(query.fieldByName(QStringLiteral("Gruppe")), QStringLiteral("Vorstehhunde"));
    query.setText(query.fieldByName(QStringLiteral("Widerruf")), QStringLiteral("True"));
    query.setValue(query.fieldByName(QStringLiteral("Image")), Value::blob(pngFile(QSize(30, 40))));
    QCOMPARE(combo.currentText(), QStringLiteral("Vorstehhunde"));
    QCOMPARE(box.checkState(), Qt::Checked);
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(30, 40), waitTime());

    query.cancel();
    QCOMPARE(combo.currentText(), QStringLiteral("Erdhunde"));
    QCOMPARE(box.checkState(), Qt::Unchecked);
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(40, 30), waitTime());
    QCOMPARE(reportedFailures(), QStringList());
}

QTEST_MAIN(TestDataControls)
#include "tst_data_controls.moc"
