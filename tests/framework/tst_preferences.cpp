/*
 * Tests how Preferences keeps typed values in an INI file: what comes back after reopening, which
 * changes signal, and when saves reach the disk. Setters change the value in memory at once and
 * the save follows on a worker. A test therefore reads the file after flush() or after the
 * Preferences is destroyed, or holds the QSettings lock to look at the state in between. init()
 * gives each test function and data row an empty temporary folder, so runs share no stored values.
 */
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "tests/support/test_class_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using zuvaro::Preferences;

namespace {

// What a getter of each kind reads back for `key`.
QVariantMap readAllKinds(const Preferences& prefs, const QString& key) {
    // No row of roundTripsKinds_data() stores one of these fallbacks, so a fallback in the map
    // means the getter did not find its own kind. Bool has no spare value and is read twice with
    // opposite fallbacks: a stored false gives false and false, a stored true gives true and true,
    // a value of another kind gives false and true.
    return {
        {u"string"_s, prefs.getString(key, u"<none>"_s)},
        {u"int"_s, prefs.getInt(key, -7)},
        {u"bool"_s, prefs.contains(key) ? QVariant(prefs.getBool(key, false)) : QVariant()},
        {u"boolDefaultTrue"_s, prefs.getBool(key, true)},
        {u"double"_s, prefs.getDouble(key, -0.5)},
        {u"list"_s, prefs.getStringList(key, {u"<none>"_s})},
    };
}

// The bytes of the file at `path`, empty when there is none.
QByteArray preferencesFileBytes(const QString& path) {
    // A failed open also gives empty bytes, so a check that some text is missing passes as well
    // while the file does not exist.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives a null pointer unless overridden; containerShutdownSavesEveryChange() replaces the factory
// with one that opens m_file.
const zuvaro::Provider<Preferences> testPreferencesProvider(u"testPreferencesProvider"_s,
                                                            [](zuvaro::ProviderContainer&) {
                                                                return std::unique_ptr<Preferences>();
                                                            });

}  // namespace

// Qt Test runs the private slots, feeds a slot from the rows of its _data twin and calls init()
// before each run. Q_OBJECT in a .cpp file needs the moc include at the end.
class PreferencesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void roundTripsKinds_data();
    void roundTripsKinds();
    void keepsOddKeysAsGiven();
    void signalsEachRealChange();
    void readsAnswerWhileTheSaveWaits();
    void savesInOrderAndCoalesces();
    void failedSaveIsLoggedAndTriedAgain();
    void containerShutdownSavesEveryChange();
    void preferencesOnOneFileShareTheirValues();
    void defaultFileIsInTheConfigFolder();
    void strictReadsTellAbsentFromOtherKinds_data();
    void strictReadsTellAbsentFromOtherKinds();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

void PreferencesTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The prefs subfolder is not created here. Saving creates it, but a test that takes the lock
    // file first must call mkpath() itself.
    m_file = m_dir->filePath(u"prefs/preferences.ini"_s);
}

// The rows sit where a text format could lose the kind: 3.0 could return as int 3, the string 42
// as a number, and the string i:5 looks just like a stored int 5. The large negative int is
// -1099511627776, outside 32 bits, and the list holds a comma, an empty entry and quotes that
// could upset splitting.
void PreferencesTest::roundTripsKinds_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("int") << u"int"_s << QVariant(qint64(42));
    QTest::newRow("large negative int") << u"int"_s << QVariant(-(qint64(1) << 40));
    QTest::newRow("double") << u"double"_s << QVariant(2.5);
    QTest::newRow("integral double stays double") << u"double"_s << QVariant(3.0);
    QTest::newRow("tiny double") << u"double"_s << QVariant(1e-300);
    QTest::newRow("true") << u"bool"_s << QVariant(true);
    QTest::newRow("false") << u"bool"_s << QVariant(false);
    QTest::newRow("string") << u"string"_s << QVariant(u"hello, world"_s);
    QTest::newRow("string of digits stays string") << u"string"_s << QVariant(u"42"_s);
    QTest::newRow("string with a kind tag") << u"string"_s << QVariant(u"i:5"_s);
    QTest::newRow("empty string") << u"string"_s << QVariant(QString());
    QTest::newRow("list") << u"list"_s << QVariant(QStringList{u"a"_s, u"b,c"_s, QString(), u"\"q\""_s});
    QTest::newRow("one-element list") << u"list"_s << QVariant(QStringList{u"only"_s});
    QTest::newRow("empty list") << u"list"_s << QVariant(QStringList());
}

void PreferencesTest::roundTripsKinds() {
    QFETCH(QString, kind);
    QFETCH(QVariant, value);
    const QString key = u"section/value:1"_s;
    {
        // The block ends before the reread, so the destructor has to finish the save; there is no
        // flush() call.
        Preferences prefs(m_file);
        if (kind == u"int") {
            prefs.setInt(key, value.toLongLong());
        } else if (kind == u"double") {
            prefs.setDouble(key, value.toDouble());
        } else if (kind == u"bool") {
            prefs.setBool(key, value.toBool());
        } else if (kind == u"string") {
            prefs.setString(key, value.toString());
        } else {
            prefs.setStringList(key, value.toStringList());
        }
    }
    // A fresh instance reads what is on disk.
    Preferences reread(m_file);
    QVariantMap expected{
        {u"string"_s, u"<none>"_s},   {u"int"_s, qint64(-7)}, {u"bool"_s, false},
        {u"boolDefaultTrue"_s, true}, {u"double"_s, -0.5},    {u"list"_s, QStringList{u"<none>"_s}},
    };
    if (kind == u"bool") {
        expected[u"bool"_s] = value;
        expected[u"boolDefaultTrue"_s] = value;
    } else {
        expected[kind] = value;
    }
    const QVariantMap actual = readAllKinds(reread, key);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // Both conversions are needed: toString() is empty for a list that does not hold exactly
        // one string, so there only toStringList() compares the entries.
        QCOMPARE(actual.value(it.key()).toString(), it.value().toString());
        QCOMPARE(actual.value(it.key()).toStringList(), it.value().toStringList());
    }
    QCOMPARE(reread.keys(), QStringList{key});
}

void PreferencesTest::keepsOddKeysAsGiven() {
    // These keys hold characters with a meaning in INI files or QSettings: slash for groups,
    // backslash and percent for escapes, = between key and value. %2F is an encoded slash and must
    // not turn into one, and General is also the name of the default section.
    const QStringList keys{u"a/b"_s,     u"a/b/c"_s,      u"x:1"_s, u"back\\slash"_s, u"100%"_s, u"%2F"_s,
                           u"General"_s, u"with space"_s, u"ünï"_s, u"_a_b_"_s,       u"k=v;c"_s};
    {
        Preferences prefs(m_file);
        for (const QString& key : keys) {
            prefs.setString(key, key + u"!"_s);
        }
    }
    Preferences prefs(m_file);
    QStringList stored = prefs.keys();
    stored.sort();
    QStringList sortedKeys = keys;
    sortedKeys.sort();
    QCOMPARE(stored, sortedKeys);
    for (const QString& key : keys) {
        QCOMPARE(prefs.getString(key), key + u"!"_s);
        QVERIFY(prefs.contains(key));
    }
    QVERIFY(!prefs.contains(u"a"_s));

    QFile file(m_file);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList groups;
    // QSettings writes a section header per group, so a single [General] line shows that the
    // slashes in a/b and a/b/c did not become groups.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith('[')) {
            groups.append(QString::fromUtf8(line));
        }
    }
    QCOMPARE(groups, QStringList{u"[General]"_s});
}

void PreferencesTest::signalsEachRealChange() {
    Preferences prefs(m_file);
    QSignalSpy changed(&prefs, &Preferences::changed);
    prefs.setInt(u"n"_s, 1);
    prefs.setInt(u"n"_s, 1);
    prefs.setDouble(u"n"_s, 1.0);  // same number, another kind: a change
    prefs.setString(u"s"_s, u"x"_s);
    prefs.remove(u"missing"_s);
    prefs.remove(u"s"_s);
    QStringList keys;
    for (const auto& args : std::as_const(changed)) {
        keys.append(args.at(0).toString());
    }
    // In call order: n for the first 1, nothing for the repeated 1, n for the double, s for the
    // set, nothing for the missing key, s for the removal.
    QCOMPARE(keys, (QStringList{u"n"_s, u"n"_s, u"s"_s, u"s"_s}));
    QCOMPARE(prefs.getDouble(u"n"_s), 1.0);
    QVERIFY(!prefs.contains(u"s"_s));

    prefs.setBool(u"b"_s, true);
    changed.clear();
    // clear() signals once per key still held, here b and n, since s was removed before. Sorting
    // the keys leaves the order of those signals open.
    prefs.clear();
    QStringList cleared;
    for (const auto& args : std::as_const(changed)) {
        cleared.append(args.at(0).toString());
    }
    cleared.sort();
    QCOMPARE(cleared, (QStringList{u"b"_s, u"n"_s}));
    QVERIFY(prefs.keys().isEmpty());
    changed.clear();
    prefs.clear();
    QCOMPARE(changed.count(), 0);
}

void PreferencesTest::readsAnswerWhileTheSaveWaits() {
    // QLockFile cannot create its file in a missing folder, and init() does not make this one.
    QVERIFY(QDir().mkpath(QFileInfo(m_file).absolutePath()));
    Preferences prefs(m_file);
    // QSettings takes this lock before it writes: held here, the worker's save waits for it.
    QLockFile held(m_file + u".lock"_s);
    QVERIFY(held.lock());
    prefs.setInt(u"count"_s, 5);
    QCOMPARE(prefs.getInt(u"count"_s), 5);
    QVERIFY(prefs.contains(u"count"_s));
    QVERIFY(!preferencesFileBytes(m_file).contains("count"));
    // The lock has to go before flush(), which waits for a save that cannot finish while it is
    // held.
    held.unlock();
    QVERIFY(prefs.flush());
    QVERIFY(preferencesFileBytes(m_file).contains("count=i:5"));

    prefs.remove(u"count"_s);
    QVERIFY(!prefs.contains(u"count"_s));
    QVERIFY(prefs.flush());
    QVERIFY(!preferencesFileBytes(m_file).contains("count"));
}

void PreferencesTest::savesInOrderAndCoalesces() {
    QVERIFY(QDir().mkpath(QFileInfo(m_file).absolutePath()));
    Preferences prefs(m_file);
    QLockFile held(m_file + u".lock"_s);
    QVERIFY(held.lock());
    // The first save may take the first change before it waits for the lock; every later one
    // piles up meanwhile and goes into the one save after it.
    for (int i = 1; i <= 500; ++i) {
        prefs.setInt(u"n"_s, i);
    }
    prefs.setString(u"gone"_s, u"x"_s);
    prefs.remove(u"gone"_s);
    prefs.setBool(u"b"_s, true);
    held.unlock();
    QVERIFY(prefs.flush());
    // One save for a change taken early, such as n=1, and one for all the rest: at most 2 for 503
    // calls.
    QVERIFY2(prefs.saveCount() <= 2, qPrintable(QString::number(prefs.saveCount())));
    QByteArray bytes = preferencesFileBytes(m_file);
    QVERIFY2(bytes.split('\n').contains("n=i:500"), bytes.constData());
    QVERIFY(bytes.contains("b=b:true"));
    QVERIFY(!bytes.contains("gone"));

    // A clear between changes of one save: what came before it goes, what came after stays.
    const quint64 savesBefore = prefs.saveCount();
    QVERIFY(held.lock());
    // The file holds n=500 and b=true here. Applied in order, the clear drops those and x, then
    // y=2 and n=7 are added. A save that applied the clear last would lose y and n; one that
    // skipped it would keep b and x.
    prefs.setInt(u"x"_s, 1);
    prefs.clear();
    prefs.setInt(u"y"_s, 2);
    prefs.setInt(u"n"_s, 7);
    held.unlock();
    QVERIFY(prefs.flush());
    QVERIFY(prefs.saveCount() - savesBefore <= 2);
    bytes = preferencesFileBytes(m_file);
    QVERIFY2(bytes.contains("y=i:2") && bytes.contains("n=i:7"), bytes.constData());
    QVERIFY2(!bytes.contains("x=") && !bytes.contains("b=") && !bytes.contains("i:500"), bytes.constData());
    QCOMPARE(prefs.keys(), (QStringList{u"n"_s, u"y"_s}));
}

void PreferencesTest::failedSaveIsLoggedAndTriedAgain() {
    // The file's folder is a plain file: no save can reach it.
    const QString blocker = m_dir->filePath(u"blocker"_s);
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString path = blocker + u"/preferences.ini"_s;
    // Created before the Preferences so that it is there to capture the message of the failing
    // save.
    zuvaro::DiagnosticCapture lines;
    {
        Preferences prefs(path);
        QVERIFY(!prefs.isWritable());
        prefs.setString(u"kept"_s, u"a"_s);
        QCOMPARE(prefs.getString(u"kept"_s), u"a"_s);
        QVERIFY(!prefs.flush());
        QVERIFY2(lines.contains(QString(u"Preferences: could not write "_s + prefs.filePath())),
                 qPrintable(lines.lines().join(u'\n')));

        // Once the folder can be made, the next save carries the failed change as well.
        QVERIFY(QFile::remove(blocker));
        // True although the folder does not exist yet: being able to create it is enough.
        QVERIFY(prefs.isWritable());
        prefs.setString(u"later"_s, u"b"_s);
        QVERIFY(prefs.flush());
    }
    const Preferences reread(path);
    QCOMPARE(reread.getString(u"kept"_s), u"a"_s);
    QCOMPARE(reread.getString(u"later"_s), u"b"_s);
}

// Only shutdown forces the save here. The container owns the Preferences made by the factory and
// destroys it at the end of the block, when many of the 301 changes may still be pending.
void PreferencesTest::containerShutdownSavesEveryChange() {
    {
        zuvaro::ProviderContainer container;
        const QString file = m_file;
        container.overrideProvider(testPreferencesProvider, [file](zuvaro::ProviderContainer&) {
            return std::make_unique<Preferences>(file);
        });
        Preferences& prefs = container.read(testPreferencesProvider);
        for (int i = 0; i < 300; ++i) {
            prefs.setInt(u"key%1"_s.arg(i), i);
        }
        prefs.setString(u"last"_s, u"written"_s);
    }
    // Nothing of this process has the file open any more: what is there is on disk.
    const QByteArray bytes = preferencesFileBytes(m_file);
    QVERIFY(bytes.contains("key299=i:299"));
    QVERIFY(bytes.contains("last=s:written"));
    const Preferences reread(m_file);
    QCOMPARE(reread.keys().size(), 301);
    QCOMPARE(reread.getInt(u"key150"_s), 150);
}

void PreferencesTest::preferencesOnOneFileShareTheirValues() {
    auto first = std::make_unique<Preferences>(m_file);
    first->setString(u"a"_s, u"1"_s);
    {
        // Opened while the first has a save under way: the values are the same ones.
        Preferences second(m_file);
        QCOMPARE(second.getString(u"a"_s), u"1"_s);
        QSignalSpy heardByFirst(first.get(), &Preferences::changed);
        second.setString(u"b"_s, u"2"_s);
        QCOMPARE(first->getString(u"b"_s), u"2"_s);
        QCOMPARE(heardByFirst.count(), 0);  // each one signals its own changes
        QCOMPARE(second.filePath(), first->filePath());
    }
    // The end of second must leave the shared values, and the saving of them, working for first.
    first->setString(u"c"_s, u"3"_s);
    // Destroyed before the reopening, so that reopened finds no live instance on the file and has
    // to read what was saved.
    first.reset();
    const Preferences reopened(m_file);
    QCOMPARE(reopened.keys(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
}

void PreferencesTest::defaultFileIsInTheConfigFolder() {
    // Test mode points QStandardPaths at folders apart from the user's own. Both paths have to be
    // worked out while it is on, or they would name different folders.
    QStandardPaths::setTestModeEnabled(true);
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/preferences.ini"_s;
    QCOMPARE(Preferences::defaultFilePath(), expected);
    QStandardPaths::setTestModeEnabled(false);
}

// Strict reads do not convert, even where the number would fit: int 7 read as a double is an
// error, not 7.0. The plain getters answer a wrong kind with their fallback, so only the strict
// ones let a caller notice it.
void PreferencesTest::strictReadsTellAbsentFromOtherKinds_data() {
    QTest::addColumn<QString>("stored");  // the kind written, or "" for none
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("expected");  // the value read, "absent" or "error"

    QTest::newRow("absent int") << QString() << u"int"_s << u"absent"_s;
    QTest::newRow("absent double") << QString() << u"double"_s << u"absent"_s;
    QTest::newRow("int as int") << u"int"_s << u"int"_s << u"7"_s;
    QTest::newRow("double as double") << u"double"_s << u"double"_s << u"2.5"_s;
    QTest::newRow("bool as bool") << u"bool"_s << u"bool"_s << u"true"_s;
    QTest::newRow("string as string") << u"string"_s << u"string"_s << u"x"_s;
    QTest::newRow("string as double") << u"string"_s << u"double"_s << u"error"_s;
    QTest::newRow("int as double") << u"int"_s << u"double"_s << u"error"_s;
    QTest::newRow("double as int") << u"double"_s << u"int"_s << u"error"_s;
    QTest::newRow("string as bool") << u"string"_s << u"bool"_s << u"error"_s;
    QTest::newRow("list as string") << u"list"_s << u"string"_s << u"error"_s;
}

void PreferencesTest::strictReadsTellAbsentFromOtherKinds() {
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    QFETCH(QString, expected);
    Preferences prefs(m_file);
    const QString key = u"k"_s;
    if (stored == u"int") {
        prefs.setInt(key, 7);
    } else if (stored == u"double") {
        prefs.setDouble(key, 2.5);
    } else if (stored == u"bool") {
        prefs.setBool(key, true);
    } else if (stored == u"string") {
        prefs.setString(key, u"x"_s);
    } else if (stored == u"list") {
        prefs.setStringList(key, {u"a"_s});
    }
    QString got;
    try {
        if (asked == u"int") {
            // An absent key gives an empty optional and another kind throws PreferenceKindError.
            // Value, absence and error are folded into one string so that a row can name any of
            // the three outcomes.
            const auto v = prefs.readInt(key);
            got = v ? QString::number(*v) : u"absent"_s;
        } else if (asked == u"double") {
            const auto v = prefs.readDouble(key);
            got = v ? QString::number(*v) : u"absent"_s;
        } else if (asked == u"bool") {
            const auto v = prefs.readBool(key);
            got = v ? (*v ? u"true"_s : u"false"_s) : u"absent"_s;
        } else {
            const auto v = prefs.readString(key);
            got = v ? *v : u"absent"_s;
        }
    } catch (const zuvaro::PreferenceKindError& error) {
        QCOMPARE(error.key(), key);
        got = u"error"_s;
    }
    QCOMPARE(got, expected);
}

ZUVARO_TEST_MAIN(PreferencesTest)
#include "tst_preferences.moc"
