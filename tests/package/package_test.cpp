// The data package's rules as tables of cases: the methods file (its
// failures in the same table), the UTC offset, the cells, the clock in
// standard time, and each record column's conversion from the instrument's.
#include "package/data_tables.h"
#include "package/format_rules.h"
#include "package/methods.h"
#include "package/metadata.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using download::Quantity;

// The cases that are read show the tolerance of the parser: spaces around name and value, a byte
// order mark, a carriage return, blank lines and # lines are all dropped. Only the first '='
// divides a line, so "scanner=300 dpi" stays whole as a value. Names are matched with their case.
TEST(PackageMethods, FieldValueLinesAndTheirFailures) {
  const struct {
    const char* text;
    int errorLine;  // 0: read
    const char* error;
    const char* field;  // with its value, when read
    const char* value;
  } cases[] = {
      {"plantType=C3 grass\nleafType = broadleaf \n", 0, "", "leafType", "broadleaf"},
      {"\xEF\xBB\xBFplantType=C3\r\n", 0, "", "plantType", "C3"},
      {"# site notes\n\nplantAge=2 years\n", 0, "", "plantAge", "2 years"},
      {"leafAreaMethod=scanner=300 dpi\n", 0, "", "leafAreaMethod", "scanner=300 dpi"},
      {"canopyPosition=\n", 0, "", "canopyPosition", ""},
      {"plantType=C3\nleafColour=green\n", 2, "unknown field 'leafColour'", nullptr, nullptr},
      {"plantType=C3\n\n# x\nleafType broadleaf\n", 4, "not a field=value line", nullptr, nullptr},
      {"=C3\n", 1, "no field before '='", nullptr, nullptr},
      {"plantType=C3\nplantType=C4\n", 2, "field 'plantType' given twice", nullptr, nullptr},
      {"PlantType=C3\n", 1, "unknown field 'PlantType'", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const package::MethodsFile m = package::parseMethods(QByteArray(c.text));
    EXPECT_EQ(m.errorLine, c.errorLine);
    EXPECT_EQ(m.error, QLatin1String(c.error));
    if (c.field) {
      // The default "absent" tells a missing field from one given with an empty value, as in
      // "canopyPosition=".
      EXPECT_EQ(m.values.value(QLatin1String(c.field), QStringLiteral("absent")), QString::fromUtf8(c.value));
    } else {
      // A failure anywhere discards the whole file, even the valid plantType line that stands
      // before the unknown field.
      EXPECT_TRUE(m.values.isEmpty());
    }
  }
}

TEST(PackageRules, UtcOffsetsPrefixesAndCells) {
  const struct {
    const char* text;
    // Empty when the text is refused. The form is strict: a sign, two digits, a colon and two
    // digits, with minutes below 60. +14:00 is accepted and +14:30 is not.
    std::optional<int> seconds;
  } offsets[] = {{"+08:00", 8 * 3600}, {"-05:30", -(5 * 3600 + 1800)},
                 {"+00:00", 0},        {"+14:00", 14 * 3600},
                 {"+14:30", {}},       {"08:00", {}},
                 {"+8:00", {}},        {"+08:60", {}},
                 {"+0800", {}},        {"", {}}};
  for (const auto& o : offsets) {
    EXPECT_EQ(package::parseUtcOffset(QLatin1String(o.text)), o.seconds) << o.text;
    if (o.seconds) {
      // An accepted offset must come back as the same text. For -05:30 the sign covers the minutes
      // as well, giving -19800 seconds and not -16200.
      EXPECT_EQ(package::utcOffsetText(*o.seconds), QLatin1String(o.text));
    }
  }
  const struct {
    const char* prefix;
    // prefixProblem returns an empty text for a usable prefix. Digits, '_' and '-' may follow a
    // letter but not come first; spaces, dots and non-ASCII letters are refused.
    bool ok;
  } prefixes[] = {{"LEAF_2024-06", true}, {"a", true},        {"1leaf", false}, {"_x", false},
                  {"my leaf", false},     {"leaf.v2", false}, {"叶片", false},  {"", false}};
  for (const auto& p : prefixes)
    EXPECT_EQ(package::prefixProblem(QString::fromUtf8(p.prefix)).isEmpty(), p.ok) << p.prefix;

  // Values come from floats widened to double: 17.82f is really about 17.8199997 and must still
  // print as 17.82. What a float cannot hold, such as 1e39, becomes -9999 like NaN and infinity,
  // and negative zero loses its sign.
  const struct {
    double v;
    const char* cell;
  } numbers[] = {{17.82f, "17.82"},   {1.005f * 100.0, "100.5"}, {-0.0, "0"},      {std::nan(""), "-9999"},
                 {INFINITY, "-9999"}, {1e39, "-9999"},           {-1.25, "-1.25"}, {2000, "2000"}};
  for (const auto& n : numbers) {
    QByteArray out;
    package::appendNumber(out, n.v);
    EXPECT_EQ(out, QByteArray(n.cell)) << n.v;
  }
  // An empty text becomes N/A. A comma, a quote or a line break puts the cell in quotes, and
  // quotes inside it are doubled.
  const struct {
    const char* text;
    const char* cell;
  } texts[] = {
      {"", "N/A"}, {"叶片A", "叶片A"}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"x\ny", "\"x\ny\""}};
  for (const auto& t : texts) {
    QByteArray out;
    package::appendText(out, QString::fromUtf8(t.text));
    EXPECT_EQ(out, QByteArray(t.cell)) << t.text;
  }
}

// The clock read in the computer's zone loses its summer hour; a given
// offset leaves it as it reads.
TEST(PackageRules, TheClockInLocalStandardTime) {
  const QDateTime summer = download::instrumentTime(2024, 7, 1, 12, 30, 5);
  const QDateTime winter = download::instrumentTime(2024, 1, 15, 12, 30, 5);
  // Berlin is one hour ahead of UTC in winter and two in summer, so 12:30:05 read in July is
  // 11:30:05 in standard time, while the January reading stays.
  const package::StandardClock berlin(QTimeZone("Europe/Berlin"));
  EXPECT_EQ(package::timeCell(berlin.standard(summer)), "11:30:05");
  EXPECT_EQ(package::timeCell(berlin.standard(winter)), "12:30:05");
  // The offset is that of standard time even for a summer reading: 3600, not 7200.
  EXPECT_EQ(berlin.offsetSeconds(summer), 3600);
  // Taking off the summer hour can change the day: 00:10 on 2 July becomes 23:10 on 1 July, so
  // date and time must both come from the converted clock.
  const QDateTime justAfterMidnight = download::instrumentTime(2024, 7, 2, 0, 10, 0);
  EXPECT_EQ(package::dateCell(berlin.standard(justAfterMidnight)), "2024-07-01");
  EXPECT_EQ(package::timeCell(berlin.standard(justAfterMidnight)), "23:10:00");
  const package::StandardClock fixed(8 * 3600);
  EXPECT_EQ(package::timeCell(fixed.standard(summer)), "12:30:05");
  EXPECT_EQ(fixed.offsetSeconds(summer), 8 * 3600);
  EXPECT_EQ(package::dateCell(QDateTime()), "N/A");
}

// A record with a distinct value in every field: each column carries its
// own quantity under the format's name, converted where the unit differs.
TEST(PackageTables, EachColumnCarriesItsQuantity) {
  package::Contents c;
  // A fixed offset leaves the times as they read, so the date and time cells checked below do not
  // depend on the zone of the computer running the test.
  c.clock = package::StandardClock(8 * 3600);
  c.prefix = QStringLiteral("T");
  download::Measurement open;
  open.name = "LEAF";
  open.fileNumber = 7;
  open.time = download::instrumentTime(2024, 6, 18, 9, 12, 5);
  open.mode = download::PathMode::OpenPath;
  double v = 1.5;
  // The values run 2.5, 3.5, 4.5 and so on. As no two are alike, a column filled from the wrong
  // quantity fails.
  for (size_t q = 0; q < download::kQuantityCount; ++q) open.values[q] = v += 1;
  // Copied after the values are filled in, so both records hold the same numbers and differ only
  // in their mode.
  download::Measurement closed = open;
  closed.mode = download::PathMode::ClosedPath;
  c.open.rows = {open};
  c.closed.rows = {closed};
  const struct {
    package::Table table;
    const download::Measurement& m;
    std::vector<std::pair<const char*, double>> columns;  // name, expected value
  } tables[] = {
      {package::surveyTable(c),
       open,
       {{"area", open.value(Quantity::LeafArea)},
        {"flow_L_min", open.value(Quantity::Flow)},
        {"Patm", open.value(Quantity::Pressure) * 100},
        {"Qin", open.value(Quantity::PAR)},
        {"CO2r", open.value(Quantity::CO2i)},
        {"CO2s", open.value(Quantity::CO2o)},
        {"RHr", open.value(Quantity::RHi)},
        {"RHs", open.value(Quantity::RHo)},
        {"Tair", open.value(Quantity::Ta)},
        {"Tleaf", open.value(Quantity::Tleaf)},
        {"A", open.value(Quantity::Pn)},
        {"E", open.value(Quantity::Tr)},
        {"gsw", open.value(Quantity::Gs)},
        {"Ci", open.value(Quantity::Ci)},
        {"record", 7}}},
      {package::closedPathTable(c),
       closed,
       {{"area", closed.value(Quantity::LeafArea)},
        {"chamber_volume_L", closed.value(Quantity::ChamberVolume)},
        {"Patm", closed.value(Quantity::Pressure) * 100},
        {"Qin", closed.value(Quantity::PAR)},
        {"dt_s", closed.value(Quantity::DeltaT)},
        {"CO2_start", closed.value(Quantity::CO2i)},
        {"CO2_end", closed.value(Quantity::CO2o)},
        {"RH_start", closed.value(Quantity::RHi)},
        {"RH_end", closed.value(Quantity::RHo)},
        {"Tair", closed.value(Quantity::Ta)},
        {"A", closed.value(Quantity::Pn)},
        {"E", closed.value(Quantity::Tr)}}},
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(t.table.stem.toStdString());
    const QList<QByteArray> lines = t.table.csv.split('\n');
    // The newline that ends the record leaves an empty third piece after the split.
    ASSERT_EQ(lines.size(), 3);  // header, the record, after the final newline
    // Splitting at bare commas works only because no cell of this record needs quotes; a sample
    // name with a comma would shift the columns.
    const QList<QByteArray> head = lines[0].split(','), row = lines[1].split(',');
    ASSERT_EQ(head.size(), row.size());
    ASSERT_EQ(head.size(), qsizetype(t.table.columns.size()));
    for (const auto& [name, expected] : t.columns) {
      const qsizetype at = head.indexOf(QByteArray(name));
      // indexOf gives -1 for a missing column, so the test must stop here before that is used as
      // an index.
      ASSERT_GE(at, 0) << name;
      // Compared as floats, since the cells carry only float precision.
      EXPECT_FLOAT_EQ(row[at].toDouble(), float(expected)) << name;
    }
    EXPECT_EQ(row[head.indexOf("date")], "2024-06-18");
    EXPECT_EQ(row[head.indexOf("time")], "09:12:05");
    EXPECT_EQ(row[head.indexOf("sample_name")], "LEAF");
    const QByteArray dd = package::dictionaryCsv(t.table);
    // The newline before and the comma after make the whole name match at the start of a line, so
    // a short name such as "A" is not found inside another entry.
    for (const QByteArray& name : head) EXPECT_TRUE(dd.contains("\n" + name + ",")) << name.constData();
  }
}

// What the program knows goes into the methods; the rest is the user's or N/A.
TEST(PackageTables, MethodsJoinTheProgramsAndTheUsersWords) {
  package::Contents c;
  c.prefix = QStringLiteral("T");
  c.clock = package::StandardClock(-5 * 3600);
  c.methods[QStringLiteral("plantType")] = QStringLiteral("C3 tree");
  c.methods[QStringLiteral("requiredProtocols")] = QStringLiteral("leaves clamped for 10 min first");
  c.stableSurvey = package::StableCount{5, 7};
  const auto values = package::methodsValues(c, package::MethodsOf::Survey);
  // Every field of the format gets a pair, including those that neither the program nor the user
  // has filled in.
  ASSERT_EQ(values.size(), size_t(package::methodsFields().size()));
  QMap<QString, QString> byField;
  for (const auto& [f, v] : values) byField[f] = v;
  EXPECT_EQ(byField["dataType"], "survey");
  EXPECT_EQ(byField["plantType"], "C3 tree");
  EXPECT_EQ(byField["leafType"], "N/A");
  EXPECT_TRUE(byField["requiredProtocols"].contains("results taken stable: 5 of 7"));
  EXPECT_TRUE(byField["requiredProtocols"].contains("UTC-05:00"));
  // The user's words come last, after the program's own sentences and a semicolon, so neither
  // replaces the other.
  EXPECT_TRUE(byField["requiredProtocols"].endsWith("; leaves clamped for 10 min first"));
  c.stableSurvey.reset();
  // Without a count the text must say so instead of giving numbers. The pair is taken by position,
  // the sixth, so this check depends on the order of the fields.
  EXPECT_TRUE(package::methodsValues(c, package::MethodsOf::Survey)[5].second.contains("not recorded"));
}

}  // namespace
