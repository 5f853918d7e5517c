// Operators by the type family of their operands: Boolean, the numeric
// family (numbers and dates), texts with their comparison rules, and the
// errors of mixed or unsupported operands.
#include <gtest/gtest.h>

#include "dbase/testing/expr_helpers.h"
#include "dbase/expr/expression.h"
#include "platform/rtl/codepages.h"
#include "platform/rtl/system.h"

namespace {

using Row = ExprRow;
using ErrorRow = ExprErrorRow;

// The fixture fills the sample record. Check evaluates each row either freshly or through a
// supplied handler, and CheckErrors passes error rows to ExpectErrors.
class ExprOperator : public ExpressionTestBase {
 protected:
  ExprOperator() { FillSampleRecord(link_); }

  // Without a handler, EvaluateExpression compiles each row with default settings. With one, the
  // row is set on that handler, so the handler's wildcard and case settings apply, and the result
  // type is read back from it.
  void Check(const Row* rows, std::size_t n, TxbExpHandler* handler = nullptr) {
    for (std::size_t i = 0; i < n; ++i) {
      if (handler == nullptr) {
        ExpectResult(rows[i].text, EvaluateExpression(rows[i].text, &link_), rows[i].expected);
      } else {
        // Row texts are UTF-8 literals, while the handler takes ANSI text. Without the conversion,
        // accented letters would not match the field.
        handler->SetExpression(Utf8ToAnsi(rows[i].text));
        ExprResult r;
        handler->EvaluateVariant(r.value);
        r.type = handler->ResultType();
        ExpectResult(rows[i].text, r, rows[i].expected);
      }
    }
  }
  void CheckErrors(const ErrorRow* rows, std::size_t n) { ExpectErrors(rows, n, &link_); }

  TMemoryLink link_;
};

// Logical values support =, #, ==, .AND., .OR. and negation in every spelling. Arithmetic on them
// fails with the number message, while ordering and $ fail with the assigned-value message.
TEST_F(ExprOperator, BooleansCompareAndCombine) {
  const Row rows[] = {
      {".T. = .T.", {etBoolean, "T"}},     {".T. = .F.", {etBoolean, "F"}},
      {".T. # .F.", {etBoolean, "T"}},     {".T. == .T.", {etBoolean, "T"}},
      {".T. .AND. .F.", {etBoolean, "F"}}, {".T. .AND. FLAG", {etBoolean, "T"}},
      {".F. .OR. .T.", {etBoolean, "T"}},  {".F. .OR. .F.", {etBoolean, "F"}},
      {"!.F.", {etBoolean, "T"}},          {".NOT. FLAG", {etBoolean, "F"}},
      {"NOT FLAG", {etBoolean, "F"}},      {"TRUE .AND. !FALSE", {etBoolean, "T"}},
  };
  Check(rows, std::size(rows));
  const ErrorRow errors[] = {
      {".T. + .T.", "EXbaseExpression", "A number value is required but invalid"},
      {".T. - .T.", "EXbaseExpression", "A number value is required but invalid"},
      {".T. ^ .T.", "EXbaseExpression", "A number value is required but invalid"},
      {".T. > .F.", "EXbaseExpression", "A assigned value is required but invalid"},
      {".T. $ .T.", "EXbaseExpression", "A assigned value is required but invalid"},
  };
  CheckErrors(errors, std::size(errors));
}

// Numbers and dates mix in arithmetic and comparison. The result type follows the right operand,
// so DAY + 1 is a number and 1 + DAY is a date holding the same day count.
TEST_F(ExprOperator, NumbersAndDatesShareOneFamily) {
  int32_t day = JulianDay(2024, 3, 1);
  const Row rows[] = {
      {"1 < 2", {etBoolean, "T"}},
      {"2 <= 2", {etBoolean, "T"}},
      {"3 >= 4", {etBoolean, "F"}},
      {"3 # 3", {etBoolean, "F"}},
      {"3 == 3", {etBoolean, "T"}},
      {"7 / 2", {etNumber, "3.5"}},
      {"2 * 3.5", {etNumber, "7"}},
      {"AMOUNT - 0.5", {etNumber, "1234"}},
      // The result takes the right operand's type.
      {"DAY + 1", {etNumber, std::to_string(day + 1)}},
      {"1 + DAY", {etDate, std::to_string(day + 1)}},
      {"DAY - 1", {etNumber, std::to_string(day - 1)}},
      {"DAY - {01.01.2024}", {etDate, "60"}},
      {"DAY > {29.02.2024}", {etBoolean, "T"}},
      {"DAY = CTOD('01.03.2024')", {etBoolean, "T"}},
      {"DAY = DAY", {etBoolean, "T"}},
  };
  Check(rows, std::size(rows));
  // Exponent notation is a syntax error, and $, negation and .AND. refuse numbers. Division by
  // zero is reported even for 0/0, and the message quotes the text reprinted without blanks. Each
  // 20-digit literal is reprinted as 10^20, the nearest double. Seventeen such factors give about
  // 10^340, past the double range, hence the overflow.
  const ErrorRow errors[] = {
      // Numbers are digits and periods only.
      {"1e3", "EXbaseExpression", "Syntax Error in expression \"1e3\""},
      {"1 $ 2", "EXbaseExpression", "A assigned value is required but invalid"},
      {"!1", "EXbaseExpression", "A assigned value is required but invalid"},
      {"1 .AND. 2", "EXbaseExpression", "A assigned value is required but invalid"},
      {"1 / 0", "EXbaseExpression", "Division by zero in expression 1/0"},
      {"AMOUNT / (AMOUNT - AMOUNT)", "EXbaseExpression", "Division by zero in expression AMOUNT/(AMOUNT-AMOUNT)"},
      {"0 / 0", "EXbaseExpression", "Division by zero in expression 0/0"},
      {"99999999999999999999 * 99999999999999999999 * 99999999999999999999 * "
       "99999999999999999999 * 99999999999999999999 * 99999999999999999999 * "
       "99999999999999999999 * 99999999999999999999 * 99999999999999999999 * "
       "99999999999999999999 * 99999999999999999999 * 99999999999999999999 * "
       "99999999999999999999 * 99999999999999999999 * 99999999999999999999 * "
       "99999999999999999999 * 99999999999999999999",
       "EXbaseExpression", "Numeric overflow in expression 100000000000000000000*100000000000000000000*1000000000000"
       "00000000*100000000000000000000*100000000000000000000*100000000000000000000*1000000000000"
       "00000000*100000000000000000000*100000000000000000000*100000000000000000000*1000000000000"
       "00000000*100000000000000000000*100000000000000000000*100000000000000000000*1000000000000"
       "00000000*100000000000000000000*100000000000000000000"},
  };
  CheckErrors(errors, std::size(errors));
}

// Whole exponents multiply step by step; every other exponent and every
// non-finite result is handled soundly.
TEST_F(ExprOperator, PowersOfEveryExponent) {
  // 2^64 and 2^65 print every digit exactly, because powers of two are exact in a double.
  const Row rows[] = {
      {"2^0", {etNumber, "1"}},        {"2^1", {etNumber, "2"}},      {"2^10", {etNumber, "1024"}},
      {"2^-2", {etNumber, "0.25"}},    {"4^0.5", {etNumber, "2"}},    {"(-2)^3", {etNumber, "-8"}},
      {"0^0", {etNumber, "1"}},        {"0^2", {etNumber, "0"}},      {"2^64", {etNumber, "18446744073709551616"}},
      {"2^65", {etNumber, "36893488147419103232"}},
      {"10^-3", {etNumber, "0.001"}},
  };
  Check(rows, std::size(rows));
  // n >= 2 is the sequential product, bit for bit.
  double product = 1.1;
  for (int i = 1; i < 5; ++i) product *= 1.1;
  EXPECT_EQ(EvaluateExpression("1.1^5", &link_).value.AsDouble(), product);
  // 2^2000000000 and 10^400 leave the double range. Zero to a negative power is reported as
  // division by zero. A negative base with a fractional exponent is an invalid operation.
  const ErrorRow errors[] = {
      {"2^2000000000", "EXbaseExpression", "Numeric overflow in expression 2^2000000000"},
      {"10^400", "EXbaseExpression", "Numeric overflow in expression 10^400"},
      {"0^-1", "EXbaseExpression", "Division by zero in expression 0^-1"},
      {"0^-0.5", "EXbaseExpression", "Division by zero in expression 0^-0.5"},
      {"(-8)^0.5", "EXbaseExpression", "Invalid numeric operation in expression (-8)^0.5"},
  };
  CheckErrors(errors, std::size(errors));
}

// + joins the texts as they are. - moves the left side's trailing blanks to the end, so 'ABC  ' -
// 'DE' gives 'ABCDE  '. $ keeps case and blanks and never finds an empty text. = ignores trailing
// blanks but not extra characters on the right. == compares bytes and lengths, so NAME, padded
// with blanks, is not == its unpadded text.
TEST_F(ExprOperator, TextsJoinSearchAndCompare) {
  const Row rows[] = {
      {"'AB' + 'CD'", {etText, "ABCD"}},
      {"'' + 'CD' + ''", {etText, "CD"}},
      {"'ABC  ' - 'DE'", {etText, "ABCDE  "}},
      {"NAME - '!'", {etText, "Novák!     "}},
      {"'B' $ 'ABC'", {etBoolean, "T"}},
      {"'' $ 'ABC'", {etBoolean, "F"}},
      {"'ab' $ 'ABC'", {etBoolean, "F"}},
      {"'B ' $ 'ABC'", {etBoolean, "F"}},
      {"'AB  ' = 'AB'", {etBoolean, "T"}},
      {"NAME = 'Novák'", {etBoolean, "T"}},
      {"'AB' = 'ABC'", {etBoolean, "F"}},
      {"'AB' < 'ABC'", {etBoolean, "T"}},
      {"'' = ''", {etBoolean, "T"}},
      {"'' < 'A'", {etBoolean, "T"}},
      {"'A' > ''", {etBoolean, "T"}},
      // Emptiness is decided before trailing blanks are removed.
      {"'  ' = ''", {etBoolean, "F"}},
      {"'  ' > ''", {etBoolean, "T"}},
      // Czech collation: "ch" sorts after "h", "č" after "c".
      {"'chata' > 'hrad'", {etBoolean, "T"}},
      {"'čaj' > 'cukr'", {etBoolean, "T"}},
      {"'a' < 'B'", {etBoolean, "T"}},
      // Exactly equal: bytes and lengths.
      {"'AB' == 'AB'", {etBoolean, "T"}},
      {"'AB ' == 'AB'", {etBoolean, "F"}},
      {"'ab' == 'AB'", {etBoolean, "F"}},
      {"'A*' == 'AB'", {etBoolean, "F"}},
      {"NAME == 'Novák'", {etBoolean, "F"}},
  };
  Check(rows, std::size(rows));
  // Mixing text with a number, logical or date gives the mismatch message. Text under *, /, .AND.
  // or ! gives the assigned-value message.
  const ErrorRow errors[] = {
      {"'a' = 1", "EXbaseExpression", "The two sides of an operation do not match"},
      {"'a' + 1", "EXbaseExpression", "The two sides of an operation do not match"},
      {".T. = 1", "EXbaseExpression", "The two sides of an operation do not match"},
      {"DAY = 'x'", "EXbaseExpression", "The two sides of an operation do not match"},
      {"'a' * 'b'", "EXbaseExpression", "A assigned value is required but invalid"},
      {"'a' / 'b'", "EXbaseExpression", "A assigned value is required but invalid"},
      {"'a' .AND. 'b'", "EXbaseExpression", "A assigned value is required but invalid"},
      {"!'a'", "EXbaseExpression", "A assigned value is required but invalid"},
  };
  CheckErrors(errors, std::size(errors));
}

TEST_F(ExprOperator, WildcardsAndCaseFollowTheHandlerSettings) {
  // Default settings: * and ? in the right side of = and # act as wildcards, and case is kept.
  TxbExpHandler plain(&link_);
  const Row wildcards[] = {
      {"NAME = 'Nov*'", {etBoolean, "T"}},  {"NAME = '*ák'", {etBoolean, "T"}},
      {"NAME = 'N?v*'", {etBoolean, "T"}},  {"NAME = '*x*'", {etBoolean, "F"}},
      {"NAME # '*x*'", {etBoolean, "T"}},   {"NAME < '*x*'", {etBoolean, "T"}},
      {"NAME = '*'", {etBoolean, "T"}},     {"NAME = 'NOVÁK'", {etBoolean, "F"}},
      {"'AB' = 'AB*'", {etBoolean, "T"}},   {"'ABC' = 'AB?'", {etBoolean, "F"}},
  };
  Check(wildcards, std::size(wildcards), &plain);

  TxbExpHandler literal(&link_);
  // With wildcard matching off, * is an ordinary character, so only a text that holds it literally
  // is equal.
  literal.SetMatchWildcards(false);
  const Row literalRows[] = {
      {"NAME = 'Nov*'", {etBoolean, "F"}},
      {"'Nov*' = 'Nov*'", {etBoolean, "T"}},
  };
  Check(literalRows, std::size(literalRows), &literal);

  TxbExpHandler caseless(&link_);
  // Ignoring case applies to = and its wildcards, but == still compares bytes exactly.
  caseless.SetIgnoreCase(true);
  const Row caselessRows[] = {
      {"NAME = 'NOVÁK'", {etBoolean, "T"}},
      {"NAME = 'nov*'", {etBoolean, "T"}},
      {"'ab' == 'AB'", {etBoolean, "F"}},
  };
  Check(caselessRows, std::size(caselessRows), &caseless);

  // The second constructor argument switches to SQL wildcards, % and _, after which * is literal.
  TxbExpHandler sql(&link_, true);
  EXPECT_EQ(sql.WildcardAny(), '%');
  EXPECT_EQ(sql.WildcardOne(), '_');
  const Row sqlRows[] = {
      {"NAME = 'Nov%'", {etBoolean, "T"}},
      {"NAME = 'N_v%'", {etBoolean, "T"}},
      {"NAME = 'Nov*'", {etBoolean, "F"}},
  };
  Check(sqlRows, std::size(sqlRows), &sql);
}

// The matching settings in force when an operator is compiled stay with
// it: the filter sets them before it compiles its text.
TEST_F(ExprOperator, OperatorsKeepTheSettingsOfTheirCompilation) {
  // The text is compiled in the constructor, before SetIgnoreCase, so the first evaluation still
  // keeps case and gives false. Only compiling again with SetExpression picks up the new setting.
  TxbExpHandler handler(&link_, false, Cz("NAME = 'NOVÁK'"));
  handler.SetIgnoreCase(true);
  Variant v;
  handler.EvaluateVariant(v);
  EXPECT_FALSE(v.AsBool());
  handler.SetExpression(Cz("NAME = 'NOVÁK'"));
  handler.EvaluateVariant(v);
  EXPECT_TRUE(v.AsBool());
}

TEST_F(ExprOperator, AndOrEvaluateBothSidesRightFirst) {
  // The right side's error surfaces even when the left side already
  // decides the result.
  ErrorInfo e = ErrorOf([&] { EvaluateExpression(".F. .AND. 1/0 = 1", &link_); });
  EXPECT_EQ(e.message, "Division by zero in expression .F..AND.1/0=1");
  // UPPER(1) on the left would itself fail, yet the division error on the right is the one
  // reported, so the right operand is evaluated first.
  e = ErrorOf([&] { EvaluateExpression("UPPER(1) = 'a' .OR. 1/0 = 1", &link_); });
  EXPECT_EQ(e.message, "Division by zero in expression UPPER(1)=\"a\".OR.1/0=1");
}

}  // namespace
