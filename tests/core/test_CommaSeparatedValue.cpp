/*
 * Exercises TCommaSeparatedValue, which splits one text line into fields at a separator and keeps
 * quoted runs whole. It then hands fields back raw, trimmed, unquoted, or converted to an integer
 * or a float. Each test sets a line with SetStringLine and reads fields by index. The separator
 * and the quotation mark can be changed between lines, and a bad index raises an exception.
 */
#include "core/CommaSeparatedValue.h"
#include "core/Exceptions.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Returns every field of aLine in order, reusing the given parser so that its current separator
// and quotation mark apply.
QStringList Fields(TCommaSeparatedValue& csv, const QString& aLine)
{
    csv.SetStringLine(aLine);
    QStringList r;
    for (int i = 0; i < csv.ValueCount(); ++i)
        r << csv.GetValue(i);
    return r;
}

} // namespace

TEST(CommaSeparatedValue, Splitting)
{
    struct Case {
        QString line;
        QStringList fields;
    };
    // Only text that ends with a separator counts as a field, so "a;b;c" yields two fields and
    // drops the trailing c. Quoted fields keep their marks and the blanks around them.
    const Case cases[] = {
        {"a;b;c;", {"a", "b", "c"}},
        {"a;b;c", {"a", "b"}},
        {"", {}},
        {";", {""}},
        {";;", {"", ""}},
        {"\"x;y\";", {"\"x;y\""}},
        {" \" q \" ;z;", {" \" q \" ", "z"}},
        // An unbalanced quotation mark swallows every later separator.
        {"a;\"b;c;d;", {"a"}},
        {"a;\"b;c\"d;e;", {"a", "\"b;c\"d", "e"}},
    };
    TCommaSeparatedValue csv;
    for (const Case& c : cases)
        EXPECT_EQ(Fields(csv, c.line), c.fields) << c.line.toStdString();
    // The parser keeps the last line it was given, unchanged.
    EXPECT_EQ(csv.StringLine(), "a;\"b;c\"d;e;");

    csv.SetSeparator(QLatin1Char(','));
    EXPECT_EQ(Fields(csv, "1,2,"), QStringList({"1", "2"}));
    // After switching to ',', a ';' is ordinary text inside a field.
    EXPECT_EQ(Fields(csv, "1;2,"), QStringList({"1;2"}));
    csv.SetQuotationMarks(QLatin1Char('\''));
    // With ' as the mark, a double quote no longer protects a separator, and GetString strips only
    // the current mark.
    EXPECT_EQ(Fields(csv, "'a,b',\"c,"), QStringList({"'a,b'", "\"c"}));
    EXPECT_EQ(csv.GetString(0), "a,b");
}

TEST(CommaSeparatedValue, TrimmedAndUnquoted)
{
    TCommaSeparatedValue csv;
    csv.SetStringLine("\t \" x;y \" \r;plain ;\"a\"b;");
    ASSERT_EQ(csv.ValueCount(), 3);
    // GetValueTrimmed trims outer blanks and control characters but keeps the marks. GetString
    // drops the marks and whatever lies outside them. GetStringTrimmed also trims inside the
    // marks.
    EXPECT_EQ(csv.GetValueTrimmed(0), "\" x;y \"");
    EXPECT_EQ(csv.GetString(0), " x;y ");
    EXPECT_EQ(csv.GetStringTrimmed(0), "x;y");
    EXPECT_EQ(csv.GetString(1), "plain");
    // Only the quoted part survives, so "a"b gives a.
    EXPECT_EQ(csv.GetString(2), "a");
    // A lone quotation mark (here after changing the mark): the rest after it.
    csv.SetStringLine("x| tail ;");
    // The mark is changed after the line was set, yet GetString applies the new one, so quoting is
    // resolved when a field is read.
    csv.SetQuotationMarks(QLatin1Char('|'));
    EXPECT_EQ(csv.GetString(0), " tail");
    EXPECT_EQ(csv.GetStringTrimmed(0), "tail");
}

TEST(CommaSeparatedValue, Numbers)
{
    TCommaSeparatedValue csv;
    // GetInteger takes $, 0x and x hex prefixes after a sign, with blanks around the number.
    // GetFloat takes exponents, but it refuses a thousands separator and an empty field.
    csv.SetStringLine(" 12 ;$ff;0x10;-x1F;abc;1.5;-2.5e3;1,000.5;;");
    EXPECT_EQ(csv.GetInteger(0), 12);
    EXPECT_EQ(csv.GetInteger(1), 255);
    EXPECT_EQ(csv.GetInteger(2), 16);
    EXPECT_EQ(csv.GetInteger(3), -31);
    EXPECT_THROW(csv.GetInteger(4), EConvertError);
    EXPECT_THROW(csv.GetInteger(5), EConvertError);
    EXPECT_DOUBLE_EQ(csv.GetFloat(5), 1.5);
    EXPECT_DOUBLE_EQ(csv.GetFloat(6), -2500.0);
    EXPECT_DOUBLE_EQ(csv.GetFloat(0), 12.0);
    EXPECT_THROW(csv.GetFloat(4), EConvertError);
    EXPECT_THROW(csv.GetFloat(7), EConvertError);
    EXPECT_THROW(csv.GetFloat(8), EConvertError);

    // Restores the previous default locale when the scope ends, even after a failed assertion, so
    // that later tests are not affected.
    struct LocaleGuard {
        QLocale saved;
        ~LocaleGuard() { QLocale::setDefault(saved); }
    } guard;
    QLocale::setDefault(QLocale(QLocale::German));
    // Under a German default locale, GetFloat reads the comma as the decimal point and refuses the
    // dot.
    csv.SetStringLine("1,5;1.5;");
    EXPECT_DOUBLE_EQ(csv.GetFloat(0), 1.5);
    EXPECT_THROW(csv.GetFloat(1), EConvertError);
}

TEST(CommaSeparatedValue, IndexErrors)
{
    TCommaSeparatedValue csv;
    csv.SetStringLine("a;b;");
    // The EListError handler comes first, so an EListError lands there even if it is also an
    // Exception. Only an index past the end that raises a plain Exception reaches the message
    // check.
    try {
        csv.GetValue(2);
        FAIL() << "no exception";
    } catch (const EListError&) {
        FAIL() << "list error for an index past the end";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid csv index 2 to list count 2!");
    }
    // A negative index raises EListError, unlike an index past the end.
    EXPECT_THROW(csv.GetString(-1), EListError);
    EXPECT_THROW(csv.GetInteger(5), Exception);
}
