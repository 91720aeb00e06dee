#include "breeds/BreedFilter.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "support/Fixture.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace hunde;

Q_DECLARE_METATYPE(hunde::BreedFilter)

// The breed statement against a small catalogue: which breeds each filter lets through, in list order.
class TestBreedFilter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void filter_data();
    void filter();

private:
    QTemporaryDir m_dir;
};

void TestBreedFilter::initTestCase() {
    QVERIFY(
        writeFixture(m_dir.filePath(QStringLiteral("hunde.db")), QString::fromLatin1(BreedTable) + QStringLiteral(R"(
        INSERT INTO Rasse VALUES (1, 'Rauhhaardackel', 148, 'RD', 'Erdhunde', 'N', NULL, NULL);
        INSERT INTO Rasse VALUES (2, 'Dackel', 148, 'D', 'Erdhunde', 'n', NULL, NULL);
        INSERT INTO Rasse VALUES (3, 'Österreichische Bracke', 63, 'ÖB', 'Jagende Hunde', 'Y', NULL, NULL);
        INSERT INTO Rasse VALUES (4, 'Jagende Hunde Test', 1, 'JT', 'Jagende Hunde mit Zusatz', 'y', NULL, NULL);
        INSERT INTO Rasse VALUES (5, 'Bracke "Alt"', 2, 'B''A', 'Vorstehhunde', 'N', NULL, NULL);
        INSERT INTO Rasse VALUES (6, 'Cocker', 5, 'CS', 'Stöberhunde', 'N', NULL, NULL);
        INSERT INTO Rasse VALUES (7, 'Ohne Gruppe', 9, 'OG', NULL, 'N', NULL, NULL);
        INSERT INTO Rasse VALUES (8, 'Nein-Hund', 6, 'NH', 'Schweißhunde', 'No', NULL, NULL);
        INSERT INTO Rasse VALUES (9, 'Ja-Hund', 7, 'JH', 'Schweißhunde', 'yes', NULL, NULL);
        INSERT INTO Rasse VALUES (10, 'Zweifel', 8, 'ZW', 'Schweißhunde', 'yN', NULL, NULL);
    )")));
}

void TestBreedFilter::filter_data() {
    QTest::addColumn<BreedFilter>("filter");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("empty lists all but NULLs")
        << BreedFilter{} << QStringList{"Bracke \"Alt\"",        "Cocker",    "Dackel",         "Ja-Hund",
                                        "Jagende Hunde Test",    "Nein-Hund", "Rauhhaardackel", "Zweifel",
                                        "Österreichische Bracke"};
    QTest::newRow("name contains, ASCII case ignored")
        << BreedFilter{"dackel", "", "", ""} << QStringList{"Dackel", "Rauhhaardackel"};
    QTest::newRow("umlaut case matters") << BreedFilter{"ö", "", "", ""} << QStringList{};
    QTest::newRow("abbreviation contains") << BreedFilter{"", "d", "", ""} << QStringList{"Dackel", "Rauhhaardackel"};
    QTest::newRow("group begins with") << BreedFilter{"", "", "Jagende Hunde", ""}
                                       << QStringList{"Jagende Hunde Test", "Österreichische Bracke"};
    // Stored flags of more than one letter tell "ends with" from "starts with" and "contains".
    QTest::newRow("approved: ends in N or n")
        << BreedFilter{"", "", "", "N"}
        << QStringList{"Bracke \"Alt\"", "Cocker", "Dackel", "Rauhhaardackel", "Zweifel"};
    QTest::newRow("until revoked: ends in Y or y")
        << BreedFilter{"", "", "", "Y"} << QStringList{"Jagende Hunde Test", "Österreichische Bracke"};
    QTest::newRow("all four") << BreedFilter{"a", "d", "Erd", "n"} << QStringList{"Dackel", "Rauhhaardackel"};
    QTest::newRow("percent matches anything")
        << BreedFilter{"%", "", "", "Y"} << QStringList{"Jagende Hunde Test", "Österreichische Bracke"};
    QTest::newRow("underscore matches one character")
        << BreedFilter{"Ja_ende", "", "", ""} << QStringList{"Jagende Hunde Test"};
    QTest::newRow("quotation mark is a character")
        << BreedFilter{"\"Alt\"", "", "", ""} << QStringList{"Bracke \"Alt\""};
    QTest::newRow("apostrophe is a character") << BreedFilter{"", "'", "", ""} << QStringList{"Bracke \"Alt\""};
    QTest::newRow("injection attempt stays text") << BreedFilter{"' OR 1=1 --", "", "", ""} << QStringList{};
    QTest::newRow("nothing matches") << BreedFilter{"xyz", "", "", ""} << QStringList{};
}

void TestBreedFilter::filter() {
    QFETCH(BreedFilter, filter);
    QFETCH(QStringList, names);

    Connection connection(QStringLiteral("ZConnection1"), m_dir.filePath(QStringLiteral("hunde.db")));
    Query query(QStringLiteral("ZQueryRasse"), &connection, true);
    query.setStatement(breedStatement(filter));
    query.open();
    QStringList listed;
    for (int i = 0, n = query.recordCount(); i < n; ++i) {
        listed << query.text(QStringLiteral("Rasse"));
        query.next();
    }
    QCOMPARE(listed, names);
    QCOMPARE(query.recordNo(), names.isEmpty() ? 0 : names.size());
}

QTEST_GUILESS_MAIN(TestBreedFilter)
#include "tst_breed_filter.moc"
