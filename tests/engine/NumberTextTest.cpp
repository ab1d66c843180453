/*
 * Pins down how text becomes a number and how a number becomes a small integer. Tables of inputs
 * and expected results drive most checks. Reading takes what it can from the front of the text,
 * the number check demands the whole text, and the integer conversions round and clamp.
 */
#include "engine/NumberText.h"

#include <gtest/gtest.h>
#include <QString>

using namespace ps::numbers;

// Blanks, tabs and line feeds are skipped even between digits, so " 1 2 3" reads as 123, while a
// carriage return ends the number: "7\r8" gives 7. An incomplete exponent is dropped and the
// digits before it are kept, so "1e+" gives 1.
TEST(LeadingNumber, ReadsTheNumberAtTheStart) {
    struct Case { const char* text; double value; };
    const Case cases[] = {
        {"", 0},         {"abc", 0},       {"12abc", 12},   {"7.5", 7.5},     {" 1 2 3", 123},
        {"\t-4\n2", -42}, {"+8", 8},        {"1.2.3", 1.2},  {"1e3", 1000},    {"2E-1x", 0.2},
        {"1e", 1},       {"1e+", 1},        {"&H1F", 31},    {"&hff", 255},    {"&O17", 15},
        {"&o8", 0},      {"&X1", 0},        {"&", 0},        {".5", 0.5},      {"-", 0},
        {"5.", 5},       {"- 3", -3},       {"1 e 2", 100},  {"99999999", 99999999},
        {"1E3", 1000},   {"5d2", 5},        {"5D2", 5},      {"\r7", 0},      {"7\r8", 7},
        {"\v3", 0},      {"\f3", 0},        {"\n\t 4", 4},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(leadingNumber(QString::fromUtf8(c.text)), c.value) << c.text;
}

// Blanks are allowed only at the ends: " 3 " passes but "1 2" fails, although leadingNumber skips
// such inner blanks.
TEST(IsNumber, WholeTextBlanksAside) {
    struct Case { const char* text; bool number; };
    const Case cases[] = {
        {"5", true},    {" 3 ", true},   {"2.5", true},   {"-3", true},   {"+1", true},
        {"1e3", true},  {"&H10", true},  {"&O7", true},   {".5", true},   {"5.", true},
        {"", false},    {"  ", false},   {"abc", false},  {"12abc", false}, {"1 2", false},
        {"1e", false},  {"-", false},    {".", false},    {"&H", false},  {"1.2.3", false},
        {"1E2", true},  {"\n4\t", true},  {"5d2", false},  {"5\r", false}, {"\r5", false},
        {"\v5", false}, {"5\f", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isNumber(QString::fromUtf8(c.text)), c.number) << c.text;
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    const std::pair<double, double> cases[] = {{2.5, 2},  {3.5, 4},  {0.5, 0},   {-0.5, -0}, {-1.5, -2},
                                               {-2.5, -2}, {2.4, 2}, {2.6, 3},   {100.5, 100}, {7.5, 8}, {6.5, 6}};
    // The comparison takes 0 and -0 as equal, so the sign of a zero result is not checked.
    for (auto [in, out] : cases) EXPECT_DOUBLE_EQ(roundHalfEven(in), out) << in;
}

TEST(Saturation, ClampsToTheTypeRange) {
    EXPECT_EQ(toInt16(40000), 32767);
    EXPECT_EQ(toInt16(-40000), -32768);
    EXPECT_EQ(toInt16(32767.4), 32767);
    EXPECT_EQ(toInt16(std::nan("")), 0);
    EXPECT_EQ(toUInt8(300), 255);
    EXPECT_EQ(toUInt8(-1), 0);
    // Conversion rounds halves to even as well, so 2.5 becomes 2 and not 3.
    EXPECT_EQ(toUInt8(2.5), 2);
    EXPECT_EQ(textToInt16(QStringLiteral(" 3 ")), 3);
    EXPECT_EQ(textToUInt8(QStringLiteral(" 64 ")), 64);
    // Only blanks, tabs and line feeds are passed over in front of the number.
    for (const char* text : {"\r3", "\v3", "\f3"}) {
        EXPECT_EQ(textToInt16(QString::fromUtf8(text)), 0) << text;
        EXPECT_EQ(textToUInt8(QString::fromUtf8(text)), 0) << text;
    }
}
