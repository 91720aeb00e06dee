/*
 * Runs the statement built by breedStatement() on a catalogue of ten breeds and compares the
 * listed names, order included. The catalogue is written once, before the first data row, and the
 * rows only read it, each through a connection and query of its own. Its values are picked to show
 * slips in matching: mixed case, umlauts, both kinds of quotes, a missing group and flags of
 * several letters.
 */
#include "breeds/BreedFilter.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "support/Fixture.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace hunde;

// Lets a BreedFilter travel through a test data column. The macro has to stand outside any
// namespace, hence the full name.
Q_DECLARE_METATYPE(hunde::BreedFilter)

// The breed statement against a small catalogue: which breeds each filter lets through, in list order.
class TestBreedFilter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void filter_data();
    void filter();

private:
    // A member and not a local, because the file must outlast initTestCase() and serve every data
    // row; it is removed with the test object.
    QTemporaryDir m_dir;
};

// The ids do not follow the names, so the expected order can come only from the statement. A
// doubled apostrophe is SQL's way of writing one: 'B''A' is stored as B'A.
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

// The four values of a filter are, in order, the part of the name, the part of the abbreviation,
// the beginning of the group and the approval flag. Expected names stand in the order of their
// bytes, so "Ja-Hund" comes before "Jagende Hunde Test", and "Ö" after "Z".
void TestBreedFilter::filter_data() {
    QTest::addColumn<BreedFilter>("filter");
    QTest::addColumn<QStringList>("names");

    // Nine of the ten breeds are expected. "Ohne Gruppe" is left out because its group is NULL,
    // and in SQL a LIKE on NULL is not true even for a pattern that matches any text.
    QTest::newRow("empty lists all but NULLs") << BreedFilter{}
                                               << QStringList{QStringLiteral("Bracke \"Alt\""),
                                                              QStringLiteral("Cocker"),
                                                              QStringLiteral("Dackel"),
                                                              QStringLiteral("Ja-Hund"),
                                                              QStringLiteral("Jagende Hunde Test"),
                                                              QStringLiteral("Nein-Hund"),
                                                              QStringLiteral("Rauhhaardackel"),
                                                              QStringLiteral("Zweifel"),
                                                              QStringLiteral("Österreichische Bracke")};
    QTest::newRow("name contains, ASCII case ignored")
        << BreedFilter{QStringLiteral("dackel"), QStringLiteral(""), QStringLiteral(""), QStringLiteral("")}
        << QStringList{QStringLiteral("Dackel"), QStringLiteral("Rauhhaardackel")};
    // SQLite's LIKE folds only ASCII letters, so "ö" does not find "Österreichische Bracke".
    // Cocker has an "ö" in its group "Stöberhunde", which the name filter must not look at.
    QTest::newRow("umlaut case matters") << BreedFilter{QStringLiteral("ö"), QStringLiteral(""), QStringLiteral(""),
                                                        QStringLiteral("")}
                                         << QStringList{};
    QTest::newRow("abbreviation contains")
        << BreedFilter{QStringLiteral(""), QStringLiteral("d"), QStringLiteral(""), QStringLiteral("")}
        << QStringList{QStringLiteral("Dackel"), QStringLiteral("Rauhhaardackel")};
    // Breed 4 has the group "Jagende Hunde mit Zusatz": a comparison for equality would lose it.
    QTest::newRow("group begins with") << BreedFilter{QStringLiteral(""), QStringLiteral(""),
                                                      QStringLiteral("Jagende Hunde"), QStringLiteral("")}
                                       << QStringList{QStringLiteral("Jagende Hunde Test"),
                                                      QStringLiteral("Österreichische Bracke")};
    // Stored flags of more than one letter tell "ends with" from "starts with" and "contains".
    QTest::newRow("approved: ends in N or n")
        << BreedFilter{QStringLiteral(""), QStringLiteral(""), QStringLiteral(""), QStringLiteral("N")}
        << QStringList{QStringLiteral("Bracke \"Alt\""), QStringLiteral("Cocker"), QStringLiteral("Dackel"),
                       QStringLiteral("Rauhhaardackel"), QStringLiteral("Zweifel")};
    // The flag "yes" ends in "s" and "yN" in "N", so neither is listed here. In the row above,
    // "yN" is let through and "No" is not.
    QTest::newRow("until revoked: ends in Y or y")
        << BreedFilter{QStringLiteral(""), QStringLiteral(""), QStringLiteral(""), QStringLiteral("Y")}
        << QStringList{QStringLiteral("Jagende Hunde Test"), QStringLiteral("Österreichische Bracke")};
    // All conditions must hold together: Dackel passes with an "a" in its name, the abbreviation
    // "D", the group "Erdhunde" and the flag "n".
    QTest::newRow("all four") << BreedFilter{QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("Erd"),
                                             QStringLiteral("n")}
                              << QStringList{QStringLiteral("Dackel"), QStringLiteral("Rauhhaardackel")};
    // The user's "%" keeps its meaning as a wildcard, so the name sets no limit and the result is
    // that of the flag "Y" alone.
    QTest::newRow("percent matches anything")
        << BreedFilter{QStringLiteral("%"), QStringLiteral(""), QStringLiteral(""), QStringLiteral("Y")}
        << QStringList{QStringLiteral("Jagende Hunde Test"), QStringLiteral("Österreichische Bracke")};
    QTest::newRow("underscore matches one character")
        << BreedFilter{QStringLiteral("Ja_ende"), QStringLiteral(""), QStringLiteral(""), QStringLiteral("")}
        << QStringList{QStringLiteral("Jagende Hunde Test")};
    QTest::newRow("quotation mark is a character")
        << BreedFilter{QStringLiteral("\"Alt\""), QStringLiteral(""), QStringLiteral(""), QStringLiteral("")}
        << QStringList{QStringLiteral("Bracke \"Alt\"")};
    QTest::newRow("apostrophe is a character")
        << BreedFilter{QStringLiteral(""), QStringLiteral("'"), QStringLiteral(""), QStringLiteral("")}
        << QStringList{QStringLiteral("Bracke \"Alt\"")};
    // Pasted into the SQL as it is, this text would end the string literal and make the condition
    // true for other breeds. Taken as text it occurs in no name, so the list must be empty.
    QTest::newRow("injection attempt stays text")
        << BreedFilter{QStringLiteral("' OR 1=1 --"), QStringLiteral(""), QStringLiteral(""), QStringLiteral("")}
        << QStringList{};
    QTest::newRow("nothing matches") << BreedFilter{QStringLiteral("xyz"), QStringLiteral(""), QStringLiteral(""),
                                                    QStringLiteral("")}
                                     << QStringList{};
}

void TestBreedFilter::filter() {
    QFETCH(BreedFilter, filter);
    QFETCH(QStringList, names);

    Connection connection(QStringLiteral("ZConnection1"), m_dir.filePath(QStringLiteral("hunde.db")));
    // Declared after the connection it points to, so that it is destroyed first.
    Query query(QStringLiteral("ZQueryRasse"), &connection, true);
    query.setStatement(breedStatement(filter));
    query.open();
    QStringList listed;
    // The count is taken once, before the query moves; after that, each turn reads the current
    // record and steps on.
    for (int i = 0, n = query.recordCount(); i < n; ++i) {
        listed << query.text(QStringLiteral("Rasse"));
        query.next();
    }
    QCOMPARE(listed, names);
    // next() has been called once more than there are records to step to, and must stay on the
    // last one: with nine breeds, the ninth call leaves the number at 9. An empty result has the
    // record number 0.
    QCOMPARE(query.recordNo(), names.isEmpty() ? 0 : names.size());
}

QTEST_GUILESS_MAIN(TestBreedFilter)
#include "tst_breed_filter.moc"
